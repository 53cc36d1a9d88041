/*
 * Runs one account's batch for the command-line tool and collects its AccountResult. The
 * constructor makes one FileResult per path and wires the run log. Start builds the host, the
 * ledger recorder, the rows and the engine, adds this object, the recorder and the host as engine
 * observers, and starts the batch. Before the first file the host calls Checked, which may refuse
 * the account, print the plan, or untick skipped rows. The observer methods then fill each
 * FileResult by row index, and EngineStateChanged copies the host's logon and fatal outcome before
 * Finish emits Finished once.
 */
#include "cli/AccountRun.h"

#include "cli/AccountList.h"
#include "cli/CliBatchHost.h"
#include "cli/ConsoleReport.h"
#include "cli/PathRows.h"
#include "exec/BatchEngine.h"
#include "foundation/VisibleText.h"
#include "history/LedgerRecorder.h"
#include "platform/SystemCodec.h"

namespace {

// The options point at clock, so clock must outlive the logger; AccountRun keeps it as a reference
// for its whole life.
RunLogOptions LogOptions(const Clock& clock)
{
    RunLogOptions options;
    options.clock = &clock;
    return options;
}

QString Indented(QString text)
{
    // Each CRLF becomes a newline plus four spaces, so a multi-line logon message stays indented
    // under its heading; a bare LF is left as it is.
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n    "));
}

// The state of a file on an account, as tolmarsh-run prints it.
QString StateWord(LedgerStateKind kind)
{
    // New breaks out to the shared return below the switch.
    switch (kind) {
    case LedgerStateKind::Applied:
        return QStringLiteral("已执行");
    case LedgerStateKind::Changed:
        return QStringLiteral("已修改");
    case LedgerStateKind::FailedLastTime:
        return QStringLiteral("上次失败");
    case LedgerStateKind::New:
        break;
    }
    return QStringLiteral("新");
}

// "    WORD /path", then what the ledger says of it on a line of its own: a time never shares a
// line with a path.
QStringList FileLines(const QString& word, const PreBatchFile& file)
{
    // Both the path and the ledger's description pass through VisibleText before they are printed.
    QStringList lines{QStringLiteral("    %1 %2").arg(word, VisibleText(file.path))};
    const QString said = file.state.Describe();
    // A file the ledger says nothing of gets only its path line.
    if (!said.isEmpty())
        lines << QStringLiteral("        ") + VisibleText(said);
    return lines;
}

} // namespace

