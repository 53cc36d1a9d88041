#include "Interrupt.h"

#include <chrono>
#include <csignal>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

volatile std::sig_atomic_t requested = 0;

#ifdef _WIN32
// Ctrl+C, and Ctrl+Break, which is what a program that started the client in a process group of
// its own can send it. The console's other events (closing, logging off) end the client as usual.
BOOL WINAPI onControl(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return FALSE;
    requested = 1;
    return TRUE;
}
#else
void onSignal(int)
{
    requested = 1;
}
#endif

} // namespace

void Interrupt::install()
{
#ifdef _WIN32
    SetConsoleCtrlHandler(onControl, TRUE);
#else
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Reads of standard input go on; the request is acted on at the next call.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
#endif
}

bool Interrupt::pending()
{
    return requested != 0;
}

void Interrupt::clear()
{
    requested = 0;
}

bool Interrupt::sleep(double seconds)
{
    // In short steps, so that a request is seen within a tenth of a second.
    double left = seconds;
    while (left > 0) {
        if (pending())
            return false;
        const double step = left < 0.1 ? left : 0.1;
        std::this_thread::sleep_for(std::chrono::duration<double>(step));
        left -= step;
    }
    return !pending();
}
