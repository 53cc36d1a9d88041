/*
 * Checks a password for its first refused character (below U+0020, DEL or '"') and builds a
 * refusal naming it. A password without one gives empty text.
 */
#include "exec/PasswordRule.h"

namespace {

QString CharacterName(QChar c)
{
    switch (c.unicode()) {
    case u'\n':
        return QStringLiteral("换行符");
    case u'\r':
        return QStringLiteral("回车符");
    case u'\t':
        return QStringLiteral("制表符");
    case u'"':
        return QStringLiteral("双引号（\"）");
    default:
        // Four hex digits padded with zeros, then upper-cased: 0x1b gives U+001B.
        return QStringLiteral("控制字符 U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    }
}

} // namespace

QString PasswordRefusal(const QString& password)
{
    for (const QChar c : password) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('"'))
            return QStringLiteral("密码中含有") + CharacterName(c) +
                   QStringLiteral("，不能安全地交给Oracle客户端程序");
    }
    return {};
}
