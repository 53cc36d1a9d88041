#include "platform/CodePageName.h"

#include <QByteArrayView>

namespace {

struct Alias
{
    const char* name;
    unsigned codePage;
};

// The names iconv and the locales use for the character sets an operator's machine meets.
constexpr Alias kAliases[] = {
    {"UTF-8", 65001},          {"UTF8", 65001},     {"GBK", 936},
    {"GB2312", 936},           {"EUC-CN", 936},     {"MS936", 936},
    {"GB18030", 54936},        {"BIG5", 950},       {"BIG-5", 950},
    {"SHIFT_JIS", 932},        {"SJIS", 932},       {"EUC-JP", 20932},
    {"EUC-KR", 51949},         {"UHC", 949},        {"KOI8-R", 20866},
    {"KOI8-U", 21866},         {"US-ASCII", 20127}, {"ASCII", 20127},
    {"ANSI_X3.4-1968", 20127}, {"LATIN1", 28591},   {"TIS-620", 874},
    {"UTF-16LE", 1200},        {"UTF-16BE", 1201},
};

// The number after a prefix such as "CP" or "WINDOWS-"; 0 when the rest is not digits alone.
unsigned NumberAfter(const QByteArray& upper, QByteArrayView prefix)
{
    if (!upper.startsWith(prefix) || upper.size() == prefix.size())
        return 0;
    const QByteArray digits = upper.mid(prefix.size());
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return 0;
    }
    bool ok = false;
    const uint number = digits.toUInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

namespace CodePageName {

unsigned ToCodePage(const QByteArray& charset)
{
    const QByteArray upper = charset.trimmed().toUpper();
    for (const Alias& alias : kAliases) {
        if (upper == alias.name)
            return alias.codePage;
    }
    // ISO-8859-<n> is code page 28590 + n on Windows.
    for (const QByteArrayView prefix : {QByteArrayView("ISO-8859-"), QByteArrayView("ISO8859-")}) {
        const unsigned part = NumberAfter(upper, prefix);
        if (part >= 1 && part <= 15)
            return 28590 + part;
    }
    for (const QByteArrayView prefix : {QByteArrayView("CP"), QByteArrayView("WINDOWS-")}) {
        if (const unsigned number = NumberAfter(upper, prefix); number > 0 && number < 65536)
            return number;
    }
    return 0;
}

QByteArray FromCodePage(unsigned codePage)
{
    if (codePage == 65001)
        return QByteArrayLiteral("UTF-8");
    return QByteArrayLiteral("CP") + QByteArray::number(codePage);
}

} // namespace CodePageName
