#pragma once

#include "exec/BatchRow.h"
#include "exec/BatchState.h"
#include "exec/BatchSummary.h"
#include "exec/ScriptAccount.h"
#include "exec/ScriptRun.h"
#include "foundation/ClientProcess.h"
#include "foundation/DialogAnswers.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

// Everything a batch needs from whoever drives it: the window, or a headless runner. The engine
// itself shows nothing, reads no global login state and starts no process.
//
// Whatever asks the operator or waits for a process answers through its callback, once: from
// the event loop, or before the call returns (the engine takes either). An answer never comes
// after the engine is gone.
class IBatchHost
{
public:
    virtual ~IBatchHost() = default;

    // A plain message (no files, nothing ticked).
    virtual void ShowMessage(const QString& text) = 0;
    // The account to run the next file with; read afresh before every row, so a log out or a
    // switch during the batch takes effect at the next row.
    virtual ScriptAccount CurrentAccount() = 0;
    // Asks for a login; done(true) when an account is set afterwards.
    virtual void LogIn(std::function<void(bool loggedIn)> done) = 0;

    // Between the login and the first file: checks on the files about to run, for a batch
    // (kind Batch: the ticked rows) or a single file (SingleFile: the selected row). The host may
    // untick rows meanwhile; done(true) walks the rows, done(false) ends the run before its first
    // file. Nothing to check by default.
    virtual void PrepareBatch(BatchState kind, const QList<BatchRow>& files,
                              std::function<void(bool go)> done)
    {
        Q_UNUSED(kind);
        Q_UNUSED(files);
        done(true);
    }

    // Runs run.row.path under run.account, feeding run.output; done hears the outcome. The handle
    // ends the client early; it is not destroyed from inside done.
    virtual std::unique_ptr<IClientProcess> StartScript(const ScriptRun& run,
                                                        std::function<void(const ScriptOutcome&)> done) = 0;
    // Shows the composed error text of a failed file; done hears the operator's choice.
    virtual void ShowError(const QString& text, std::function<void(ErrorChoice choice)> done) = 0;
    // An error that no later file gets past (a run could not be made at all); the batch ends.
    virtual void ReportError(const QString& text) = 0;

    // After the walk, however it ended, before the observers hear of its end. Nothing to do by
    // default.
    virtual void FinishBatch(const BatchSummary& summary, std::function<void()> done)
    {
        Q_UNUSED(summary);
        done();
    }
};
