#pragma once

// The outcome a row shows in its status cell. The values are the ones the grid has always stored.
enum class ScriptStatus : int
{
    None = -1,
    Succeeded = 0,
    Failed = 1,
};
