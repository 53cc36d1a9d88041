#include "platform/ChildSession.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

extern char** environ;

namespace {

// One run per thread. Read by the signal handler, which may run on any thread: every field is
// atomic, and the paths count only while filesArmed is set, which happens after they are
// complete.
struct RunSlot
{
    std::atomic<bool> taken{false};
    std::atomic<bool> running{false};
    std::atomic<bool> endRequested{false};
    std::atomic<pid_t> group{0};
    std::atomic<bool> filesArmed{false};
    char wrapper[PATH_MAX] = {};
    char lock[PATH_MAX] = {};
};
static_assert(std::atomic<pid_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

constexpr int kSlots = ChildSession::kMaxRuns;
RunSlot g_slots[kSlots];

// The calling thread's slot, taken on first use and given back when the thread ends; none when
// more threads run clients than there are slots (their clients still die with the tool).
class ThreadSlot
{
public:
    ~ThreadSlot()
    {
        if (m_slot) {
            m_slot->filesArmed = false;
            m_slot->group = 0;
            m_slot->running = false;
            m_slot->taken = false;
        }
    }
    RunSlot* Get()
    {
        for (int i = 0; !m_slot && i < kSlots; ++i) {
            bool expected = false;
            if (g_slots[i].taken.compare_exchange_strong(expected, true))
                m_slot = &g_slots[i];
        }
        return m_slot;
    }

private:
    RunSlot* m_slot = nullptr;
};
thread_local ThreadSlot t_slot;

void KillGroup(pid_t group)
{
    if (group <= 0)
        return;
    ::kill(-group, SIGKILL);
    // Also the leader itself, in case it has not made its group yet; its pid stays ours until it
    // is collected.
    ::kill(group, SIGKILL);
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

void OnFatalSignal(int signal)
{
    const int savedErrno = errno;
    for (RunSlot& slot : g_slots) {
        KillGroup(slot.group);
        if (slot.filesArmed) {
            if (slot.wrapper[0] != '\0')
                ::unlink(slot.wrapper);
            if (slot.lock[0] != '\0')
                ::unlink(slot.lock);
        }
    }
    errno = savedErrno;
    // SA_RESETHAND has put the default action back; the signal is delivered again once the
    // handler returns, and ends the tool as it would have without the handler.
    ::raise(signal);
}

} // namespace

#if defined(__GNUC__)
#define NO_SANITIZE_ADDRESS __attribute__((no_sanitize_address))
#else
#define NO_SANITIZE_ADDRESS
#endif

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
        // The parent may have died before the line above took effect.
        if (::getppid() != parent)
            ::_exit(127);
        ::execve(program, argv, environ);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(errorReport, &error, sizeof error);
        ::_exit(127);
    };
}

void BeginRun()
{
    if (RunSlot* slot = t_slot.Get()) {
        slot->endRequested = false;
        slot->group = 0;
        slot->running = true;
    }
}

void EndRun()
{
    if (RunSlot* slot = t_slot.Get()) {
        slot->running = false;
        slot->group = 0;
        slot->endRequested = false;
    }
}

void SetClientGroup(pid_t group)
{
    if (RunSlot* slot = t_slot.Get())
        slot->group = group;
}

bool KillClientGroup()
{
    RunSlot* slot = t_slot.Get();
    if (!slot || slot->group <= 0)
        return false;
    KillGroup(slot->group);
    return true;
}

bool EndRequested()
{
    const RunSlot* slot = t_slot.Get();
    return slot && slot->endRequested;
}

void EndAllRuns()
{
    for (RunSlot& slot : g_slots) {
        if (!slot.running)
            continue;
        slot.endRequested = true;
        KillGroup(slot.group);
    }
}

void SetRunFiles(const QString& wrapper, const QString& lock)
{
    RunSlot* slot = t_slot.Get();
    if (!slot)
        return;
    slot->filesArmed = false;
    Store(slot->wrapper, wrapper);
    Store(slot->lock, lock);
    slot->filesArmed = true;
}

void ClearRunFiles()
{
    if (RunSlot* slot = t_slot.Get())
        slot->filesArmed = false;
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
}

} // namespace ChildSession
