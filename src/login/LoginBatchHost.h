#pragma once

#include "exec/BatchHost.h"
#include "login/WindowTexts.h"

#include <functional>

// Drives a batch for the operator at the window: the account is the process-wide login state,
// a login goes through the login dialog, a failure through the error dialog (whose Ignore button
// sets IgnoreFailures). What only the window can do (swap Execute and Stop, show the account)
// comes in as callbacks, so the whole walk also runs in tests without a widget.
class LoginBatchHost : public IBatchHost
{
public:
    std::function<void(BatchState)> stateChanged;
    // After a login the batch asked for: the window shows the new account.
    std::function<void(const WindowTexts&)> accountChanged;

    void ShowMessage(const QString& text) override;
    void PrepareAccount() override;
    ScriptAccount CurrentAccount() override;
    bool LogIn() override;
    ErrorChoice ShowError(const QString& text) override;
    bool RunScript(ScriptRun& run) override;
    void StateChanged(BatchState state) override;
    void ProcessEvents() override;
};
