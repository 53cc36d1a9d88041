/*
 * Answers the engine's host calls for one account with nobody at the keyboard. LogIn runs the
 * connection test and records login, refusal and message. PrepareBatch starts the checks before
 * the batch and holds the engine's go answer in FPrepared until checked decides; FinishBatch holds
 * the after-batch answer in FFinished until the invalid-object look reports. StopRequested and an
 * interrupted FinishBatch cancel the checks and give the answer still owed.
 */
#include "cli/CliBatchHost.h"

#include "exec/ScriptRunner.h"
#include "foundation/DeleteSoon.h"
#include "login/ConnectionTester.h"

#include <utility>

CliBatchHost::CliBatchHost(const Settings& settings, std::function<void(const QString&)> problem)
    : FSettings(settings), FProblem(std::move(problem))
{
    FChecks.SetSettings(settings.checks);
}

CliBatchHost::~CliBatchHost() = default;

void CliBatchHost::ShowMessage(const QString& text)
{
    if (FProblem)
        FProblem(text);
}

ScriptAccount CliBatchHost::CurrentAccount()
{
    // Until the logon check passed, an empty account is returned.
    return FChecked ? FSettings.account : ScriptAccount{};
}

void CliBatchHost::LogIn(std::function<void(bool loggedIn)> done)
{
    const ScriptAccount& account = FSettings.account;
    std::unique_ptr<IClientProcess> check =
        ConnectionTester::Test(account.server, account.user, account.password,
                               [this, done = std::move(done)](bool ok, const QString& message) {
                                   // This runs inside the check's own answer: it goes on the next turn.
                                   DeleteSoon(std::move(FCheck));
                                   // A failed check counts as refused only when EndLogonCheck was
                                   // not called, so an ended check gives neither a login nor a
                                   // refusal.
                                   FChecked = ok;
                                   if (!ok && !FCheckEnded) {
                                       FRefused = true;
                                       FLogonMessage = message;
                                   }
                                   done(ok);
                               });
    // When the answer already came during Test, or the check was ended, the process is not kept
    // and is deleted on a later turn.
    if (!FChecked && !FRefused && !FCheckEnded)
        FCheck = std::move(check);
    else
        DeleteSoon(std::move(check));
}

void CliBatchHost::PrepareBatch(BatchState kind, const QList<BatchRow>& files,
                                std::function<void(bool go)> done)
{
    // kind is ignored; the given rows' paths are checked in row order.
    Q_UNUSED(kind);
    FPrepared = std::move(done);
    QStringList paths;
    for (const BatchRow& file : files)
        paths << file.path;
    FChecks.Start(FSettings.account, paths, [this](const PreBatchResult& result) {
        // A false from checked cancels the checks and answers no; otherwise the go waits for
        // WhenReady.
        if (checked && !checked(result)) {
            FChecks.Cancel();
            Prepared(false);
            return;
        }
        FChecks.WhenReady([this] { Prepared(true); });
    });
}

void CliBatchHost::Prepared(bool go)
{
    // exchange clears FPrepared before the call, so a later Prepared, such as from StopRequested,
    // does nothing.
    if (FPrepared)
        std::exchange(FPrepared, nullptr)(go);
}

void CliBatchHost::FinishBatch(const BatchSummary& summary, std::function<void()> done)
{
    // An interrupted run starts no client any more, for a look nobody waits for.
    if (summary.end == BatchEnd::Stopped && summary.stopReason == StopReason::Interrupt) {
        FChecks.Cancel();
        done();
        return;
    }
    FFinished = std::move(done);
    // The look is told how many files ran: succeeded plus failed.
    FChecks.Finish(summary.succeeded + summary.failed, [this](const InvalidObjectsReport& report) {
        if (invalidObjects)
            invalidObjects(report);
        if (FFinished)
            std::exchange(FFinished, nullptr)();
    });
}

void CliBatchHost::StopRequested(StopReason reason)
{
    // Before the first file any stop ends the checks: nothing is to run.
    if (FPrepared) {
        FChecks.Cancel();
        Prepared(false);
        return;
    }
    // After the walk only an interrupt cuts the look short; other stops let it finish and answer
    // then.
    if (FFinished && reason == StopReason::Interrupt) {
        FChecks.Cancel();
        std::exchange(FFinished, nullptr)();
    }
}

void CliBatchHost::EndLogonCheck()
{
    FCheckEnded = true;
    if (FCheck)
        FCheck->End();
}

std::unique_ptr<IClientProcess> CliBatchHost::StartScript(const ScriptRun& run,
                                                          std::function<void(const ScriptOutcome&)> done)
{
    return ScriptRunner::Run(FSettings.wrapperFolder, run, std::move(done));
}

void CliBatchHost::ShowError(const QString& text, std::function<void(ErrorChoice choice)> done)
{
    // The composed text was printed when the file ended.
    Q_UNUSED(text);
    // Ignore under --ignore-errors, else Ok; nothing is ever prompted.
    done(FSettings.ignoreErrors ? ErrorChoice::Ignore : ErrorChoice::Ok);
}

void CliBatchHost::ReportError(const QString& text)
{
    // A later report replaces an earlier one.
    FFatal = text;
}

void CliBatchHost::ForgetPassword()
{
    // The password is overwritten with spaces before it is cleared.
    FSettings.account.password.fill(QLatin1Char(' '));
    FSettings.account.password.clear();
}
