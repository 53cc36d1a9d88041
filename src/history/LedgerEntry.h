#pragma once

#include "history/ScriptDigest.h"

#include <QDateTime>
#include <QString>

// How one run of one file ended, as the ledger keeps it.
enum class LedgerResult
{
    Succeeded,
    Failed,
    Stopped, // the operator or a signal ended the batch while this file ran
};

// One run of one file on one account: a row of the run ledger.
struct LedgerEntry
{
    qint64 id = 0;    // given by the ledger; 0 for an entry not yet recorded
    QString account;  // "user@service" (RunLedger::Account); never a password
    QString path;     // the full path, as the grid holds it
    QString fileName; // empty: the last part of path
    ScriptDigest digest;
    QDateTime started; // kept in UTC to the millisecond; invalid: the time it is recorded
    qint64 durationMs = 0;
    LedgerResult result = LedgerResult::Failed;
    int exitCode = -1; // -1: none, as in the run log
    QString logFile;   // the run log's file name, without its folder; may be empty
    QString osUser;    // empty: the user this process runs as
    QString host;      // empty: this machine's name
};
