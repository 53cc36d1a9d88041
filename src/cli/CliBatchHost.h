#pragma once

#include "exec/BatchHost.h"

#include <QString>
#include <functional>
#include <memory>

// Drives one account's batch with nobody at the keyboard: the login is the logon check the login
// dialog makes, the account is fixed once it passed, and a failure is answered as
// --ignore-errors says (Ignore) or else as OK. The engine tells its observers of every file; the
// host only starts them.
class CliBatchHost : public IBatchHost
{
public:
    struct Settings
    {
        ScriptAccount account;
        // Where the wrappers go (a Temp folder below it), with its trailing '/'.
        QString wrapperFolder;
        bool ignoreErrors = false;
    };

    // problem prints a line about this account on standard error.
    CliBatchHost(const Settings& settings, std::function<void(const QString&)> problem);
    ~CliBatchHost() override;

    void ShowMessage(const QString& text) override;
    ScriptAccount CurrentAccount() override;
    // The logon check; done(false) when it is refused (LogonMessage says why) or ended.
    void LogIn(std::function<void(bool loggedIn)> done) override;
    std::unique_ptr<IClientProcess> StartScript(const ScriptRun& run,
                                                std::function<void(const ScriptOutcome&)> done) override;
    void ShowError(const QString& text, std::function<void(ErrorChoice choice)> done) override;
    void ReportError(const QString& text) override;

    // Ends a logon check that runs; its answer is then no login, and no refusal.
    void EndLogonCheck();

    bool LogonChecked() const { return FChecked; }
    bool LogonRefused() const { return FRefused; }
    const QString& LogonMessage() const { return FLogonMessage; }
    // Why no file of this account can run any more (an unusable Temp folder); empty otherwise.
    const QString& FatalError() const { return FFatal; }

    // The password is not needed any more once the batch is over.
    void ForgetPassword();

private:
    Settings FSettings;
    std::function<void(const QString&)> FProblem;
    std::unique_ptr<IClientProcess> FCheck;
    bool FChecked = false;
    bool FRefused = false;
    bool FCheckEnded = false;
    QString FLogonMessage;
    QString FFatal;
};
