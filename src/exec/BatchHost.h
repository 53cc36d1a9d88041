#pragma once

#include "exec/BatchState.h"
#include "exec/ErrorChoice.h"
#include "exec/ScriptAccount.h"
#include "exec/ScriptRun.h"

#include <QString>

// Everything a batch needs from whoever drives it: the window, or a headless runner. The engine
// itself shows nothing, reads no global login state and starts no process.
class IBatchHost
{
public:
    virtual ~IBatchHost() = default;

    // A plain message (no files, nothing ticked).
    virtual void ShowMessage(const QString& text) = 0;
    // Called once before the account is looked at: the window puts back a service name that Stop
    // took away.
    virtual void PrepareAccount() = 0;
    // The account to run the next file with; read afresh before every row, so a log out, a switch
    // or a stop during the batch takes effect at the next row.
    virtual ScriptAccount CurrentAccount() = 0;
    // Asks the operator to log in; true when an account is set afterwards.
    virtual bool LogIn() = 0;
    // Shows the composed error text of a failed file and returns the operator's choice.
    virtual ErrorChoice ShowError(const QString& text) = 0;
    // Runs run.path under run.account, feeding run.output; true on success, else run.message holds
    // the error text. Keeps events turning while the client runs.
    virtual bool RunScript(ScriptRun& run) = 0;
    // The engine went idle or busy (the window swaps Execute and Stop).
    virtual void StateChanged(BatchState state) = 0;
    // Lets pending events run once (a repaint after the last outcome).
    virtual void ProcessEvents() = 0;
};
