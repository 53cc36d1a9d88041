/*
 * Renders a ledger state as text. KindName gives fixed English words for each kind. Describe
 * builds an operator line from the state's fields, with UTC times shown in local time to the
 * minute.
 */
#include "history/LedgerState.h"

namespace {

QString LocalMinute(const QDateTime& utc)
{
    // Seconds are dropped, so a run at 06:03:59 UTC+0 on a UTC machine shows as "06:03".
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace

QString LedgerState::KindName(LedgerStateKind kind)
{
    switch (kind) {
    case LedgerStateKind::Applied:
        return QStringLiteral("applied");
    case LedgerStateKind::Changed:
        return QStringLiteral("changed");
    case LedgerStateKind::FailedLastTime:
        return QStringLiteral("failed last time");
    case LedgerStateKind::New:
        break;
    }
    return QStringLiteral("new");
}

QString LedgerState::Describe() const
{
    switch (kind) {
    case LedgerStateKind::Applied: {
        QString text = QStringLiteral("已于 %1 在 %2 执行成功").arg(LocalMinute(successTime), successAccount);
        // For an Applied state the path differs only when the same text succeeded under another
        // file; that file is then named.
        if (successPath != path)
            text += QStringLiteral("（当时的文件：%1）").arg(successPath);
        return text;
    }
    case LedgerStateKind::Changed:
        return QStringLiteral("内容已修改：上次成功执行的是另一版本");
    case LedgerStateKind::FailedLastTime:
        // A stopped last run is worded apart from a failed one.
        return lastResult == LedgerResult::Stopped
                   ? QStringLiteral("上次于 %1 执行时被停止").arg(LocalMinute(lastTime))
                   : QStringLiteral("上次于 %1 执行失败").arg(LocalMinute(lastTime));
    case LedgerStateKind::New:
        break;
    }
    // A new file has nothing to say, so callers get an empty line.
    return {};
}
