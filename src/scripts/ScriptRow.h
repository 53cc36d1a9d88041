#pragma once

#include <QString>

// The columns of the script grid, by position.
enum GridColumn : int
{
    colOperate = 0,  // the tick: run this file
    colOperator = 1, // per-row run link (hidden)
    colImage = 2,    // status: -1 none, 0 succeeded, 1 failed
    colFileName = 3, // the script's full path
    colErrInfo = 4,  // error text of the last failed run (hidden)
    GridColumnCount = 5
};

// One script file of the last load. Kept as a plain record: a load may add hundreds of thousands.
struct ScriptRow
{
    QString fileName;
    QString errInfo;
    // How long the last run of this file took, -1 before any.
    qint64 durationMs = -1;
    int status = -1;
    bool ticked = true;
    bool visible = true;
    // The file runs now: the status cell shows that instead of the last outcome.
    bool running = false;
};
