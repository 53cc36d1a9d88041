#pragma once

#include "checks/BatchChecks.h"
#include "checks/CheckSwitches.h"
#include "exec/BatchHost.h"
#include "exec/BatchObserver.h"
#include "exec/BatchRows.h"
#include "login/WindowTexts.h"

#include <functional>
#include <memory>

// Drives a batch for the operator at the window: the account is the process-wide login state,
// a login goes through the login dialog, a failure through the error dialog, and every script
// runs through the script runner with its wrapper beside the executable. Around each batch it
// runs the checks (BatchChecks): before the first file, when ticked files already ran on the
// account or would be misread by the client, one question (the askBeforeBatch seam) lets the
// operator run them all, skip them or cancel; after the walk, new invalid objects are shown in
// one message. What only the window can do (show the account) comes in as a callback, so the
// whole walk also runs in tests without a widget. The checks named in TOLMARSH_SKIP_CHECKS
// (CheckSwitches) are left out.
//
// It also listens to the batch (add it as an observer): a stop that must end clients ends the
// checks as well.
class LoginBatchHost : public IBatchHost, public IBatchObserver
{
public:
    // rows: the grid the batch walks, where the question's skip unticks files.
    explicit LoginBatchHost(IBatchRows& rows);
    ~LoginBatchHost() override;
    LoginBatchHost(const LoginBatchHost&) = delete;
    LoginBatchHost& operator=(const LoginBatchHost&) = delete;

    // After a login the batch asked for: the window shows the new account.
    std::function<void(const WindowTexts&)> accountChanged;
    // The ledger could not be read before a batch; the operator is told (a message by default).
    std::function<void(const QString& text)> ledgerProblem;

    // The checks around every batch; the window attaches its run log and ledger recorder.
    BatchChecks& Checks() { return FChecks; }

    void ShowMessage(const QString& text) override;
    ScriptAccount CurrentAccount() override;
    void LogIn(std::function<void(bool loggedIn)> done) override;
    void PrepareBatch(BatchState kind, const QList<BatchRow>& files,
                      std::function<void(bool go)> done) override;
    std::unique_ptr<IClientProcess> StartScript(const ScriptRun& run,
                                                std::function<void(const ScriptOutcome&)> done) override;
    void ShowError(const QString& text, std::function<void(ErrorChoice choice)> done) override;
    void ReportError(const QString& text) override;
    void FinishBatch(const BatchSummary& summary, std::function<void()> done) override;

    void StopRequested(StopReason reason) override;

private:
    void Checked(BatchState kind, const PreBatchResult& result);
    void Answered(BatchQuestionChoice choice, const PreBatchResult& result);
    void Go();
    void Prepared(bool go);

    IBatchRows& FRows;
    BatchChecks FChecks;
    // The checks the operator left on for the batch being prepared.
    CheckSwitches FSwitches;
    // The engine's answers still owed: before the walk, after it.
    std::function<void(bool go)> FPrepared;
    std::function<void()> FFinished;
    // Whether this host still exists, for answers of dialogs that outlive it.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
