#pragma once

#include "exec/BatchRow.h"
#include "exec/BatchSummary.h"
#include "exec/FileRun.h"
#include "exec/ScriptAccount.h"
#include "exec/StopReason.h"
#include "foundation/DialogAnswers.h"

#include <QByteArrayView>

// What happens in a batch while it happens: a run log, a report, a progress line or a ledger of
// runs listens here. Calls come from the event loop's thread, in this order: BatchStarted; per
// file FileStarted, any number of Output, FileFinished, and FailureDecided when the host was asked
// about the failure; BatchFinished. StopRequested may come in between. A single-file run is a
// batch of one. Every event does nothing unless overridden.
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
    virtual void FileStarted(const BatchRow& row) { Q_UNUSED(row); }
    // The client's output as it arrives, in pieces of any size.
    virtual void Output(const BatchRow& row, QByteArrayView bytes)
    {
        Q_UNUSED(row);
        Q_UNUSED(bytes);
    }
    virtual void FileFinished(const FileRun& run) { Q_UNUSED(run); }
    // The host answered about the file that just failed (the window: the operator, in the error
    // dialog).
    virtual void FailureDecided(ErrorChoice choice) { Q_UNUSED(choice); }
    // A stop was asked for while the batch runs; it ends at the next row.
    virtual void StopRequested(StopReason reason) { Q_UNUSED(reason); }
    // The walk is over, whichever way it ended.
    virtual void BatchFinished(const BatchSummary& summary) { Q_UNUSED(summary); }
};
