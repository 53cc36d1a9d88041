#pragma once

#include "exec/ErrorChoice.h"
#include "exec/ScriptAccount.h"

#include <QByteArrayView>
#include <QString>

// What a batch came to.
struct BatchSummary
{
    int succeeded = 0;
    int failed = 0;
    // Files the batch meant to run when it began and did not.
    int notRun = 0;
    // Negative: not measured.
    qint64 totalMs = -1;
    // The batch ended before its last file: stopped, ended after a failure, the window closed.
    bool stopped = false;
    QString stopReason;
};

// What happens to each file of a batch while it happens: a run log, a report or a progress line
// listens here. Calls come from the thread that runs the batch, in this order for every file:
// FileStarted, any number of Output, FileFinished, and FailureDecided when the host was asked
// about the failure.
class IBatchObserver
{
public:
    virtual ~IBatchObserver() = default;

    // The walk begins: the account and the number of files it means to run.
    virtual void BatchStarted(const ScriptAccount& account, int fileCount)
    {
        Q_UNUSED(account);
        Q_UNUSED(fileCount);
    }

    // k counts from 1 among the n files the batch means to run.
    virtual void FileStarted(int k, int n, const QString& path) = 0;
    // The client's output as it arrives, in pieces of any size.
    virtual void Output(QByteArrayView bytes) = 0;
    // exitCode is -1 when it is not known (no client started, or it was killed).
    virtual void FileFinished(bool ok, int exitCode, qint64 durationMs, const QString& composedText) = 0;
    // The host answered about the file that just failed (the window: the operator, in the error
    // dialog).
    virtual void FailureDecided(ErrorChoice choice) { Q_UNUSED(choice); }
    // The walk is over, whichever way it ended.
    virtual void BatchFinished(const BatchSummary& summary) { Q_UNUSED(summary); }
};
