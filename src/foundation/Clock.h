#pragma once

#include <QDateTime>

// Where the program reads the time: the wall clock for stamps and file names, a steady count for
// how long something took. Everything that reads the time takes a Clock (the run log, the
// progress, the batch engine's durations), so a test gives its own and never depends on the
// time of day.
class Clock
{
public:
    virtual ~Clock() = default;

    // The local date and time.
    virtual QDateTime Now() const = 0;
    // Milliseconds from an arbitrary start on a clock that never goes back.
    virtual qint64 SteadyMs() const = 0;

    // The system's clock; lives as long as the program.
    static const Clock& System();
};
