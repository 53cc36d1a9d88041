#include "login/LoginBatchHost.h"

#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "login/LoginState.h"

#include <utility>

void LoginBatchHost::ShowMessage(const QString& text)
{
    ::ShowMessage(text);
}

ScriptAccount LoginBatchHost::CurrentAccount()
{
    return {CurrentUser, CurrentPassword, CurrentServer};
}

void LoginBatchHost::LogIn(std::function<void(bool loggedIn)> done)
{
    seams().runLoginDialog([this, done = std::move(done)](bool loggedIn) {
        if (loggedIn && accountChanged)
            accountChanged(WindowTexts::ForAccount(CurrentUser, CurrentServer));
        done(loggedIn);
    });
}

std::unique_ptr<IClientProcess> LoginBatchHost::StartScript(const ScriptRun& run,
                                                            std::function<void(const ScriptOutcome&)> done)
{
    return ScriptRunner::Run(AppData.Path(), run, std::move(done));
}

void LoginBatchHost::ShowError(const QString& text, std::function<void(ErrorChoice choice)> done)
{
    seams().showErrorDialog(text, std::move(done));
}

void LoginBatchHost::ReportError(const QString& text)
{
    ReportUnhandledError(text);
}
