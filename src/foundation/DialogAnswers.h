#pragma once

#include <QString>
#include <QStringList>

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

// The question before a batch about files that already ran on the account, or that the client
// would read in another character set than they are written in.
struct BatchQuestion
{
    // What the operator is asked, over the list.
    QString text;
    // One line per file: its state and time, or its encoding and the client's.
    QStringList lines;
    // The caption of the button that skips files (with its '&' key), naming what it skips;
    // empty when there is nothing to skip.
    QString skipCaption;
};

// What the question before a batch was answered.
enum class BatchQuestionChoice
{
    RunAll, // 全部执行: every ticked file runs
    Skip,   // the skip button: the files it names are unticked, the rest run
    Cancel, // 取消, Esc, or closed: nothing runs
};
