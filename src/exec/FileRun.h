#pragma once

#include "exec/BatchRow.h"
#include "exec/RunResult.h"
#include "exec/ScriptAccount.h"
#include "foundation/ConsoleRun.h"

#include <QDateTime>
#include <QString>

// What became of one file of a batch, as observers hear of it when it ends: enough for a run
// log, a report or a ledger of runs.
struct FileRun
{
    BatchRow row;
    ScriptAccount account;
    // When the file started, by the engine's clock.
    QDateTime started;
    qint64 durationMs = 0;
    RunResult result = RunResult::Failed;
    // The client's exit code; -1 when there is none (no client started, or it was ended).
    int exitCode = -1;
    // Whether and how the tool ended the client (interrupt, terminate, kill).
    EndStep endStep = EndStep::None;
    // The composed error text after a failure or a stop; empty after a success.
    QString message;

    bool Succeeded() const { return result == RunResult::Succeeded; }
};
