#pragma once

// How one file's run ended.
enum class RunResult
{
    Succeeded,
    Failed,
    // The client was ended from outside (the window closed, an interrupt) before it ended itself.
    Stopped,
};
