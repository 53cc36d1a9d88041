// tolmarsh-bench-runner-mem BYTES
//
// Runs a child that prints BYTES of text lines through RunConsoleProcess and prints this
// process's peak resident memory, before and after. The child is this program itself
// (--emit BYTES), so no shell or pipeline stands between the runner and the output.
#include "BenchSupport.h"
#include "exec/ConsoleRunner.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// Lines of plain text without any error marker, written in large blocks.
int Emit(long long bytes)
{
    static const char line[] = "tolmarsh bench output line, nothing to see here 0123456789\n";
    const size_t lineLength = sizeof(line) - 1;
    std::vector<char> block(1 << 16);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = line[i % lineLength];
    // Whole lines only, so consecutive blocks join into plain lines.
    const size_t usable = block.size() - block.size() % lineLength;
    while (bytes > 0) {
        const size_t chunk = size_t(std::min<long long>(bytes, (long long)usable));
        size_t done = 0;
        while (done < chunk) {
            const ssize_t w = ::write(STDOUT_FILENO, block.data() + done, chunk - done);
            if (w <= 0)
                return 1;
            done += size_t(w);
        }
        bytes -= (long long)chunk;
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--emit") == 0)
        return Emit(std::atoll(argv[2]));

    QCoreApplication app(argc, argv);
    bench::PrintMessagesToStderr();
    bool ok = false;
    const long long bytes = argc == 2 ? QString::fromLocal8Bit(argv[1]).toLongLong(&ok) : 0;
    if (!ok || bytes < 0)
        bench::Fail(QStringLiteral("usage: tolmarsh-bench-runner-mem BYTES"));

    const bool peakReset = bench::ResetPeak();
    const long baseKiB = bench::StatusKiB("VmHWM");
    QString message;
    QElapsedTimer timer;
    timer.start();
    const int code = RunConsoleProcess(QCoreApplication::applicationFilePath(),
                                       QStringLiteral("--emit ") + QString::number(bytes), message);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const long peakKiB = bench::StatusKiB("VmHWM");
    if (code != 0)
        bench::Fail(QStringLiteral("the run failed: %1").arg(message));

    std::printf("bytes %lld\n", bytes);
    std::printf("peak_reset %s\n", peakReset ? "yes" : "no");
    std::printf("base_hwm_kib %ld\n", baseKiB);
    std::printf("peak_hwm_kib %ld\n", peakKiB);
    std::printf("added_kib %ld\n", peakKiB - baseKiB);
    std::printf("seconds %.2f\n", seconds);
    std::printf("mib_per_s %.1f\n", seconds > 0 ? double(bytes) / 1048576.0 / seconds : 0.0);
    return 0;
}
