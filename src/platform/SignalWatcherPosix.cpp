/*
 * Implements the self-pipe pattern: the handler records the first signal and writes the signal
 * number as one byte into a non-blocking pipe, and a notifier on the read end calls OnReadable in
 * the event loop. The pipe is made once and kept for later watchers.
 */
#include "platform/ChildSession.h"
#include "platform/SignalWatcher.h"

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_pipe[2] = {-1, -1};
std::atomic<int> g_first{0};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

void OnSignal(int signal)
{
    const int savedErrno = errno;
    int none = 0;
    // Only the first signal sticks: the exchange succeeds only while g_first is still 0.
    g_first.compare_exchange_strong(none, signal);
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t w = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

void Watch(int signal)
{
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigfillset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(signal, &action, nullptr);
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    // If pipe2 fails, the watcher gets no notifier and no handlers, so the signals keep their
    // default actions.
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_first = 0;
    FNotifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &SignalWatcher::OnReadable);
    for (const int s : kSignals)
        Watch(s);
}

SignalWatcher::~SignalWatcher()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    for (const int s : kSignals)
        ::sigaction(s, &action, nullptr);
}

int SignalWatcher::Received()
{
    return g_first;
}

void SignalWatcher::EndAtOnceOnNext()
{
    ChildSession::InstallFatalSignalHandlers();
    if (g_pipe[0] >= 0)
        Watch(SIGHUP);
}

void SignalWatcher::OnReadable()
{
    char bytes[16];
    int last = 0;
    while (true) {
        const ssize_t got = ::read(g_pipe[0], bytes, sizeof bytes);
        if (got <= 0)
            break;
        // Only the last byte read is kept, so several queued signals give one Interrupted with the
        // latest.
        last = bytes[got - 1];
    }
    if (last != 0)
        emit Interrupted(last);
}
