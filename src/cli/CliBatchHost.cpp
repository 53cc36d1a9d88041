#include "cli/CliBatchHost.h"

#include "exec/ScriptRunner.h"
#include "foundation/TolmarshError.h"

#include <QCoreApplication>

CliBatchHost::CliBatchHost(const Settings& settings, const std::atomic<bool>& interrupted,
                           std::function<void(const QString&)> showMessage)
    : m_settings(settings), m_interrupted(interrupted), m_showMessage(std::move(showMessage))
{
}

void CliBatchHost::ShowMessage(const QString& text)
{
    if (m_showMessage)
        m_showMessage(text);
}

ScriptAccount CliBatchHost::CurrentAccount()
{
    if (m_interrupted || !m_fatal.isEmpty())
        return {};
    return m_settings.account;
}

ErrorChoice CliBatchHost::ShowError(const QString&)
{
    // The composed text was printed when the file ended.
    if (m_interrupted || !m_fatal.isEmpty() || !m_settings.ignoreErrors)
        return ErrorChoice::Stop;
    return ErrorChoice::Ignore;
}

bool CliBatchHost::RunScript(ScriptRun& run)
{
    ScriptRunContext ctx;
    ctx.appFolder = m_settings.appFolder;
    ctx.account = run.account;
    ctx.output = run.output;
    ctx.exitCode = &run.exitCode;
    // Nothing may escape into the engine's walk: the file fails with the reason, and an error
    // that every later file would meet as well ends this account's batch.
    try {
        return RunScriptFile(run.path, run.message, ctx);
    } catch (const TolmarshError& e) {
        m_fatal = e.message();
    } catch (const std::exception& e) {
        m_fatal = QString::fromLocal8Bit(e.what());
    }
    run.message = m_fatal;
    return false;
}

void CliBatchHost::ProcessEvents()
{
    QCoreApplication::processEvents();
}