AccountRun::AccountRun(const Settings& settings, ConsoleReport& console, const Clock& clock)
    : FSettings(settings), FConsole(console), FClock(clock), FLogger(settings.logsFolder, LogOptions(clock))
{
    // The folder list is captured by value, so the logger always sees the list as it was at
    // construction.
    FLogger.folders = [folders = settings.folders] { return folders; };
    FLogger.dataFolder = settings.dataFolder;
    // The decoder exists only with showOutput; Output and FileFinished test it before printing any
    // client output.
    if (settings.showOutput)
        FDecoder = std::make_unique<StreamDecoder>(SystemCodec::Current().charset());
    // FResult.name is read when a notice arrives, so it carries the name the constructor sets
    // further down.
    FLogger.notify = [this](const QString& text) {
        FConsole.Line(FResult.name + QStringLiteral("：") +
                          QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                      true);
    };
    // tolmarsh-run's own words where the window's would mislead.
    FLogger.endText = [ignoreErrors = settings.ignoreErrors](const BatchSummary& summary) {
        // Only FailureOk without --ignore-errors gets this sentence; every other end uses
        // BatchLogger's own text.
        if (summary.end == BatchEnd::FailureOk && !ignoreErrors)
            return QStringLiteral("脚本失败，批次在此停止（未使用 --ignore-errors）");
        return BatchLogger::EndText(summary);
    };
    FResult.name = AccountList::Name(settings.account);
    // One FileResult per path, in the order PathRows later builds its rows from the same list, so
    // a row index and a result index name the same file.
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
    // The wall-clock start goes to the report; the steady value is what Finish subtracts to get
    // durationMs.
    FResult.started = FClock.Now();
    FStartMs = FClock.SteadyMs();
    CliBatchHost::Settings hostSettings;
    hostSettings.account = FSettings.account;
    hostSettings.wrapperFolder = FSettings.wrapperFolder;
    hostSettings.ignoreErrors = FSettings.ignoreErrors;
    hostSettings.checks.ledgerPath = FSettings.ledgerPath;
    hostSettings.checks.encodings = true;
    // Invalid objects are looked at only when files will run (not --plan) and --invalid-objects is
    // not Off.
    hostSettings.checks.invalidObjects =
        !FSettings.plan && FSettings.invalidObjects != CliOptions::InvalidObjects::Off;
    // The password is not needed here any more: the host has it until the batch is over.
    FSettings.account.password.fill(QLatin1Char(' '));
    FSettings.account.password.clear();
    // Host problems reach the console prefixed with the account name, like the logger's notices.
    FHost = std::make_unique<CliBatchHost>(hostSettings, [this](const QString& text) {
        FConsole.Line(FResult.name + QStringLiteral("：") + text, true);
    });
    // Checked's return value decides whether the host tells the engine to go on.
    FHost->checked = [this](const PreBatchResult& result) { return Checked(result); };
    FHost->invalidObjects = [this](const InvalidObjectsReport& report) {
        FResult.invalidObjects = report;
        // invalidObjectsFail is set together with the report, so it only counts once a report
        // arrived.
        FResult.invalidObjectsFail = FSettings.invalidObjects == CliOptions::InvalidObjects::Fail;
    };
    if (!FSettings.plan) {
        // Every file run goes into the run ledger, with the run log's name.
        FRecorder = std::make_unique<LedgerRecorder>(FSettings.ledgerPath, FClock);
        // A lambda, because the logger names its file only in BatchStarted; the recorder reads the
        // path when it needs it.
        FRecorder->logFile = [this] { return FLogger.LogPath(); };
        FRecorder->notify = [this](const QString& text) {
            FConsole.Line(FResult.name + QStringLiteral("：") +
                              QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                          true);
        };
    }
    FHost->Checks().Attach(&FLogger, FRecorder.get());
    FRows = std::make_unique<PathRows>(FSettings.paths);
    FEngine = std::make_unique<BatchEngine>(*FRows, *FHost, FClock);
    // Observers are added in this order: this object, then the recorder when there is one, then
    // the host.
    FEngine->AddObserver(this);
    if (FRecorder)
        FEngine->AddObserver(FRecorder.get());
    // A stop ends the checks too.
    FEngine->AddObserver(FHost.get());
    connect(FEngine.get(), &BatchEngine::stateChanged, this, &AccountRun::EngineStateChanged);
    // Finish's FFinished flag keeps this direct call and a later stateChanged from emitting
    // Finished twice.
    FEngine->RunBatch();
    // A batch that could not even begin ends the account too.
    if (!FEngine->Busy())
        EngineStateChanged(FEngine->State());
}

void AccountRun::Interrupt()
{
    // Set first, so EngineStateChanged does not report a logon check ended here as a refusal.
    FInterrupted = true;
    // Either member may still be null when Interrupt comes before Start.
    if (FHost)
        FHost->EndLogonCheck();
    if (FEngine)
        FEngine->RequestStop(StopReason::Interrupt);
}

