/*
 * Now is the start time moved forward by every millisecond advanced so far.
 */
#include "foundation/ManualClock.h"

#include <utility>

ManualClock::ManualClock(QDateTime start) : FStart(std::move(start)) {}

QDateTime ManualClock::Now() const
{
    return FStart.addMSecs(FElapsedMs);
}
