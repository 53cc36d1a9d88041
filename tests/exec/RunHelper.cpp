// exec_run_helper run APPFOLDER HOME SCRIPT COUNT
//   Runs SCRIPT COUNT times, one after the other, through the script runner; prints every
//   failure's message and exits with the number of failures. The client learns the script it
//   must find in its wrapper from EXPECT_SCRIPT.
// exec_run_helper hang APPFOLDER HOME SCRIPT [SCRIPT2]
//   Installs the tool's fatal-signal handling and runs SCRIPT once, through a client that is
//   meant never to end; with SCRIPT2, both at once. The test then kills this process.
// exec_run_helper race|race-thread SIGNAL MARK
//   Installs the tool's fatal-signal handling and starts a client the way a script run records
//   it; the client starts a process of its own and notes both pids in MARK.pid and MARK.sleeper.
//   Once they are there, and before the start is over, SIGNAL arrives, as it may from outside
//   between the client's start and the recording of its group: to the starting thread (race), or
//   to another thread, whose handler has run before the start goes on (race-thread).
#include "exec/ConsoleProcess.h"
#include "exec/ScriptRunner.h"
#include "foundation/DeleteSoon.h"
#include "foundation/Seams.h"
#include "platform/ChildSession.h"
#include "platform/SessionSlot.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <pthread.h>
#include <thread>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && (args[0] == QLatin1String("race") || args[0] == QLatin1String("race-thread"))) {
        const int signal = args[1].toInt();
        const QString mark = args[2];
        ChildSession::InstallFatalSignalHandlers();
        // Made before the start holds the signals on its thread, so this one takes them.
        std::atomic<bool> taken{false};
        std::thread other([&taken] {
            ::pause();
            taken = true;
        });
        const pthread_t otherThread = other.native_handle();
        other.detach();
        const bool toOther = args[0] == QLatin1String("race-thread");
        SessionSlot slot;
        QProcess client;
        client.setChildProcessModifier(&ChildSession::DetachFromTool);
        slot.StartGroup([&] {
            client.start(QStringLiteral("/bin/sh"),
                         {QStringLiteral("-c"),
                          QStringLiteral("sleep 100000 & echo $! > \"$0.sleeper\"; "
                                         "echo $$ > \"$0.tmp\" && mv \"$0.tmp\" \"$0.pid\"; wait"),
                          mark});
            QDeadlineTimer deadline(60000);
            while (!QFile::exists(mark + QStringLiteral(".pid")) && !deadline.hasExpired())
                QThread::msleep(10);
            if (toOther) {
                ::pthread_kill(otherThread, signal);
                QDeadlineTimer handled(60000);
                while (!taken && !handled.hasExpired())
                    QThread::msleep(10);
            } else {
                ::raise(signal);
            }
            return pid_t(client.processId());
        });
        // Not reached: the signal ends this process once the group is recorded.
        return 3;
    }
    if (args.size() < 4 || args.size() > 5) {
        std::fprintf(stderr, "usage: exec_run_helper run|hang APPFOLDER HOME SCRIPT [COUNT]\n");
        return 100;
    }
    const QString appFolder = args[1];
    const QString home = args[2];
    seams().startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
    seams().findOracleHome = [home] { return home; };
    ScriptRun run;
    run.account = ScriptAccount{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("orcl")};
    run.row.path = args[3];
    qputenv("EXPECT_SCRIPT", run.row.path.toLocal8Bit());

    const bool hang = args[0] == QLatin1String("hang");
    const int count = hang ? 1 : args[4].toInt();
    int failures = 0;
    int done = 0;
    std::unique_ptr<IClientProcess> current;
    std::function<void()> next = [&] {
        if (done == count) {
            QCoreApplication::quit();
            return;
        }
        current = ScriptRunner::Run(appFolder, run, [&](const ScriptOutcome& outcome) {
            if (outcome.result != RunResult::Succeeded) {
                ++failures;
                std::printf("%s\n", outcome.message.toLocal8Bit().constData());
            }
            ++done;
            DeleteSoon(std::move(current));
            QTimer::singleShot(0, next);
        });
    };
    // A second run side by side, on this same thread.
    std::unique_ptr<IClientProcess> beside;
    QTimer::singleShot(0, [&] {
        if (hang)
            ChildSession::InstallFatalSignalHandlers();
        next();
        if (hang && args.size() == 5) {
            ScriptRun other = run;
            other.row.path = args[4];
            beside = ScriptRunner::Run(appFolder, other, [](const ScriptOutcome&) {});
        }
    });
    app.exec();
    return std::min(failures, 99);
}
