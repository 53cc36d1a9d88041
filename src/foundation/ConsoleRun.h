#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

// How far the tool had to go to end a program it ended from outside: the last of the steps
// interrupt (SIGINT to the program), terminate (SIGTERM to its process group) and kill (SIGKILL
// to the group) that was taken before it was gone.
enum class EndStep
{
    None, // it ended by itself, or was not ended from outside
    Interrupt,
    Terminate,
    Kill,
};

// What came of one run of a console program.
struct ConsoleResult
{
    // 0 when the program ended with exit code 0 and printed no error marker; -1 otherwise.
    int code = -1;
    // Empty on success, else the operator's error text.
    QString message;
    // The program's exit code; -1 when there is none (it did not start, or it was ended).
    int exitCode = -1;
    // The program was ended from outside before it ended by itself.
    bool ended = false;
    // The program died of a signal it did not handle; exitCode is then 128 plus its number.
    bool signalled = false;
    // When ended: the step that ended it.
    EndStep endStep = EndStep::None;
};

// One run of a console program: what to start, where its output goes, who hears of its end.
struct ConsoleRun
{
    // The program's full path and its argument text (split on blanks; quoted in error texts).
    QString exePath;
    QString arguments;
    // All the program reads on its standard input, which then ends. Secrets go here.
    QByteArray input;
    // Receives the program's output as it is read, in pieces of any size; may be empty.
    std::function<void(QByteArrayView bytes)> output;
    // Called once when the program has ended or could not start.
    std::function<void(const ConsoleResult& result)> finished;
};