bool AccountRun::Checked(const PreBatchResult& result)
{
    // An unreadable ledger refuses the account only under --plan, whose output is the ledger's
    // states; a real run goes on without the ran-before check.
    if (!result.ledgerError.isEmpty()) {
        const QString error =
            QString(result.ledgerError).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        if (FSettings.plan) {
            FResult.refusal = QStringLiteral("无法读取执行历史：") + error;
            FConsole.Line(FResult.name + QStringLiteral(" ") + FResult.refusal, true);
            return false;
        }
        FConsole.Line(
            FResult.name + QStringLiteral("：无法读取执行历史，执行前不检查脚本是否执行过：") + error, true);
    }
    // With --plan the states are printed and false stops the batch before any file.
    if (FSettings.plan) {
        PrintPlan(result);
        return false;
    }
    const bool rerun = FSettings.appliedFiles == CliOptions::AppliedFiles::Rerun;
    const bool skipApplied = FSettings.appliedFiles == CliOptions::AppliedFiles::Skip;
    QStringList ranBefore;
    QStringList mismatched;
    QList<int> skipped;
    qsizetype ranBeforeCount = 0;
    qsizetype mismatchCount = 0;
    for (qsizetype i = 0; i < result.files.size(); ++i) {
        const PreBatchFile& file = result.files.at(i);
        // Every path is one row, all of them ticked: the result's files are the rows in order.
        const bool isRow = i < FSettings.paths.size() && FSettings.paths.at(i) == file.path;
        if (file.RanBefore()) {
            ++ranBeforeCount;
            // Only Applied files that match their row are skipped, and a skipped file is not
            // checked for encoding. Example: with --skip-applied, paths A (Applied) and B
            // (Changed): A is skipped, B still goes into the refusal list.
            if (skipApplied && isRow && file.state.kind == LedgerStateKind::Applied) {
                skipped << int(i);
                continue;
            }
            // With --rerun files that ran before are counted but never listed, so they never
            // refuse the account.
            if (!rerun)
                ranBefore << FileLines(StateWord(file.state.kind), file);
        }
        if (file.mismatch) {
            // Mismatches are always counted, for the log note; they are listed only without
            // --allow-encoding-mismatch.
            ++mismatchCount;
            if (!FSettings.allowEncodingMismatch)
                mismatched << QStringLiteral("    %1 %2")
                                  .arg(ScriptEncoding::DisplayName(file.encoding.encoding),
                                       VisibleText(file.path));
        }
    }

    QStringList refusal;
    if (!ranBefore.isEmpty()) {
        refusal << QStringLiteral(
                       "以下脚本已在该账户上执行过或内容已修改（用 --skip-applied 跳过已执行的脚本，"
                       "或用 --rerun 全部执行）：")
                << ranBefore;
    }
    if (!mismatched.isEmpty()) {
        refusal << QStringLiteral(
                       "以下脚本的编码与客户端字符集 %1 不符（用 --allow-encoding-mismatch 仍然执行，"
                       "或用 --nls-lang 指定客户端的 NLS_LANG）：")
                       .arg(result.client.DisplayName())
                << mismatched;
    }
    // Either list refuses the whole account: no file runs, and refusal keeps both lists joined by
    // newlines.
    if (!refusal.isEmpty()) {
        FResult.refusal = refusal.join(QLatin1Char('\n'));
        FConsole.Line(FResult.name + QStringLiteral(" 执行前检查未通过，该账户不执行任何脚本：\n") +
                          FResult.refusal,
                      true);
        return false;
    }

    if (rerun && ranBeforeCount > 0)
        FHost->Checks().AddLogNote(
            QStringLiteral("执行前检查: 全部执行（--rerun，已执行过或内容已修改的文件 %1 个）")
                .arg(ranBeforeCount));
    if (FSettings.allowEncodingMismatch && mismatchCount > 0)
        FHost->Checks().AddLogNote(
            QStringLiteral("执行前检查: 编码不符的文件 %1 个仍然执行（--allow-encoding-mismatch）")
                .arg(mismatchCount));
    if (skipped.isEmpty())
        return true;
    QStringList lines{FResult.name + QStringLiteral(" 跳过已执行的脚本（--skip-applied）：")};
    for (const int i : std::as_const(skipped)) {
        const PreBatchFile& file = result.files.at(i);
        // Unticking the row leaves it out of the batch; indices in skipped all passed the isRow
        // test, so the FileResult at the same index is the same file.
        FRows->SetRowTicked(i, false);
        FileResult& skippedFile = FResult.files[i];
        skippedFile.state = FileResult::State::Skipped;
        skippedFile.skipReason = QStringLiteral("已执行，按 --skip-applied 跳过：") + file.state.Describe();
        lines << FileLines(QStringLiteral("跳过"), file);
    }
    FConsole.Note(lines.join(QLatin1Char('\n')));
    // False only when every file was skipped: three paths all Applied gives 3 < 3, so the batch
    // never starts.
    FHost->Checks().AddLogNote(
        QStringLiteral("执行前检查: 跳过已执行的文件 %1 个（--skip-applied）").arg(skipped.size()));
    // Nothing left: the batch never begins, and that is no failure.
    return skipped.size() < FResult.files.size();
}

