// tolmarsh-bench-stall [N]
//
// Runs N short scripts one after another through the script runner while a 1 ms timer ticks on the
// same event loop, and prints the longest gap between two ticks: the longest time a window
// driving the batch could not have answered a click. The client is a small shell script that
// reads its password and prints one line, so nearly all of a run is the runner waiting. Before
// the batch, the same timer runs as long on an idle loop: the machine's own share of the stall.
// Beside the gaps it prints the longest single turn of the loop (one event handled) in wall and
// in CPU time: how long the tool's own work held the loop, whatever the machine's load.
#include "BenchSupport.h"
#include "exec/ScriptRunner.h"
#include "foundation/DeleteSoon.h"
#include "foundation/Seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

double ThreadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Times every event it hands out while `measuring` is set.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    bool measuring = false;
    double longestWallMs = 0;
    double longestCpuMs = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!measuring || m_depth > 0)
            return QCoreApplication::notify(receiver, event);
        ++m_depth;
        QElapsedTimer wall;
        wall.start();
        const double cpu = ThreadCpuMs();
        const bool result = QCoreApplication::notify(receiver, event);
        longestCpuMs = std::max(longestCpuMs, ThreadCpuMs() - cpu);
        longestWallMs = std::max(longestWallMs, double(wall.nsecsElapsed()) / 1e6);
        --m_depth;
        return result;
    }

private:
    int m_depth = 0;
};

} // namespace

int main(int argc, char* argv[])
{
    TimedApplication app(argc, argv);
    bench::PrintMessagesToStderr();
    bool ok = true;
    const int n = argc >= 2 ? QString::fromLocal8Bit(argv[1]).toInt(&ok) : 30;
    if (!ok || n <= 0 || argc > 2)
        bench::Fail(QStringLiteral("usage: tolmarsh-bench-stall [N]"));

    QTemporaryDir work;
    if (!work.isValid())
        bench::Fail(QStringLiteral("cannot make a temporary folder: %1").arg(work.errorString()));
    const QString root = work.path();
    const QString home = root + QStringLiteral("/home");
    QDir().mkpath(home + QStringLiteral("/bin"));
    QDir().mkpath(root + QStringLiteral("/scripts"));
    QDir().mkpath(root + QStringLiteral("/app"));
    QFile client(home + QStringLiteral("/bin/sqlplus"));
    if (!client.open(QIODevice::WriteOnly))
        bench::Fail(client.errorString());
    client.write("#!/bin/sh\nIFS= read -r pw\nprintf 'Table created.\\n'\n");
    client.close();
    client.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < n; ++i) {
        QFile script(root + QStringLiteral("/scripts/s_%1.sql").arg(i));
        if (!script.open(QIODevice::WriteOnly))
            bench::Fail(script.errorString());
        script.write("CREATE TABLE t(x NUMBER);\n");
    }

    const QString appFolder = root + QStringLiteral("/app/");
    seams().findOracleHome = [home] { return home; };
    const ScriptAccount account{QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("BENCH")};

    // Every gap between two ticks while the batch runs.
    std::vector<double> gaps;
    QElapsedTimer sinceTick;
    bool measuring = false;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (measuring)
            gaps.push_back(double(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.start();
    });

    // First the same loop with nothing else to do, as long as the batch will take: what the
    // machine itself costs the loop (scheduling on a busy machine), for comparison.
    std::vector<double> idleGaps;
    const auto longestOf = [](std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v.back();
    };
    const int idleMs = n * 110;
    QTimer::singleShot(0, [&] {
        sinceTick.start();
        measuring = true;
    });
    QTimer::singleShot(idleMs, [&] {
        measuring = false;
        idleGaps.swap(gaps);
        QCoreApplication::quit();
    });
    tick.start();
    app.exec();

    double batchMs = 0;
    QElapsedTimer batch;
    int done = 0;
    std::unique_ptr<IClientProcess> current;
    // Each script starts when the last one's outcome came in, as the engine starts them.
    std::function<void()> next = [&] {
        ScriptRun run;
        run.row.path = root + QStringLiteral("/scripts/s_%1.sql").arg(done);
        run.account = account;
        current = ScriptRunner::Run(appFolder, run, [&](const ScriptOutcome& outcome) {
            if (outcome.result != RunResult::Succeeded)
                bench::Fail(QStringLiteral("script %1 failed: %2").arg(done).arg(outcome.message));
            DeleteSoon(std::move(current));
            if (++done < n) {
                next();
                return;
            }
            // The stretch after the last tick counts too.
            gaps.push_back(double(sinceTick.nsecsElapsed()) / 1e6);
            measuring = false;
            batchMs = double(batch.nsecsElapsed()) / 1e6;
            QCoreApplication::quit();
        });
    };
    QTimer::singleShot(0, [&] {
        batch.start();
        sinceTick.start();
        measuring = true;
        app.measuring = true;
        next();
    });
    app.exec();
    app.measuring = false;

    const double idleLongest = longestOf(idleGaps);
    const double longest = longestOf(gaps);
    const double p99 = gaps.empty() ? 0 : gaps[size_t(double(gaps.size() - 1) * 0.99)];
    std::printf("runs %d\n", n);
    std::printf("batch_ms %.1f\n", batchMs);
    std::printf("ticks %zu\n", gaps.size());
    std::printf("longest_gap_ms %.1f\n", longest);
    std::printf("p99_gap_ms %.1f\n", p99);
    std::printf("idle_ms %d\n", idleMs);
    std::printf("idle_longest_gap_ms %.1f\n", idleLongest);
    std::printf("longest_turn_ms %.1f\n", app.longestWallMs);
    std::printf("longest_turn_cpu_ms %.1f\n", app.longestCpuMs);
    return 0;
}
