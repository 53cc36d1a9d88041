#pragma once

#include "ScriptedClient.h"
#include "TestSeams.h"
#include "exec/ScriptRunner.h"

#include <QTemporaryDir>

// A script run that must stop before any client starts: the client behind the seam only notes
// that it was started.
struct RefusedRun
{
    TestSeams fakes;
    QTemporaryDir dir;
    bool ran = false;
    QString appFolder;

    RefusedRun()
    {
        seams().startClient = ScriptedClient([this](const ConsoleRun&, ConsoleResult&) {
            ran = true;
            return 0;
        });
        appFolder = dir.path() + QLatin1Char('/');
    }
};
