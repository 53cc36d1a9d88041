#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

// One run of a console program: what to start, and what came of it.
struct ConsoleRun
{
    // The program's full path and its argument text (split on blanks; quoted in error texts).
    QString exePath;
    QString arguments;
    // All the program reads on its standard input, which then ends. Secrets go here.
    QByteArray input;
    // Receives the program's output as it is read, in pieces of any size; may be empty.
    std::function<void(QByteArrayView bytes)> output;
    // Called with the time since the run began, in days, once per cycle; may be empty.
    std::function<void(double days)> progress;

    // Empty on success, else the operator's error text.
    QString message;
    // The program's exit code; -1 when there is none (it did not start, or the wait ended first).
    int exitCode = -1;
};
