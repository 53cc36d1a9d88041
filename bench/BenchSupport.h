#pragma once

#include <QString>
#include <functional>
#include <vector>

// Small helpers shared by the benchmark programs: peak memory as the kernel counts it, medians,
// and the messages of the load on stderr instead of a box.
namespace bench {

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); -1 when it cannot be read.
long StatusKiB(const char* field);

// Starts a new peak: VmHWM drops to the current resident size. False when the kernel refuses,
// the peak then still includes what came before.
bool ResetPeak();

double Median(std::vector<double> values);

// Messages that would open a box go to stderr, so an unattended run never waits for a click.
void PrintMessagesToStderr();

// Turns the event loop until done() holds: the driver's wait, not the program's.
void RunUntil(const std::function<bool()>& done);

// Fails the program with a message on stderr.
[[noreturn]] void Fail(const QString& text);

} // namespace bench
