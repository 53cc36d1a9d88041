#include "Interrupt.h"

#include <csignal>
#include <ctime>

namespace {

volatile std::sig_atomic_t requested = 0;

void onSignal(int)
{
    requested = 1;
}

} // namespace

void Interrupt::install()
{
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // Reads of standard input go on; the request is acted on at the next call.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, nullptr);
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
        struct timespec ts;
        ts.tv_sec = 0;
        ts.tv_nsec = long(step * 1e9);
        nanosleep(&ts, nullptr);
        left -= step;
    }
    return !pending();
}
