// tolmarsh-bench-runner-mem [--log] BYTES
//
// Runs a child that prints BYTES of text lines through the console process and prints this
// process's peak resident memory, before and after. The child is this program itself
// (--emit BYTES), so no shell or pipeline stands between the runner and the output.
//
// --log: the child runs as a one-file batch of the window instead: the engine walks a grid row
// and a run log in a temporary Logs folder records the output as it comes.
#include "BenchBatchHost.h"
#include "BenchSupport.h"
#include "exec/BatchEngine.h"
#include "exec/BatchLogger.h"
#include "exec/ConsoleProcess.h"
#include "scripts/GridBatchRows.h"
#include "scripts/TScriptGrid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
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
    const bool withLog = argc == 3 && std::strcmp(argv[1], "--log") == 0;
    bool ok = false;
    const long long bytes =
        argc == (withLog ? 3 : 2) ? QString::fromLocal8Bit(argv[argc - 1]).toLongLong(&ok) : 0;
    if (!ok || bytes < 0)
        bench::Fail(QStringLiteral("usage: tolmarsh-bench-runner-mem [--log] BYTES"));
    const QString exePath = QCoreApplication::applicationFilePath();
    const QString arguments = QStringLiteral("--emit ") + QString::number(bytes);

    // Everything the batch needs is made before the peak is reset; the log itself is opened by
    // the batch, so it counts.
    QTemporaryDir work;
    if (withLog && !work.isValid())
        bench::Fail(QStringLiteral("cannot make a temporary folder: %1").arg(work.errorString()));
    TScriptGrid grid;
    grid.Cell(colFileName, grid.AddRow()).SetAsString(work.path() + QStringLiteral("/emit.sql"));
    GridBatchRows rows(grid);
    BenchBatchHost host(
        ScriptAccount{QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("BENCH")},
        [&](const ScriptRun& run, std::function<void(const ScriptOutcome&)> done) {
            ConsoleRun consoleRun;
            consoleRun.exePath = exePath;
            consoleRun.arguments = arguments;
            consoleRun.output = run.output;
            consoleRun.finished = [done](const ConsoleResult& result) {
                ScriptOutcome outcome;
                outcome.result = result.code == 0 ? RunResult::Succeeded : RunResult::Failed;
                outcome.message = result.message;
                outcome.exitCode = result.exitCode;
                done(outcome);
            };
            return ConsoleProcess::Start(std::move(consoleRun));
        });
    BatchLogger logger(work.path() + QStringLiteral("/Logs"));
    QString logFailure;
    logger.notify = [&logFailure](const QString& text) { logFailure = text; };
    BatchEngine engine(rows, host);
    engine.AddObserver(&logger);

    const bool peakReset = bench::ResetPeak();
    const long baseKiB = bench::StatusKiB("VmHWM");
    QString message;
    QElapsedTimer timer;
    timer.start();
    int code = 0;
    std::unique_ptr<IClientProcess> bare;
    if (withLog) {
        engine.RunBatch();
        bench::RunUntil([&] { return !engine.Busy(); });
        message = host.Failure();
        code = message.isEmpty() && grid.Row(0).status == int(ScriptStatus::Succeeded) ? 0 : -1;
    } else {
        bool finished = false;
        ConsoleRun run;
        run.exePath = exePath;
        run.arguments = arguments;
        run.finished = [&](const ConsoleResult& result) {
            code = result.code;
            message = result.message;
            finished = true;
        };
        bare = ConsoleProcess::Start(std::move(run));
        bench::RunUntil([&] { return finished; });
    }
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    const long peakKiB = bench::StatusKiB("VmHWM");
    if (code != 0)
        bench::Fail(QStringLiteral("the run failed: %1").arg(message));
    if (withLog && (!logFailure.isEmpty() || logger.LogPath().isEmpty()))
        bench::Fail(QStringLiteral("the run log was not written: %1").arg(logFailure));

    std::printf("bytes %lld\n", bytes);
    std::printf("peak_reset %s\n", peakReset ? "yes" : "no");
    std::printf("base_hwm_kib %ld\n", baseKiB);
    std::printf("peak_hwm_kib %ld\n", peakKiB);
    std::printf("added_kib %ld\n", peakKiB - baseKiB);
    std::printf("seconds %.2f\n", seconds);
    std::printf("mib_per_s %.1f\n", seconds > 0 ? double(bytes) / 1048576.0 / seconds : 0.0);
    if (withLog)
        std::printf("log_bytes %lld\n", static_cast<long long>(QFileInfo(logger.LogPath()).size()));
    return 0;
}
