#include "platform/ChildSession.h"
#include "platform/SignalWatcher.h"

#include <QMetaObject>
#include <atomic>
#include <csignal>
#include <mutex>
#include <windows.h>

namespace {

// The number a closing console, a logoff or a shutdown is reported as: SIGHUP's on POSIX.
constexpr int kHangUp = 1;

std::mutex g_lock;
SignalWatcher* g_watcher = nullptr;
std::atomic<int> g_first{0};
std::atomic<bool> g_endAtOnce{false};
// Set when the watcher goes: the ending a closing console waits for is over.
HANDLE g_done = nullptr;

int SignalOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        return SIGINT;
    case CTRL_BREAK_EVENT:
        return SIGTERM;
    default:
        return kHangUp;
    }
}

// Runs on a thread the system starts for the event.
BOOL WINAPI OnEvent(DWORD event)
{
    const int signal = SignalOf(event);
    // Ctrl+C or Ctrl+Break once the ending has begun: on to ChildSession's handler, which ends
    // the tool at once.
    if (g_endAtOnce && signal != kHangUp)
        return FALSE;
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        if (!g_watcher)
            return FALSE;
        int none = 0;
        g_first.compare_exchange_strong(none, signal);
        SignalWatcher* watcher = g_watcher;
        // Dropped with the watcher if it goes before the event loop gets to it.
        QMetaObject::invokeMethod(
            watcher, [watcher, signal] { emit watcher->Interrupted(signal); }, Qt::QueuedConnection);
    }
    // The system ends the tool once this returns from a closing console, a logoff or a shutdown
    // (or when its own time is up): the tool gets the time to end its clients and its files.
    if (signal == kHangUp && g_done)
        WaitForSingleObject(g_done, INFINITE);
    return TRUE;
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent)
{
    {
        const std::lock_guard<std::mutex> lock(g_lock);
        g_watcher = this;
        if (!g_done)
            g_done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        else
            ResetEvent(g_done);
    }
    g_first = 0;
    g_endAtOnce = false;
    SetConsoleCtrlHandler(OnEvent, TRUE);
}

SignalWatcher::~SignalWatcher()
{
    SetConsoleCtrlHandler(OnEvent, FALSE);
    const std::lock_guard<std::mutex> lock(g_lock);
    g_watcher = nullptr;
    if (g_done)
        SetEvent(g_done);
}

int SignalWatcher::Received()
{
    return g_first;
}

void SignalWatcher::EndAtOnceOnNext()
{
    g_endAtOnce = true;
    ChildSession::InstallFatalSignalHandlers();
    // Asked first again (the handler added last is), so a closing console stays watched.
    SetConsoleCtrlHandler(OnEvent, FALSE);
    SetConsoleCtrlHandler(OnEvent, TRUE);
}
