#pragma once

#include "checks/BatchChecks.h"
#include "exec/BatchHost.h"
#include "exec/BatchObserver.h"

#include <QString>
#include <functional>
#include <memory>

// Drives one account's batch with nobody at the keyboard: the login is the logon check the login
// dialog makes, the account is fixed once it passed, and a failure is answered as
// --ignore-errors says (Ignore) or else as OK. The engine tells its observers of every file; the
// host only starts them. Around the batch it runs the checks (BatchChecks): what they find before
// the first file goes to checked, which decides whether the batch goes on (and may untick rows);
// the invalid objects after the walk go to invalidObjects. Add it as an observer of the engine
// too: a stop ends the checks.
class CliBatchHost : public IBatchHost, public IBatchObserver
{
public:
    struct Settings
    {
        ScriptAccount account;
        // Where the wrappers go (a Temp folder below it), with its trailing '/'.
        QString wrapperFolder;
        bool ignoreErrors = false;
        BatchChecks::Settings checks;
    };

    // problem prints a line about this account on standard error.
    CliBatchHost(const Settings& settings, std::function<void(const QString&)> problem);
    ~CliBatchHost() override;
    CliBatchHost(const CliBatchHost&) = delete;
    CliBatchHost& operator=(const CliBatchHost&) = delete;

    // What the checks before the batch found; true lets the batch go on. Without it, it goes on.
    std::function<bool(const PreBatchResult& result)> checked;
    // The invalid objects after the batch, when something ran.
    std::function<void(const InvalidObjectsReport& report)> invalidObjects;

    // The checks, for the run log and the ledger recorder to be attached and notes added.
    BatchChecks& Checks() { return FChecks; }

    void ShowMessage(const QString& text) override;
    ScriptAccount CurrentAccount() override;
    // The logon check; done(false) when it is refused (LogonMessage says why) or ended.
    void LogIn(std::function<void(bool loggedIn)> done) override;
    void PrepareBatch(BatchState kind, const QList<BatchRow>& files,
                      std::function<void(bool go)> done) override;
    std::unique_ptr<IClientProcess> StartScript(const ScriptRun& run,
                                                std::function<void(const ScriptOutcome&)> done) override;
    void ShowError(const QString& text, std::function<void(ErrorChoice choice)> done) override;
    void ReportError(const QString& text) override;
    void FinishBatch(const BatchSummary& summary, std::function<void()> done) override;

    void StopRequested(StopReason reason) override;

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
    void Prepared(bool go);

    Settings FSettings;
    BatchChecks FChecks;
    // The engine's answers still owed: before the walk, after it.
    std::function<void(bool go)> FPrepared;
    std::function<void()> FFinished;
    std::function<void(const QString&)> FProblem;
    std::unique_ptr<IClientProcess> FCheck;
    bool FChecked = false;
    bool FRefused = false;
    bool FCheckEnded = false;
    QString FLogonMessage;
    QString FFatal;
};
