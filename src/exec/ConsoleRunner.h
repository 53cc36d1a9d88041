#pragma once

#include "foundation/ConsoleRun.h"

#include <QByteArray>
#include <QString>
#include <functional>

// Runs one console program to its end while the window stays responsive, and decides success
// from its exit code and the Oracle error markers in its output.
//
// Returns 0 when the program ended with exit code 0 and printed no marker; otherwise -1, and
// message holds the operator's error text. arguments are split on blanks into the program's
// argument list; the error text quotes them unchanged. input is all the program reads on its
// standard input, which then ends (secrets go here, never into arguments). progress, when given,
// receives the time since the run began, in days. Only one run at a time: a run started while
// another waits (from an event handler reached through the event processing) is refused.
//
// The program runs in a session and process group of its own, without a controlling terminal,
// and is killed when this process dies.
int RunConsoleProcess(const QString& exePath, const QString& arguments, const QByteArray& input,
                      QString& message, const std::function<void(double days)>& progress = {});
// The same, described by run: its output goes to run.output as it is read, and run.exitCode
// holds the program's exit code afterwards (-1 when there is none).
int RunConsoleProcess(ConsoleRun& run);
// The same with nothing on standard input.
int RunConsoleProcess(const QString& exePath, const QString& arguments, QString& message,
                      const std::function<void(double days)>& progress = {});

// True while a run is in progress on the calling thread. Each thread runs one program at a time.
bool ConsoleProcessRunning();

// Kills the running program's whole process group (on every thread that runs one); each such
// run then returns -1. Does nothing when no program runs.
void EndRunningClient();

// Waits about ms milliseconds with the event loop turning, so the window answers meanwhile.
void WaitWithEvents(int ms);
// The same, ending as soon as done() holds after an event; ms < 0 waits for done() alone.
void WaitWithEvents(int ms, const std::function<bool()>& done);
