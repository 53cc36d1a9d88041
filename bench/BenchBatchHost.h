#pragma once

#include "exec/BatchHost.h"

#include <QString>
#include <functional>
#include <memory>

// Drives a benchmark's batch through the engine as the window would, with nobody to ask: the
// account is fixed, a failure stops the batch and is kept for the benchmark to report, and each
// file starts through the function the benchmark gives.
class BenchBatchHost : public IBatchHost
{
public:
    using Start = std::function<std::unique_ptr<IClientProcess>(
        const ScriptRun& run, std::function<void(const ScriptOutcome&)> done)>;

    BenchBatchHost(ScriptAccount account, Start start);

    // The first failure's text or message, empty while nothing went wrong.
    const QString& Failure() const { return m_failure; }

    void ShowMessage(const QString& text) override;
    ScriptAccount CurrentAccount() override { return m_account; }
    void LogIn(std::function<void(bool)> done) override { done(false); }
    std::unique_ptr<IClientProcess> StartScript(const ScriptRun& run,
                                                std::function<void(const ScriptOutcome&)> done) override
    {
        return m_start(run, std::move(done));
    }
    void ShowError(const QString& text, std::function<void(ErrorChoice)> done) override;
    void ReportError(const QString& text) override;

private:
    void Keep(const QString& text);

    ScriptAccount m_account;
    Start m_start;
    QString m_failure;
};
