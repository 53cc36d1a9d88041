#pragma once

#include "exec/BatchHost.h"
#include "login/WindowTexts.h"

#include <functional>

// Drives a batch for the operator at the window: the account is the process-wide login state,
// a login goes through the login dialog, a failure through the error dialog, and every script
// runs through the script runner with its wrapper beside the executable. What only the window
// can do (show the account) comes in as a callback, so the whole walk also runs in tests without
// a widget.
class LoginBatchHost : public IBatchHost
{
public:
    // After a login the batch asked for: the window shows the new account.
    std::function<void(const WindowTexts&)> accountChanged;

    void ShowMessage(const QString& text) override;
    ScriptAccount CurrentAccount() override;
    void LogIn(std::function<void(bool loggedIn)> done) override;
    std::unique_ptr<IClientProcess> StartScript(const ScriptRun& run,
                                                std::function<void(const ScriptOutcome&)> done) override;
    void ShowError(const QString& text, std::function<void(ErrorChoice choice)> done) override;
    void ReportError(const QString& text) override;
};
