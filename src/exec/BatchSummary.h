#pragma once

#include "exec/StopReason.h"

#include <QtGlobal>

// How a batch's walk ended.
enum class BatchEnd
{
    Completed,     // it came past the last row
    Stopped,       // a stop was asked for (see BatchSummary::stopReason)
    FailureOk,     // a file failed and the operator chose OK
    FailureClosed, // a file failed and the error dialog was closed without a button
    FailedRowGone, // a file failed and its row had gone from the grid
    RowsChanged,   // the grid lost rows under the walk
    RunError,      // a run could not be made at all (the wrapper could not be written, ...)
};

// What a batch came to.
struct BatchSummary
{
    int succeeded = 0;
    int failed = 0;
    // Files the batch meant to run when it began and did not.
    int notRun = 0;
    qint64 totalMs = 0;
    BatchEnd end = BatchEnd::Completed;
    // Meaningful when end is Stopped.
    StopReason stopReason = StopReason::Operator;

    // The batch ended before its last file.
    bool Stopped() const { return end != BatchEnd::Completed; }
};
