// exec_run_helper run APPFOLDER HOME SCRIPT COUNT
//   Runs SCRIPT COUNT times through RunScriptFile; prints every failure's message and exits with
//   the number of failures. The client learns the script it must find in its wrapper from
//   EXPECT_SCRIPT.
// exec_run_helper hang APPFOLDER HOME SCRIPT
//   Installs the tool's fatal-signal handling and runs SCRIPT once, through a client that is
//   meant never to end; the test then kills this process.
#include "exec/ConsoleRunner.h"
#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "platform/ChildSession.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 4 || (args[0] == QLatin1String("run") && args.size() != 5)) {
        std::fprintf(stderr, "usage: exec_run_helper run|hang APPFOLDER HOME SCRIPT [COUNT]\n");
        return 100;
    }
    const QString home = args[2];
    seams().runConsoleProcess = [](ConsoleRun& run) { return RunConsoleProcess(run); };
    seams().busyCursor = [](bool) {};
    seams().busyNotice = [](bool) {};
    ScriptRunContext ctx;
    ctx.appFolder = args[1];
    seams().findOracleHome = [home] { return home; };
    ctx.account = ScriptAccount{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("orcl")};
    const QString script = args[3];
    qputenv("EXPECT_SCRIPT", script.toLocal8Bit());

    int failures = 0;
    QTimer::singleShot(0, [&] {
        if (args[0] == QLatin1String("hang"))
            ChildSession::InstallFatalSignalHandlers();
        const int count = args[0] == QLatin1String("run") ? args[4].toInt() : 1;
        for (int i = 0; i < count; ++i) {
            QString message;
            if (!RunScriptFile(script, message, ctx)) {
                ++failures;
                std::printf("%s\n", message.toLocal8Bit().constData());
            }
        }
        QCoreApplication::quit();
    });
    app.exec();
    return std::min(failures, 99);
}
