#pragma once

#include "foundation/Clock.h"

// A clock that moves only when told to: for tests, and for anything that must replay times.
// Both readings move together; Advance is the only way forward.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start);

    QDateTime Now() const override;
    qint64 SteadyMs() const override { return FElapsedMs; }

    void Advance(qint64 ms) { FElapsedMs += ms; }

private:
    QDateTime FStart;
    qint64 FElapsedMs = 0;
};
