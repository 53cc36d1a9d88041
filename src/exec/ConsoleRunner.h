#pragma once

#include <QString>
#include <functional>

// Runs one console program to its end while the window stays responsive, and decides success
// from its exit code and the Oracle error markers in its output.
//
// Returns 0 when the program ended with exit code 0 and printed no marker; otherwise -1, and
// message holds the operator's error text. arguments are split on blanks into the program's
// argument list; the error text quotes them unchanged. progress, when given, receives the time
// since the run began, in days. Only one run at a time: a run started while another waits (from
// an event handler reached through the event processing) is refused.
int RunConsoleProcess(const QString& exePath, const QString& arguments, QString& message,
                      const std::function<void(double days)>& progress = {});

// True while a run is in progress.
bool ConsoleProcessRunning();
