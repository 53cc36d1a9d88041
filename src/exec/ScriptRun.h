#pragma once

#include "exec/BatchRow.h"
#include "exec/RunResult.h"
#include "exec/ScriptAccount.h"
#include "foundation/ConsoleRun.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

// One run of one script: the record the engine hands its host, which hands it on to the script
// runner and the client as it is.
struct ScriptRun
{
    BatchRow row;
    ScriptAccount account;
    // Receives the client's output as it arrives; may be empty.
    std::function<void(QByteArrayView bytes)> output;
};

// What came of one script run.
struct ScriptOutcome
{
    RunResult result = RunResult::Failed;
    // The operator's error text after a failure or a stop; empty after a success.
    QString message;
    // The client's exit code; -1 when there is none (it could not start, or it was ended).
    int exitCode = -1;
    // When Stopped: the step that ended the client.
    EndStep endStep = EndStep::None;
    // The run could not be made for a reason every later script meets as well (an unusable Temp
    // folder, a wrapper that cannot be written): message says why, and the batch ends.
    bool fatal = false;
};
