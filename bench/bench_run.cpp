// tolmarsh-bench-run N [--reps R] [--home ORACLE_HOME]
//
// Runs N small scripts one after another through the script runner and the stand-in client, then the
// same N scripts as the window's batch (the engine walking the grid's rows, a run log written),
// then the same N runs of the client from a shell loop that writes the same wrapper and passes the
// same arguments. Repeats the three R times, alternating, and prints the medians per script.
//
// The client's binaries are copied into a private home in a temporary folder, so the service
// created here never meets the ones tests create in the shared home.
#include "BenchBatchHost.h"
#include "BenchSupport.h"
#include "exec/BatchEngine.h"
#include "exec/BatchLogger.h"
#include "exec/ScriptRunner.h"
#include "foundation/DeleteSoon.h"
#include "foundation/Seams.h"
#include "scripts/GridBatchRows.h"
#include "scripts/TScriptGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

namespace {

const QString kService = QStringLiteral("BENCH");
const QString kUser = QStringLiteral("demo");
const QString kPassword = QStringLiteral("demo");

// The loop a shell user would write: the same wrapper text, the same argument string.
const char* const kShellLoop = R"(
sqlplus=$1; n=$2; scripts=$3; temp=$4; logon=$5
i=0
while [ "$i" -lt "$n" ]; do
  w="$temp/Import_s_$i.sql"
  printf "set define off\n@ '%s';\nExit;\n" "$scripts/s_$i.sql" > "$w"
  "$sqlplus" "$logon" "@$w" > "$temp/out.txt" 2>&1 || exit 1
  i=$((i + 1))
done
)";

QString CopyExecutable(const QString& from, const QString& toFolder)
{
    const QString target = toFolder + QLatin1Char('/') + QFileInfo(from).fileName();
    if (!QFile::copy(from, target))
        bench::Fail(QStringLiteral("cannot copy %1 to %2").arg(from, toFolder));
    QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
    return target;
}

void RunAdmin(const QString& admin, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(admin, args);
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        bench::Fail(QStringLiteral("standin-admin %1 failed: %2")
                        .arg(args.join(QLatin1Char(' ')), QString::fromLocal8Bit(p.readAll())));
}

QString SourceHome(const QString& given)
{
    if (!given.isEmpty())
        return given;
    const QString fromEnv = qEnvironmentVariable("ORACLE_HOME");
    if (!fromEnv.isEmpty())
        return fromEnv;
    // The build puts the stand-in beside the bench folder: <build>/oracle-home.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../oracle-home"));
}

// The scripts one after the other through the script runner, each started when the last one's
// outcome came in, as the engine does.
double RunThroughTool(int n, const QString& scripts, const QString& appFolder, const ScriptAccount& account)
{
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    std::unique_ptr<IClientProcess> current;
    std::function<void()> next = [&] {
        ScriptRun run;
        run.row.path = scripts + QStringLiteral("/s_%1.sql").arg(done);
        run.account = account;
        current = ScriptRunner::Run(appFolder, run, [&](const ScriptOutcome& outcome) {
            if (outcome.result != RunResult::Succeeded)
                bench::Fail(
                    QStringLiteral("script %1 failed through the tool: %2").arg(done).arg(outcome.message));
            DeleteSoon(std::move(current));
            if (++done < n)
                next();
        });
    };
    next();
    bench::RunUntil([&] { return done == n; });
    return double(timer.nsecsElapsed()) / 1e6;
}

// The batch the window runs: the engine over the grid's rows, its logger attached. The first
// count rows are ticked; every one of them must succeed and the log must have been written.
double RunThroughEngine(int count, TScriptGrid& grid, BatchEngine& engine, const BenchBatchHost& host,
                        const BatchLogger& logger, const QString& logFailure)
{
    for (int row = 0; row < grid.RowCount(); ++row) {
        grid.Cell(colOperate, row).SetAsBoolean(row < count);
        grid.Cell(colImage, row).SetAsInteger(-1);
    }
    QElapsedTimer timer;
    timer.start();
    engine.RunBatch();
    bench::RunUntil([&] { return !engine.Busy(); });
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (!host.Failure().isEmpty())
        bench::Fail(QStringLiteral("the batch through the engine failed: %1").arg(host.Failure()));
    if (!logFailure.isEmpty() || logger.LogPath().isEmpty())
        bench::Fail(QStringLiteral("the run log was not written: %1").arg(logFailure));
    for (int row = 0; row < count; ++row) {
        if (grid.Row(row).status != int(ScriptStatus::Succeeded))
            bench::Fail(QStringLiteral("row %1 did not run through the engine").arg(row));
    }
    return ms;
}

