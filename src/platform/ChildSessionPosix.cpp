#include "platform/ChildSession.h"

#include <QFile>
#include <QProcess>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

#if defined(__GNUC__)
#define NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define NO_SANITIZE_ADDRESS
#endif

namespace {

// One run's share of what the signal handler undoes. Read by the handler, which may interrupt
// anything: every field is atomic, and the paths count only while filesArmed is set, which
// happens after they are complete.
struct RunSlot
{
    std::atomic<bool> taken{false};
    std::atomic<pid_t> group{0};
    std::atomic<bool> filesArmed{false};
    char first[PATH_MAX] = {};
    char second[PATH_MAX] = {};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

RunSlot g_slots[ChildSession::kSlots];

RunSlot* SlotAt(int slot)
{
    return slot >= 0 && slot < ChildSession::kSlots ? &g_slots[slot] : nullptr;
}

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGINT};

void Store(char (&target)[PATH_MAX], const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // A path that does not fit is not removed by the handler; the next run clears the name.
    if (bytes.isEmpty() || bytes.size() >= PATH_MAX || bytes.contains('\0')) {
        target[0] = '\0';
        return;
    }
    std::memcpy(target, bytes.constData(), size_t(bytes.size()));
    target[bytes.size()] = '\0';
}

sigset_t FatalSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kFatalSignals)
        sigaddset(&set, s);
    return set;
}

// In a child between fork and exec: the tool's handlers must not run there (a watcher's would
// write into the tool's own pipe), and a client started while they were held gets them back.
// Only async-signal-safe calls; no instrumentation, for the reason ChildSetUp gives.
NO_SANITIZE_ADDRESS void DefaultSignalsInChild()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigset_t set;
    sigemptyset(&set);
    for (const int s : kFatalSignals) {
        ::sigaction(s, &action, nullptr);
        sigaddset(&set, s);
    }
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// Starts under way (StartRecorded) whose group is not recorded yet, and a fatal signal that came
// meanwhile and waits for them.
std::atomic<int> g_starting{0};
std::atomic<int> g_deferred{0};
std::atomic<bool> g_ending{false};
static_assert(std::atomic<int>::is_always_lock_free);

// Ends every slot's group, removes the slots' files and ends the tool the way signal would have.
void EndForSignal(int signal)
{
    // Another thread is at it already; the tool ends with it.
    if (g_ending.exchange(true))
        return;
    const int savedErrno = errno;
    for (RunSlot& slot : g_slots) {
        ChildSession::KillGroup(slot.group);
        if (slot.filesArmed) {
            if (slot.first[0] != '\0')
                ::unlink(slot.first);
            if (slot.second[0] != '\0')
                ::unlink(slot.second);
        }
    }
    errno = savedErrno;
    // SA_RESETHAND has put the default action back; the signal is delivered again once the
    // handler returns (or the thread lets it through), and ends the tool as it would have
    // without the handler.
    ::raise(signal);
}

void OnFatalSignal(int signal)
{
    // A client started but not recorded yet would be missed: the start ends the tool once it has
    // recorded it. Stored first, so a start that finishes now either is seen here or sees this.
    g_deferred = signal;
    if (g_starting > 0)
        return;
    EndForSignal(signal);
}

} // namespace

namespace ChildSession {

bool MakePipe(Pipe& pipe, int& error)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        error = errno;
        return false;
    }
    pipe.readEnd = fds[0];
    pipe.writeEnd = fds[1];
    return true;
}

void Close(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

std::function<void()> ChildSetUp(int input, int output, int errorReport, const char* program,
                                 char* const* argv)
{
    const pid_t parent = ::getpid();
    // The child may share this process's memory until it executes (Qt starts it vfork-like), so
    // the code here keeps no local arrays and is left out of AddressSanitizer's instrumentation:
    // poison it left on the shared stack would show up later as errors in this process.
    return [input, output, errorReport, program, argv, parent]() NO_SANITIZE_ADDRESS {
        ::dup2(input, STDIN_FILENO);
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        // dup2 onto itself keeps close-on-exec; the three must survive exec.
        ::fcntl(STDIN_FILENO, F_SETFD, 0);
        ::fcntl(STDOUT_FILENO, F_SETFD, 0);
        ::fcntl(STDERR_FILENO, F_SETFD, 0);
        ::setsid();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Out of the tool's session first: a signal the terminal sends the tool's group no longer
        // reaches this child once its default action is back.
        DefaultSignalsInChild();
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
        ::execve(program, argv, environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(errorReport, &error, sizeof error);
        ::_exit(127);
    };
}

int TakeSlot()
{
    for (int i = 0; i < kSlots; ++i) {
        bool expected = false;
        if (g_slots[i].taken.compare_exchange_strong(expected, true))
            return i;
    }
    return -1;
}

void GiveBackSlot(int slot)
{
    if (RunSlot* s = SlotAt(slot)) {
        s->filesArmed = false;
        s->group = 0;
        s->taken = false;
    }
}

void SetSlotGroup(int slot, pid_t group)
{
    if (RunSlot* s = SlotAt(slot))
        s->group = group;
}

void SetSlotFiles(int slot, const QString& first, const QString& second)
{
    RunSlot* s = SlotAt(slot);
    if (!s)
        return;
    s->filesArmed = false;
    Store(s->first, first);
    Store(s->second, second);
    s->filesArmed = true;
}

void ClearSlotFiles(int slot)
{
    if (RunSlot* s = SlotAt(slot))
        s->filesArmed = false;
}

void SignalGroup(pid_t group, int signal)
{
    if (group <= 0)
        return;
    ::kill(-group, signal);
    // Also the leader itself, in case it has not made its group yet; its pid stays ours until it
    // is collected.
    ::kill(group, signal);
}

void KillGroup(pid_t group)
{
    SignalGroup(group, SIGKILL);
}

void KillLeftovers(pid_t group)
{
    if (group > 0)
        ::kill(-group, SIGKILL);
}

pid_t StartRecorded(int slot, const std::function<pid_t()>& start)
{
    // Held on this thread, the signals reach neither the handlers here nor the child before it
    // has put their default actions back. Another thread may still take one: its handler sees
    // the start under way and leaves the ending to it.
    const sigset_t fatal = FatalSet();
    sigset_t previous;
    const bool held = ::pthread_sigmask(SIG_BLOCK, &fatal, &previous) == 0;
    ++g_starting;
    const pid_t group = start();
    SetSlotGroup(slot, group);
    --g_starting;
    // What came to this thread meanwhile is delivered now, with the group recorded.
    if (held)
        ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (const int signal = g_deferred; signal != 0 && g_starting == 0)
        EndForSignal(signal);
    return group;
}

void InstallFatalSignalHandlers()
{
    struct sigaction action = {};
    action.sa_handler = OnFatalSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int s : kFatalSignals)
        ::sigaction(s, &action, nullptr);
}

NO_SANITIZE_ADDRESS void DetachFromTool()
{
    ::setsid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    DefaultSignalsInChild();
}

void PrepareHelper(QProcess& process)
{
    process.setChildProcessModifier(&DetachFromTool);
}

void HelperStarted(QProcess&) {}

void KillHelper(QProcess& process)
{
    if (process.state() != QProcess::NotRunning)
        KillGroup(pid_t(process.processId()));
}

} // namespace ChildSession
