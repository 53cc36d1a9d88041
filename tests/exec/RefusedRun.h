#pragma once

#include "TestSeams.h"
#include "exec/ScriptRunner.h"

#include <QTemporaryDir>

// A script run that must stop before any client starts: the client behind the seam only notes
// that it was started, and the busy notice counts how often it was taken down.
struct RefusedRun
{
    TestSeams fakes;
    QTemporaryDir dir;
    bool ran = false;
    int hidden = 0;
    ScriptRunContext ctx;

    RefusedRun()
    {
        seams().runConsoleProcess = [this](ConsoleRun&) {
            ran = true;
            return 0;
        };
        seams().busyNotice = [this](bool busy) { hidden += busy ? 0 : 1; };
        ctx.appFolder = dir.path() + QLatin1Char('/');
    }
};
