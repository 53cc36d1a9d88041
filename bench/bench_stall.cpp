// tolmarsh-bench-stall [N]
//
// Runs N short scripts one after another through RunScriptFile while a 1 ms timer ticks on the
// same event loop, and prints the longest gap between two ticks: the longest time a window
// driving the batch could not have answered a click. The client is a small shell script that
// reads its password and prints one line, so nearly all of a run is the runner waiting. Before
// the batch, the same timer runs as long on an idle loop: the machine's own share of the stall.
#include "BenchSupport.h"
#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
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

    ScriptRunContext ctx;
    ctx.appFolder = root + QStringLiteral("/app/");
    seams().findOracleHome = [home] { return home; };
    ctx.account = ScriptAccount{QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("BENCH")};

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
    QTimer::singleShot(0, [&] {
        QElapsedTimer batch;
        batch.start();
        sinceTick.start();
        measuring = true;
        for (int i = 0; i < n; ++i) {
            QString message;
            if (!RunScriptFile(root + QStringLiteral("/scripts/s_%1.sql").arg(i), message, ctx))
                bench::Fail(QStringLiteral("script %1 failed: %2").arg(i).arg(message));
        }
        // The stretch after the last tick counts too.
        gaps.push_back(double(sinceTick.nsecsElapsed()) / 1e6);
        measuring = false;
        batchMs = double(batch.nsecsElapsed()) / 1e6;
        QCoreApplication::quit();
    });
    app.exec();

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
    return 0;
}
