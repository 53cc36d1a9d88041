#include "cli/AccountRun.h"

#include "cli/AccountList.h"
#include "cli/CliBatchHost.h"
#include "cli/ConsoleReport.h"
#include "cli/PathRows.h"
#include "exec/BatchEngine.h"
#include "platform/SystemCodec.h"

namespace {

RunLogOptions LogOptions(const Clock& clock)
{
    RunLogOptions options;
    options.clock = &clock;
    return options;
}

QString Indented(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n    "));
}

} // namespace

AccountRun::AccountRun(const Settings& settings, ConsoleReport& console, const Clock& clock)
    : FSettings(settings), FConsole(console), FClock(clock), FLogger(settings.logsFolder, LogOptions(clock))
{
    FLogger.folders = [folders = settings.folders] { return folders; };
    FLogger.dataFolder = settings.dataFolder;
    if (settings.showOutput)
        FDecoder = std::make_unique<StreamDecoder>(SystemCodec::Current().charset());
    FLogger.notify = [this](const QString& text) {
        FConsole.Line(FResult.name + QStringLiteral("：") +
                          QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                      true);
    };
    // tolmarsh-run's own words where the window's would mislead.
    FLogger.endText = [ignoreErrors = settings.ignoreErrors](const BatchSummary& summary) {
        if (summary.end == BatchEnd::FailureOk && !ignoreErrors)
            return QStringLiteral("脚本失败，批次在此停止（未使用 --ignore-errors）");
        return BatchLogger::EndText(summary);
    };
    FResult.name = AccountList::Name(settings.account);
    FResult.files.reserve(settings.paths.size());
    for (const QString& path : settings.paths) {
        FileResult file;
        file.path = path;
        FResult.files.append(file);
    }
}

AccountRun::~AccountRun() = default;

void AccountRun::Start()
{
    FResult.started = FClock.Now();
    FStartMs = FClock.SteadyMs();
    CliBatchHost::Settings hostSettings;
    hostSettings.account = FSettings.account;
    hostSettings.wrapperFolder = FSettings.wrapperFolder;
    hostSettings.ignoreErrors = FSettings.ignoreErrors;
    // The password is not needed here any more: the host has it until the batch is over.
    FSettings.account.password.fill(QLatin1Char(' '));
    FSettings.account.password.clear();
    FHost = std::make_unique<CliBatchHost>(hostSettings, [this](const QString& text) {
        FConsole.Line(FResult.name + QStringLiteral("：") + text, true);
    });
    FRows = std::make_unique<PathRows>(FSettings.paths);
    FEngine = std::make_unique<BatchEngine>(*FRows, *FHost, FClock);
    FEngine->AddObserver(this);
    connect(FEngine.get(), &BatchEngine::stateChanged, this, &AccountRun::EngineStateChanged);
    FEngine->RunBatch();
    // A batch that could not even begin ends the account too.
    if (!FEngine->Busy())
        EngineStateChanged(FEngine->State());
}

void AccountRun::Interrupt()
{
    FInterrupted = true;
    if (FHost)
        FHost->EndLogonCheck();
    if (FEngine)
        FEngine->RequestStop(StopReason::Interrupt);
}

void AccountRun::EngineStateChanged(BatchState state)
{
    if (state == BatchState::Batch || state == BatchState::SingleFile)
        return;
    FResult.logonChecked = FHost->LogonChecked();
    if (FHost->LogonRefused() && !FInterrupted) {
        FResult.logonRefused = true;
        FResult.logonMessage = FHost->LogonMessage();
        FConsole.Line(QStringLiteral("%1 登录失败，该账户不执行任何脚本：\n    %2")
                          .arg(FResult.name, Indented(FResult.logonMessage)),
                      true);
    }
    if (!FHost->FatalError().isEmpty()) {
        FResult.error = FHost->FatalError();
        FConsole.Line(QStringLiteral("%1 出错，其余脚本不再执行：%2").arg(FResult.name, FResult.error), true);
    }
    Finish();
}

void AccountRun::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    FResult.durationMs = FClock.SteadyMs() - FStartMs;
    FResult.interrupted = FInterrupted;
    // The result outlives the run; the password does not.
    FHost->ForgetPassword();
    emit Finished();
}

void AccountRun::BatchStarted(const ScriptAccount& account, int fileCount)
{
    FLogger.BatchStarted(account, fileCount);
    FResult.logPath = FLogger.LogPath();
    if (!FResult.logPath.isEmpty())
        FConsole.Note(FResult.name + QStringLiteral(" 运行日志：") + FResult.logPath);
}

void AccountRun::FileStarted(const BatchRow& row)
{
    FLogger.FileStarted(row);
    // Every path is one row, in the order of the result's files.
    FCurrent = row.index >= 0 && row.index < FResult.files.size() ? row.index : -1;
    FSpool.BeginFile();
    if (FCurrent >= 0)
        FResult.files[FCurrent].outputOffset = FSpool.FileOffset();
    FConsole.FileStarted(FResult.name, row.k, row.n, row.path);
}

void AccountRun::Output(const BatchRow& row, QByteArrayView bytes)
{
    FLogger.Output(row, bytes);
    if (FDecoder) {
        QByteArray text;
        FDecoder->Decode(bytes, text);
        FConsole.FileOutput(FResult.name, text);
    }
    if (FCurrent < 0)
        return;
    FileResult& file = FResult.files[FCurrent];
    file.outputTotal += bytes.size();
    file.outputKept += FSpool.Append(bytes);
}

void AccountRun::FileFinished(const FileRun& run)
{
    FLogger.FileFinished(run);
    if (FDecoder) {
        QByteArray text;
        FDecoder->Finish(text);
        FConsole.FileOutput(FResult.name, text);
    }
    if (FCurrent < 0)
        return;
    FileResult& file = FResult.files[FCurrent];
    file.state = run.Succeeded() ? FileResult::State::Succeeded : FileResult::State::Failed;
    file.durationMs = run.durationMs;
    file.exitCode = run.exitCode;
    file.composedText = run.message;
    FConsole.FileFinished(FResult.name, FCurrent + 1, int(FResult.files.size()), file.path, run.Succeeded(),
                          run.durationMs, run.message);
}

void AccountRun::BatchFinished(const BatchSummary& summary)
{
    FLogger.BatchFinished(summary);
}
