// exec_run_helper run APPFOLDER HOME SCRIPT COUNT
//   Runs SCRIPT COUNT times, one after the other, through the script runner; prints every
//   failure's message and exits with the number of failures. The client learns the script it
//   must find in its wrapper from EXPECT_SCRIPT.
// exec_run_helper hang APPFOLDER HOME SCRIPT [SCRIPT2]
//   Installs the tool's fatal-signal handling and runs SCRIPT once, through a client that is
//   meant never to end; with SCRIPT2, both at once. The test then kills this process.
#include "exec/ConsoleProcess.h"
#include "exec/ScriptRunner.h"
#include "foundation/DeleteSoon.h"
#include "foundation/Seams.h"
#include "platform/ChildSession.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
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
