#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <sys/types.h>

class QProcess;

// Running a console client: on POSIX the pipes it talks through and the session it runs in; on
// both, what a fatal signal (on Windows: a console control event) to the tool must still undo.
// Everything a signal handler touches lives in static storage, so the handler needs neither locks
// nor allocation.
namespace ChildSession {

#ifndef Q_OS_WIN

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
// no controlling terminal, death by SIGKILL when this process goes away, and TERM, HUP and INT
// with their default actions, let through (the client must be able to take an interrupt). It
// then executes
// program with argv itself: when that fails, the errno goes into errorReport as one int and the
// child exits with 127. (QProcess leaks a descriptor each time its own exec fails.) The three
// descriptors and the strings must outlive the start.
std::function<void()> ChildSetUp(int input, int output, int errorReport, const char* program,
                                 char* const* argv);

// For a short-lived helper client started through QProcess (the logon check): a session of its
// own with no controlling terminal, death by SIGKILL when this process goes away, and TERM, HUP
// and INT as ChildSetUp leaves them. Runs between fork and exec.
void DetachFromTool();
#endif

// A short-lived helper client started through QProcess (the logon check): on POSIX, DetachFromTool
// runs in the child; on Windows it starts hidden, in a process group of its own. Called before the
// start.
void PrepareHelper(QProcess& process);
// Once the helper has started: on Windows it joins a job of the tool's that ends it with the tool
// (on POSIX the death signal does that).
void HelperStarted(QProcess& process);
// Kills a running helper, with what it started (its process group; on Windows its process).
void KillHelper(QProcess& process);

// What a fatal signal to the tool must still undo lives in slots the signal handler reads: the
// process group of a running client, the files of a script run. A slot is taken per run, not per
// thread, so any number of runs on one thread are covered, up to kSlots at once (SessionSlot is
// the owner's handle).
constexpr int kSlots = 160;

// A free slot, -1 when every one is taken.
int TakeSlot();
void GiveBackSlot(int slot);
#ifdef Q_OS_WIN
// The job of the slot's running client, ended before the files are removed (a client still
// running would keep them open); nullptr for none.
void SetSlotJob(int slot, void* job);
#else
// The process group of the slot's running client (its own pid, as it leads its session); 0 for none.
void SetSlotGroup(int slot, pid_t group);
#endif
// Files removed when a fatal signal ends the tool; empty paths for none.
void SetSlotFiles(int slot, const QString& first, const QString& second);
void ClearSlotFiles(int slot);

#ifndef Q_OS_WIN
// Sends signal to a whole process group, and to its leader itself in case it has not made its
// group yet; the leader must not have been collected.
void SignalGroup(pid_t group, int signal);
// Kills a whole process group, its leader included (SignalGroup with SIGKILL).
void KillGroup(pid_t group);
// Kills what is left of a group whose leader has ended and been collected: the group's number
// stays taken while any member lives, so it names no other process.
void KillLeftovers(pid_t group);

// Runs start, which starts a client and returns its pid (0 for none), with TERM, HUP and INT held
// on this thread, and records the pid as the slot's group before they are let through: a fatal
// signal that comes meanwhile finds the group it must end. One that another thread takes in the
// meantime waits: the start ends the tool once the group is recorded. The child is born with
// them held; the set-ups above let them through again before the client runs.
pid_t StartRecorded(int slot, const std::function<pid_t()>& start);
#endif

// TERM, HUP and INT end every slot's client group, remove the slots' files, then end the tool
// the way the signal would have. On Windows a console control event does the same with the
// slots' jobs, and the tool ends as the system's own handler would end it.
void InstallFatalSignalHandlers();

} // namespace ChildSession
