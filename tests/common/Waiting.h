#pragma once

#include "exec/BatchEngine.h"
#include "exec/ConsoleProcess.h"
#include "exec/ScriptRunner.h"

#include <QTest>
#include <optional>

// The code under test never waits; a test waits for it here, with the event loop turning and a
// bound generous enough for a machine whose cores are busy.
constexpr int kWaitMs = 60000;

// Until the engine is neither running a batch nor a single file.
inline bool WaitIdle(const BatchEngine& engine)
{
    return QTest::qWaitFor([&] { return !engine.Busy(); }, kWaitMs);
}

// A console program run to its end.
inline ConsoleResult RunToEnd(const QString& exePath, const QString& arguments, const QByteArray& input = {},
                              const std::function<void(QByteArrayView)>& output = {})
{
    std::optional<ConsoleResult> outcome;
    ConsoleRun run;
    run.exePath = exePath;
    run.arguments = arguments;
    run.input = input;
    run.output = output;
    run.finished = [&](const ConsoleResult& result) { outcome = result; };
    const std::unique_ptr<IClientProcess> process = ConsoleProcess::Start(std::move(run));
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs)) {
        ConsoleResult timedOut;
        timedOut.message = QStringLiteral("(the run did not end)");
        return timedOut;
    }
    return *outcome;
}

// One script run through the script runner to its outcome.
inline ScriptOutcome RunScriptToEnd(const QString& appFolder, const QString& path,
                                    const ScriptAccount& account,
                                    const std::function<void(QByteArrayView)>& output = {})
{
    std::optional<ScriptOutcome> outcome;
    ScriptRun run;
    run.row.path = path;
    run.account = account;
    run.output = output;
    const std::unique_ptr<IClientProcess> runner =
        ScriptRunner::Run(appFolder, run, [&](const ScriptOutcome& o) { outcome = o; });
    if (!QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs)) {
        ScriptOutcome timedOut;
        timedOut.message = QStringLiteral("(the run did not end)");
        return timedOut;
    }
    return *outcome;
}
