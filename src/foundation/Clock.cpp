/*
 * Backs Clock::System() with one static clock that reads the local wall time and times the steady
 * count with an elapsed timer.
 */
#include "foundation/Clock.h"

#include <QElapsedTimer>

namespace {

class SystemClock final : public Clock
{
public:
    SystemClock() { FSteady.start(); }
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    qint64 SteadyMs() const override { return FSteady.elapsed(); }

private:
    QElapsedTimer FSteady;
};

} // namespace

const Clock& Clock::System()
{
    // Built on the first call, so SteadyMs counts from that moment.
    static const SystemClock clock;
    return clock;
}
