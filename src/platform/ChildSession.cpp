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

void OnFatalSignal(int signal)
{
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

void KillGroup(pid_t group)
{
    if (group <= 0)
        return;
    ::kill(-group, SIGKILL);
    // Also the leader itself, in case it has not made its group yet; its pid stays ours until it
    // is collected.
    ::kill(group, SIGKILL);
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
