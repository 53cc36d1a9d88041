#pragma once

// One state for the whole engine instead of a flag per concern.
enum class BatchState
{
    Idle,       // nothing runs
    Batch,      // a batch walks the rows
    SingleFile, // one row's file runs
    Ending,     // a batch ends after the running file (the rows it walks were replaced)
    Closing,    // the window closes: the running file's outcome is recorded, nothing more runs
};
