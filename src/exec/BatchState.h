#pragma once

// What the engine is busy with, as the window shows it.
enum class BatchState
{
    Idle,       // nothing runs
    Batch,      // a batch is in progress, from its login to its last answer
    SingleFile, // one row's file is in progress
    Closed,     // the window is gone: nothing runs any more
};
