#pragma once

#include <QString>

// What the operator answered in the program's dialogs. Each dialog answers once, through a
// callback, with one of these.

// The error dialog after a failed script.
enum class ErrorChoice
{
    Ok,     // 确定: end the batch, the row stays ticked
    Ignore, // 忽略: go on with the next row
    Closed, // closed without a button: end the batch, the tick untouched
};

// The folder picker.
struct FolderPick
{
    // Ended through 确定 or 取消; false when it was closed any other way or could not be shown.
    bool chosen = false;
    // The chosen folders, ';'-joined; empty after 取消.
    QString list;
};
