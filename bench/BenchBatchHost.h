#pragma once

#include "exec/BatchHost.h"

#include <QString>
#include <functional>

// Drives a benchmark's batch through the engine as the window would, with nobody to ask: the
// account is fixed, a failure stops the batch and is kept for the benchmark to report, and each
// file runs through the function the benchmark gives.
class BenchBatchHost : public IBatchHost
{
public:
    BenchBatchHost(ScriptAccount account, std::function<bool(ScriptRun&)> run);

    // The first failure's text or message, empty while nothing went wrong.
    const QString& Failure() const { return m_failure; }

    void ShowMessage(const QString& text) override;
    void PrepareAccount() override {}
    ScriptAccount CurrentAccount() override { return m_account; }
    bool LogIn() override { return false; }
    ErrorChoice ShowError(const QString& text) override;
    bool RunScript(ScriptRun& run) override { return m_run(run); }
    void StateChanged(BatchState) override {}
    // The window repaints once after the last outcome; here the loop gets the same turn.
    void ProcessEvents() override;

private:
    void Keep(const QString& text);

    ScriptAccount m_account;
    std::function<bool(ScriptRun&)> m_run;
    QString m_failure;
};
