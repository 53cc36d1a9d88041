/*
 * Keeps the first message or error the engine raises as the failure text, so an unattended batch
 * never waits for an answer.
 */
#include "BenchBatchHost.h"

#include <utility>

BenchBatchHost::BenchBatchHost(ScriptAccount account, Start start)
    : m_account(std::move(account)), m_start(std::move(start))
{
}

void BenchBatchHost::Keep(const QString& text)
{
    // Only the first failure stays; empty text becomes a placeholder so that Failure() is still
    // non-empty.
    if (m_failure.isEmpty())
        m_failure = text.isEmpty() ? QStringLiteral("(no text)") : text;
}

void BenchBatchHost::ShowMessage(const QString& text)
{
    Keep(text);
}

void BenchBatchHost::ShowError(const QString& text, std::function<void(ErrorChoice)> done)
{
    Keep(text);
    // Answers Ok at once, as nobody is there to choose.
    done(ErrorChoice::Ok);
}

void BenchBatchHost::ReportError(const QString& text)
{
    Keep(text);
}