double RunFromShell(int n, const QString& sqlplus, const QString& scripts, const QString& temp)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::ForwardedChannels);
    shell.setStandardInputFile(QProcess::nullDevice());
    const QString logon = QStringLiteral("%1/%2@%3").arg(kUser, kPassword, kService);
    QElapsedTimer timer;
    timer.start();
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QString::fromLatin1(kShellLoop), QStringLiteral("sh"), sqlplus,
                 QString::number(n), scripts, temp, logon});
    if (!shell.waitForFinished(-1) || shell.exitStatus() != QProcess::NormalExit || shell.exitCode() != 0)
        bench::Fail(QStringLiteral("the shell loop failed; last output in %1/out.txt").arg(temp));
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    bench::PrintMessagesToStderr();

    const QString usage = QStringLiteral("usage: tolmarsh-bench-run N [--reps R] [--home ORACLE_HOME]");
    const QStringList args = app.arguments().mid(1);
    int n = 0;
    int reps = 3;
    QString givenHome;
    for (int i = 0; i < args.size(); ++i) {
        bool ok = true;
        if (args[i] == QLatin1String("--reps") && i + 1 < args.size())
            reps = args[++i].toInt(&ok);
        else if (args[i] == QLatin1String("--home") && i + 1 < args.size())
            givenHome = args[++i];
        else if (n == 0)
            n = args[i].toInt(&ok);
        else
            ok = false;
        if (!ok)
            bench::Fail(usage);
    }
    if (n <= 0 || reps <= 0)
        bench::Fail(usage);

    const QString sourceHome = SourceHome(givenHome);
    QTemporaryDir work;
    if (!work.isValid())
        bench::Fail(QStringLiteral("cannot make a temporary folder: %1").arg(work.errorString()));
    const QString root = work.path();
    const QString home = root + QStringLiteral("/home");
    const QString scripts = root + QStringLiteral("/scripts");
    const QString appFolder = root + QStringLiteral("/app/");
    const QString shellTemp = root + QStringLiteral("/shell");
    for (const QString& folder : {home + QStringLiteral("/bin"), scripts, appFolder, shellTemp})
        QDir().mkpath(folder);

    const QString sqlplus =
        CopyExecutable(sourceHome + QStringLiteral("/bin/sqlplus"), home + QStringLiteral("/bin"));
    const QString admin =
        CopyExecutable(sourceHome + QStringLiteral("/bin/standin-admin"), home + QStringLiteral("/bin"));
    RunAdmin(admin, {QStringLiteral("create-service"), kService});
    RunAdmin(admin, {QStringLiteral("create-user"), kService, kUser, kPassword});

    for (int i = 0; i < n; ++i) {
        QFile script(scripts + QStringLiteral("/s_%1.sql").arg(i));
        if (!script.open(QIODevice::WriteOnly | QIODevice::Text))
            bench::Fail(script.errorString());
        script.write(QStringLiteral("PROMPT bench script %1\nSELECT %1 AS n FROM dual;\n").arg(i).toUtf8());
    }

    seams().findOracleHome = [home] { return home; };
    const ScriptAccount account{kUser, kPassword, kService};

    // The same scripts as the window's rows, run as the window runs them: the engine walks the
    // grid and tells the logger of every file, which writes the log into Logs/ beside the
    // application folder.
    TScriptGrid grid;
    for (int i = 0; i < n; ++i)
        grid.Cell(colFileName, grid.AddRow()).SetAsString(scripts + QStringLiteral("/s_%1.sql").arg(i));
    GridBatchRows rows(grid);
    BenchBatchHost host(account,
                        [&appFolder](const ScriptRun& run, std::function<void(const ScriptOutcome&)> done) {
                            return ScriptRunner::Run(appFolder, run, std::move(done));
                        });
    BatchLogger logger(appFolder + QStringLiteral("Logs"));
    QString logFailure;
    logger.folders = [scripts] { return QStringList{scripts}; };
    logger.notify = [&logFailure](const QString& text) { logFailure = text; };
    BatchEngine engine(rows, host);
    engine.AddObserver(&logger);

    // Warm-up: page cache, the service's first open, the dynamic loader.
    RunThroughTool(1, scripts, appFolder, account);
    RunThroughEngine(1, grid, engine, host, logger, logFailure);
    RunFromShell(1, sqlplus, scripts, shellTemp);

    std::vector<double> tool, logged, direct;
    for (int r = 0; r < reps; ++r) {
        tool.push_back(RunThroughTool(n, scripts, appFolder, account) / n);
        logged.push_back(RunThroughEngine(n, grid, engine, host, logger, logFailure) / n);
        direct.push_back(RunFromShell(n, sqlplus, scripts, shellTemp) / n);
        std::fprintf(stderr,
                     "rep %d: tool %.2f ms/script, with the log %.2f ms/script, direct %.2f ms/script\n",
                     r + 1, tool.back(), logged.back(), direct.back());
    }
    const double toolMs = bench::Median(tool);
    const double loggedMs = bench::Median(logged);
    const double directMs = bench::Median(direct);
    std::printf("scripts %d\n", n);
    std::printf("reps %d\n", reps);
    std::printf("tool_ms_per_script %.2f\n", toolMs);
    std::printf("logged_ms_per_script %.2f\n", loggedMs);
    std::printf("direct_ms_per_script %.2f\n", directMs);
    std::printf("above_direct_ms %.2f\n", toolMs - directMs);
    std::printf("log_bytes %lld\n", static_cast<long long>(QFileInfo(logger.LogPath()).size()));
    return 0;
}
