#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>

// The POSIX side of running a console client: the pipes it talks through, the session it runs
// in, and what a fatal signal to the tool must still undo. Everything a signal handler touches
// lives in static storage, so the handler needs neither locks nor allocation.
namespace ChildSession {

// A pipe whose ends are closed on exec in this process. false with errno in error when the
// system refuses one.
struct Pipe
{
    int readEnd = -1;
    int writeEnd = -1;
};
bool MakePipe(Pipe& pipe, int& error);
void Close(int& fd);

// The set-up a child runs between fork and exec (async-signal-safe calls only): standard input
// from input, standard output and error to output, a session and process group of its own with
// no controlling terminal, and death by SIGKILL when this process goes away. It then executes
// program with argv itself: when that fails, the errno goes into errorReport as one int and the
// child exits with 127. (QProcess leaks a descriptor each time its own exec fails.) The three
// descriptors and the strings must outlive the start.
std::function<void()> ChildSetUp(int input, int output, int errorReport, const char* program,
                                 char* const* argv);

// For a short-lived helper client started through QProcess (the logon check): a session of its
// own with no controlling terminal, and death by SIGKILL when this process goes away. Runs
// between fork and exec.
void DetachFromTool();

// Each thread runs at most one client at a time; what follows is about the calling thread's
// run, kept where the signal handler finds it. Up to kMaxRuns threads are covered: a program
// must not run more clients at once.
constexpr int kMaxRuns = 80;

// A run begins (before its wrapper is made) and ends (after its client was collected).
void BeginRun();
void EndRun();
// The process group of the running client (its own pid, as it leads its session); 0 for none.
void SetClientGroup(pid_t group);
// Kills the running client's whole process group; false when no client runs.
bool KillClientGroup();
// Whether EndAllRuns was called since this thread's run began.
bool EndRequested();
// Ends the runs of every thread: their clients' groups are killed, and a run whose client has
// not started yet kills it when it starts.
void EndAllRuns();

// Files of the running client's run that are removed when a fatal signal ends the tool.
void SetRunFiles(const QString& wrapper, const QString& lock);
void ClearRunFiles();

// TERM, HUP and INT end the running client's process group, remove the run's files, then end
// the tool the way the signal would have.
void InstallFatalSignalHandlers();

} // namespace ChildSession
