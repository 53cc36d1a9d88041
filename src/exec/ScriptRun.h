#pragma once

#include "exec/ScriptAccount.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

// One run of one script: what the engine asks of its host, and what the host reports back.
struct ScriptRun
{
    QString path;
    ScriptAccount account;
    // Receives the client's output as it arrives; may be empty.
    std::function<void(QByteArrayView)> output;

    // The composed error text after a failure, empty after a success.
    QString message;
    // The client's exit code; -1 when there is none (it could not start, or it was killed).
    int exitCode = -1;
};
