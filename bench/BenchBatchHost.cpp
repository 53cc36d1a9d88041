#include "BenchBatchHost.h"

#include <QCoreApplication>
#include <utility>

BenchBatchHost::BenchBatchHost(ScriptAccount account, std::function<bool(ScriptRun&)> run)
    : m_account(std::move(account)), m_run(std::move(run))
{
}

void BenchBatchHost::Keep(const QString& text)
{
    if (m_failure.isEmpty())
        m_failure = text.isEmpty() ? QStringLiteral("(no text)") : text;
}

void BenchBatchHost::ShowMessage(const QString& text)
{
    Keep(text);
}

ErrorChoice BenchBatchHost::ShowError(const QString& text)
{
    Keep(text);
    return ErrorChoice::Stop;
}

void BenchBatchHost::ProcessEvents()
{
    QCoreApplication::processEvents();
}