void AccountRun::PrintPlan(const PreBatchResult& result)
{
    // Each file gets a "[k/n]" line with account, state word and path, then the ledger's
    // description and any encoding mismatch indented below it; file 2 of 5 starts with "[2/5]".
    QStringList lines{QStringLiteral("%1 的执行计划（不执行任何脚本）：").arg(FResult.name)};
    const int n = int(result.files.size());
    for (int i = 0; i < n; ++i) {
        const PreBatchFile& file = result.files.at(i);
        lines << QStringLiteral("[%1/%2] %3 %4 %5")
                     .arg(i + 1)
                     .arg(n)
                     .arg(FResult.name, StateWord(file.state.kind), VisibleText(file.path));
        const QString said = file.state.Describe();
        if (!said.isEmpty())
            lines << QStringLiteral("    ") + VisibleText(said);
        if (file.mismatch)
            lines << QStringLiteral("    编码不符：%1，客户端字符集为 %2")
                         .arg(ScriptEncoding::DisplayName(file.encoding.encoding),
                              result.client.DisplayName());
    }
    FConsole.Line(lines.join(QLatin1Char('\n')));
}

void AccountRun::EngineStateChanged(BatchState state)
{
    // Batch and SingleFile mean files are still running; any other state ends this account's part.
    if (state == BatchState::Batch || state == BatchState::SingleFile)
        return;
    FResult.logonChecked = FHost->LogonChecked();
    // FRefused is only set when the check was not ended, and FInterrupted also hides a refusal
    // after an interrupt.
    if (FHost->LogonRefused() && !FInterrupted) {
        FResult.logonRefused = true;
        FResult.logonMessage = FHost->LogonMessage();
        FConsole.Line(QStringLiteral("%1 登录失败，该账户不执行任何脚本：\n    %2")
                          .arg(FResult.name, Indented(FResult.logonMessage)),
                      true);
    }
    // ReportError's text means no further file of this account can run; it is kept as the
    // account's error.
    if (!FHost->FatalError().isEmpty()) {
        FResult.error = FHost->FatalError();
        FConsole.Line(QStringLiteral("%1 出错，其余脚本不再执行：%2").arg(FResult.name, FResult.error), true);
    }
    Finish();
}

void AccountRun::Finish()
{
    // Both Start's fallback call and a later state change may arrive here; only the first counts.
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
    // The log path exists only after the logger's BatchStarted; it is kept for the report and
    // printed when not empty.
    FResult.logPath = FLogger.LogPath();
    if (!FResult.logPath.isEmpty())
        FConsole.Note(FResult.name + QStringLiteral(" 运行日志：") + FResult.logPath);
}

void AccountRun::FileStarted(const BatchRow& row)
{
    FLogger.FileStarted(row);
    // Every path is one row, in the order of the result's files.
    FCurrent = row.index >= 0 && row.index < FResult.files.size() ? row.index : -1;
    // Each file starts a new stretch of the spool and its offset is stored; an out-of-range row
    // leaves FCurrent at -1, so its output is only logged and shown.
    FSpool.BeginFile();
    if (FCurrent >= 0)
        FResult.files[FCurrent].outputOffset = FSpool.FileOffset();
    FConsole.FileStarted(FResult.name, row.k, row.n, row.path);
}

void AccountRun::Output(const BatchRow& row, QByteArrayView bytes)
{
    // The log gets every byte first, then the console gets decoded text under --verbose, then the
    // spool.
    FLogger.Output(row, bytes);
    if (FDecoder) {
        QByteArray text;
        FDecoder->Decode(bytes, text);
        FConsole.FileOutput(FResult.name, text);
    }
    if (FCurrent < 0)
        return;
    FileResult& file = FResult.files[FCurrent];
    // outputTotal counts every byte; outputKept adds only what Append reports as kept, so it can
    // stay below outputTotal.
    file.outputTotal += bytes.size();
    file.outputKept += FSpool.Append(bytes);
}

void AccountRun::FileFinished(const FileRun& run)
{
    FLogger.FileFinished(run);
    if (FDecoder) {
        QByteArray text;
        // Finish hands out what the decoder still holds for this file before the next file starts.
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
    // Unlike FileStarted, which passes the engine's row.k and row.n, this counts over all paths,
    // so a skipped file keeps its place in the numbering.
    FConsole.FileFinished(FResult.name, FCurrent + 1, int(FResult.files.size()), file.path, run.Succeeded(),
                          run.durationMs, run.message);
}

void AccountRun::BatchFinished(const BatchSummary& summary)
{
    // Only the log hears the summary; the account's end is settled in EngineStateChanged.
    FLogger.BatchFinished(summary);
}
