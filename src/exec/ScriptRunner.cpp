#include "exec/ScriptRunner.h"

#include "exec/PasswordRule.h"
#include "exec/PathStyle.h"
#include "foundation/DeleteSoon.h"
#include "foundation/Seams.h"
#include "foundation/TolmarshError.h"
#include "foundation/VisibleText.h"
#include "platform/FileTest.h"
#include "platform/SystemCodec.h"

#include <QDir>
#include <QFile>
#include <utility>

namespace {

// How often a run tries again for a wrapper name another run holds.
constexpr int kNameRetryMs = 100;

// Why a path cannot go into the wrapper's start line, empty when it can: a line break would end
// the line and start a statement of the file name's choosing, and the client takes no other
// control character safely either. The path stands between quotes of the kind it does not hold;
// one that holds both kinds would end its quotes early.
QString PathRefusal(const QString& path)
{
    for (const QChar c : path) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return QStringLiteral("换行符");
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("控制字符");
    }
    if (path.contains(QLatin1Char('\'')) && path.contains(QLatin1Char('"')))
        return QStringLiteral("单引号（'）和双引号（\"）");
    return {};
}

// The wrapper's line that starts the script:  @ '<path>';  or, for a path holding a single
// quote,  @ "<path>";  (the client takes either quote). The path is written as the bytes of the
// name on disk, which the client opens as they are: in the locale's character set a name it
// cannot express (Chinese under the C locale) would become '?' and name no file. The rest is
// ASCII, the same in every character set the client reads.
QByteArray StartLine(const QString& path)
{
    const char quote = path.contains(QLatin1Char('\'')) ? '"' : '\'';
    return QByteArray("@ ") + quote + QFile::encodeName(path) + quote + ';';
}

} // namespace

QString WrapperNameFor(const QString& scriptPath, const PathStyle& style)
{
    qsizetype i = scriptPath.size() - 1;
    while (i >= 0 && !style.EndsFolderOnDisk(scriptPath.at(i)))
        --i;
    QString name = scriptPath.mid(i + 1);
    name.remove(QLatin1Char(' '));
    // No full stop at all leaves nothing in front of it: such scripts share "Import_.sql".
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.left(dot);
}

QString SqlPlusProgramIn(const QString& home)
{
    // <home>/bin/sqlplus; on Windows <home>\bin\sqlplus.exe.
    const PathStyle style = PathStyle::Native();
    const QString program = style.separator + style.programName;
    const QString inBin = home + style.separator + QStringLiteral("bin") + program;
    if (IsExistingFile(inBin))
        return inBin;
    const QString direct = home + program;
    if (IsExistingFile(direct))
        return direct;
    // Not there either: the start failure names this path.
    return inBin;
}

ScriptRunner::ScriptRunner(QString dataFolder) : FDataFolder(std::move(dataFolder))
{
    FRetry.setSingleShot(true);
    FRetry.setInterval(kNameRetryMs);
    connect(&FRetry, &QTimer::timeout, this, [this] {
        try {
            TakeName();
        } catch (const TolmarshError& e) {
            Fail(e.message(), true);
        } catch (const std::exception& e) {
            Fail(ExceptionText(e), true);
        }
    });
}

ScriptRunner::~ScriptRunner() = default;

std::unique_ptr<IClientProcess> ScriptRunner::Run(const QString& dataFolder, const ScriptRun& run, Done done)
{
    auto runner = std::make_unique<ScriptRunner>(dataFolder);
    runner->Start(run, std::move(done));
    return runner;
}

