#include "login/LoginBatchHost.h"

#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "login/LoginState.h"

#include <QCoreApplication>

void LoginBatchHost::ShowMessage(const QString& text)
{
    ::ShowMessage(text);
}

void LoginBatchHost::PrepareAccount()
{
    // Undo a Stop: the stopped service name comes back before the login test.
    if (CurrentServer.isEmpty() && !StoppedServer.isEmpty())
        CurrentServer = StoppedServer;
}

ScriptAccount LoginBatchHost::CurrentAccount()
{
    return {CurrentUser, CurrentPassword, CurrentServer};
}

bool LoginBatchHost::LogIn()
{
    if (seams().runLoginDialog() < 0)
        return false;
    if (accountChanged)
        accountChanged(WindowTexts::ForAccount(CurrentUser, CurrentServer));
    return true;
}

ErrorChoice LoginBatchHost::ShowError(const QString& text)
{
    IgnoreFailures = false;
    if (seams().showErrorDialog(text) < 0)
        return ErrorChoice::Closed;
    return IgnoreFailures ? ErrorChoice::Ignore : ErrorChoice::Stop;
}

bool LoginBatchHost::RunScript(ScriptRun& run)
{
    ScriptRunContext ctx;
    ctx.appFolder = AppFolder;
    ctx.account = run.account;
    ctx.output = run.output;
    ctx.exitCode = &run.exitCode;
    return RunScriptFile(run.path, run.message, ctx);
}

void LoginBatchHost::StateChanged(BatchState state)
{
    if (state == BatchState::Batch)
        IgnoreFailures = false;
    if (stateChanged)
        stateChanged(state);
}

void LoginBatchHost::ProcessEvents()
{
    QCoreApplication::processEvents();
}
