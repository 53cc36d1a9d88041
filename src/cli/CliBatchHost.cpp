#include "cli/CliBatchHost.h"

#include "exec/ScriptRunner.h"
#include "foundation/DeleteSoon.h"
#include "login/ConnectionTester.h"

#include <utility>

CliBatchHost::CliBatchHost(const Settings& settings, std::function<void(const QString&)> problem)
    : FSettings(settings), FProblem(std::move(problem))
{
}

CliBatchHost::~CliBatchHost() = default;

void CliBatchHost::ShowMessage(const QString& text)
{
    if (FProblem)
        FProblem(text);
}

ScriptAccount CliBatchHost::CurrentAccount()
{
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
                                   FChecked = ok;
                                   if (!ok && !FCheckEnded) {
                                       FRefused = true;
                                       FLogonMessage = message;
                                   }
                                   done(ok);
                               });
    if (!FChecked && !FRefused && !FCheckEnded)
        FCheck = std::move(check);
    else
        DeleteSoon(std::move(check));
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
    done(FSettings.ignoreErrors ? ErrorChoice::Ignore : ErrorChoice::Ok);
}

void CliBatchHost::ReportError(const QString& text)
{
    FFatal = text;
}

void CliBatchHost::ForgetPassword()
{
    FSettings.account.password.fill(QLatin1Char(' '));
    FSettings.account.password.clear();
}