void ScriptRunner::Start(const ScriptRun& run, Done done)
{
    FRun = run;
    FDone = std::move(done);
    const QString& fileName = FRun.row.path;
    const QString refusal = PathRefusal(fileName);
    if (!refusal.isEmpty()) {
        Fail(QStringLiteral("脚本的路径含有%1，不能安全地写入包装脚本，脚本未执行：\r\n%2")
                 .arg(refusal, VisibleText(fileName)),
             false);
        return;
    }
    // The password goes in as a line of the client's input: a line break in it would run the
    // rest as client commands. Every way in refuses such a password; this is the last guard.
    const QString passwordRefusal = PasswordRefusal(FRun.account.password);
    if (!passwordRefusal.isEmpty()) {
        Fail(passwordRefusal + QStringLiteral("，脚本未执行"), false);
        return;
    }
    try {
        FProgram = SqlPlusProgramIn(seams().findOracleHome());
        // The client on this system reads LF scripts; a CR would end up in the script path.
        FWrapperText = QByteArray("set define off\n") + StartLine(fileName) + QByteArray("\nExit;\n");
        FWrapper = std::make_unique<WrapperFile>(FDataFolder + QStringLiteral("Temp/"),
                                                 QStringLiteral("Import_") + WrapperNameFor(fileName) +
                                                     QStringLiteral(".sql"));
        FWrapper->PrepareFolder();
        TakeName();
    } catch (const TolmarshError& e) {
        Fail(e.message(), true);
    } catch (const std::exception& e) {
        Fail(ExceptionText(e), true);
    }
}

void ScriptRunner::TakeName()
{
    QString message;
    switch (FWrapper->TakeName(message)) {
    case WrapperFile::Name::Taken:
        FWrapper->Write(FWrapperText);
        StartClient();
        return;
    case WrapperFile::Name::Busy:
        // Another run of the same wrapper name; the event loop goes on meanwhile.
        FRetry.start();
        return;
    case WrapperFile::Name::Refused:
        Fail(message, false);
        return;
    }
}

void ScriptRunner::StartClient()
{
    const ScriptAccount& account = FRun.account;
    // The password goes in on standard input, where the client asks for it when the logon names
    // none: on the command line every local user could read it, and the error text quotes it.
    ConsoleRun client;
    client.exePath = FProgram;
    // The wrapper's path as the system writes paths: "\" on Windows.
    client.arguments = QStringLiteral("%1@%2 @%3 ")
                           .arg(account.user, account.server, QDir::toNativeSeparators(FWrapper->Path()));
    // In the locale's character set, as the logon check sends it.
    client.input = SystemCodec::Current().encode(account.password + QLatin1Char('\n'));
    client.output = FRun.output;
    client.finished = [this](const ConsoleResult& result) { OnClientFinished(result); };
    FClientStarted = true;
    std::unique_ptr<IClientProcess> handle = seams().startClient(std::move(client));
    if (FReported) {
        // A scripted client that answered at once.
        DeleteSoon(std::move(handle));
        return;
    }
    FClient = std::move(handle);
    if (FEnding && FClient)
        FClient->End();
}

void ScriptRunner::OnClientFinished(const ConsoleResult& result)
{
    // The wrapper goes as soon as its client is done with it.
    FWrapper.reset();
    ScriptOutcome outcome;
    outcome.result = result.ended       ? RunResult::Stopped
                     : result.code == 0 ? RunResult::Succeeded
                                        : RunResult::Failed;
    outcome.message = result.message;
    outcome.exitCode = result.exitCode;
    outcome.endStep = result.endStep;
    Report(outcome);
}

void ScriptRunner::Fail(const QString& message, bool fatal)
{
    FRetry.stop();
    FWrapper.reset();
    ScriptOutcome outcome;
    outcome.message = message;
    outcome.fatal = fatal;
    Report(outcome);
}

void ScriptRunner::Report(const ScriptOutcome& outcome)
{
    if (FReported)
        return;
    FReported = true;
    // The last thing done here: whoever hears of the outcome may let go of this object.
    const Done done = std::move(FDone);
    const auto ended = std::move(FEnded);
    if (done)
        done(outcome);
    if (ended)
        ended();
}

void ScriptRunner::End(std::function<void()> ended)
{
    if (FReported) {
        if (ended)
            ended();
        return;
    }
    ChainEnded(FEnded, std::move(ended));
    if (FEnding)
        return;
    FEnding = true;
    if (FClient) {
        // Its end comes back through OnClientFinished, as ended from outside.
        FClient->End();
        return;
    }
    if (!FClientStarted) {
        FRetry.stop();
        FWrapper.reset();
        ScriptOutcome outcome;
        outcome.result = RunResult::Stopped;
        outcome.message = QStringLiteral("脚本已被中止：命令及其启动的进程已结束");
        Report(outcome);
    }
}
