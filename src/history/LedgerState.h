#pragma once

#include "history/LedgerEntry.h"

#include <QDateTime>
#include <QString>

// What the run ledger says about one file on one account. When several hold, the first in this
// order wins: applied, changed, failed last time, new.
enum class LedgerStateKind
{
    New,            // never succeeded there
    Applied,        // a file with the same normalised text succeeded there, whatever its path or name
    Changed,        // not applied, but the same path succeeded there with other content
    FailedLastTime, // its last run there (same path) failed or was stopped
};

struct LedgerState
{
    QString path; // the file asked about
    LedgerStateKind kind = LedgerStateKind::New;

    // Applied: the latest success of the same text; Changed: the latest success at this path.
    // Unset (invalid time) for the other kinds.
    QDateTime successTime;  // UTC
    QString successAccount; // as that run recorded it
    QString successPath;    // the file that ran then; for Applied it may be another one

    // The latest run at this path on this account, whatever its result; invalid time when none.
    QDateTime lastTime; // UTC
    LedgerResult lastResult = LedgerResult::Failed;

    bool HasLastRun() const { return lastTime.isValid(); }

    // "new", "applied", "changed", "failed last time": the words tolmarsh-run prints.
    static QString KindName(LedgerStateKind kind);
    // A line for the operator, times in local time; empty for a new file. For instance
    // "已于 2026-12-13 06:03 在 scott@ORCL 执行成功".
    QString Describe() const;
};
