/*
 * Turns a skip list, given as a string or read from TOLMARSH_SKIP_CHECKS, into check switches and
 * renders them as log lines.
 */
#include "checks/CheckSwitches.h"

#include <QRegularExpression>

CheckSwitches CheckSwitches::FromSkipList(const QString& list)
{
    CheckSwitches switches;
    // Any run of commas and whitespace splits words, and SkipEmptyParts drops the empty ones, so
    // "ledger,, encoding" names two checks.
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& word : list.split(separators, Qt::SkipEmptyParts)) {
        // Matching ignores case, but unknown words are kept as the operator wrote them.
        const QString name = word.toLower();
        if (name == QLatin1String("ledger"))
            switches.ledger = false;
        else if (name == QLatin1String("encoding"))
            switches.encodings = false;
        else if (name == QLatin1String("invalid-objects"))
            switches.invalidObjects = false;
        else if (name == QLatin1String("all"))
            switches.ledger = switches.encodings = switches.invalidObjects = false;
        else
            switches.unknown << word;
    }
    return switches;
}

CheckSwitches CheckSwitches::OfEnvironment()
{
    // An unset variable yields an empty list, which leaves every check on.
    return FromSkipList(qEnvironmentVariable(qPrintable(Variable())));
}

QStringList CheckSwitches::LogLines() const
{
    QStringList off;
    if (!ledger)
        off << QStringLiteral("执行历史");
    if (!encodings)
        off << QStringLiteral("脚本编码");
    if (!invalidObjects)
        off << QStringLiteral("失效对象");
    QStringList lines;
    // Both lines are optional: with every check on and no unknown words the result is empty.
    if (!off.isEmpty())
        lines << QStringLiteral("已关闭的检查: %1（%2）").arg(off.join(QStringLiteral("、")), Variable());
    if (!unknown.isEmpty())
        lines << QStringLiteral(
                     "未知的检查名称（已忽略）: %1（%2 只认 ledger、encoding、invalid-objects、all）")
                     .arg(unknown.join(QStringLiteral("、")), Variable());
    return lines;
}
