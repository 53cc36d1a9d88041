/*
 * Implements the batch host on top of the process-wide login state. PrepareBatch sets up and
 * starts the checks. Checked then either goes ahead or asks the operator one question, and
 * Answered acts on the reply. Go waits for the checks and lets Prepared pass the verdict to the
 * engine through the stored callback. FinishBatch holds its callback the same way until the
 * closing check reports. FPrepared and FFinished are one-shot callbacks emptied by std::exchange,
 * so StopRequested can answer in their place without the engine hearing twice.
 */
#include "login/LoginBatchHost.h"

#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "login/LoginState.h"

#include <QSet>
#include <utility>

namespace {

// The skip button's caption as a log line: without its '&' key.
QString Plain(QString caption)
{
    // Only the literal "(&S)" is removed; any other '&' in the caption stays.
    return caption.remove(QStringLiteral("(&S)"));
}

} // namespace

LoginBatchHost::LoginBatchHost(IBatchRows& rows) : FRows(rows)
{
    // A default that callers may replace; Checked tests it for null, so clearing it silences
    // ledger problems without stopping the batch.
    ledgerProblem = [](const QString& text) { ::ShowMessage(text); };
}

LoginBatchHost::~LoginBatchHost() = default;

void LoginBatchHost::ShowMessage(const QString& text)
{
    ::ShowMessage(text);
}

ScriptAccount LoginBatchHost::CurrentAccount()
{
    // Read from the globals at each call, so a login between batches takes effect at the next one.
    return {CurrentUser, CurrentPassword, CurrentServer};
}

void LoginBatchHost::LogIn(std::function<void(bool loggedIn)> done)
{
    // The window is updated before done runs, and only on success with a handler set; done is
    // called either way.
    seams().runLoginDialog([this, done = std::move(done)](bool loggedIn) {
        if (loggedIn && accountChanged)
            accountChanged(WindowTexts::ForAccount(CurrentUser, CurrentServer));
        done(loggedIn);
    });
}

void LoginBatchHost::PrepareBatch(BatchState kind, const QList<BatchRow>& files,
                                  std::function<void(bool go)> done)
{
    // Answered exactly once, through Prepared; a second PrepareBatch before that replaces the
    // earlier callback without calling it.
    FPrepared = std::move(done);
    // Read for every batch, so that a change shows at the next one.
    FSwitches = CheckSwitches::OfEnvironment();
    BatchChecks::Settings settings = FChecks.GetSettings();
    // An empty path is passed when the ledger switch is off.
    settings.ledgerPath = FSwitches.ledger ? LedgerPath() : QString();
    settings.encodings = FSwitches.encodings;
    settings.invalidObjects = FSwitches.invalidObjects;
    FChecks.SetSettings(settings);
    QStringList paths;
    for (const BatchRow& file : files)
        paths << file.path;
    FChecks.Start(CurrentAccount(), paths,
                  [this, kind](const PreBatchResult& result) { Checked(kind, result); });
}

void LoginBatchHost::Checked(BatchState kind, const PreBatchResult& result)
{
    for (const QString& line : FSwitches.LogLines())
        FChecks.AddLogNote(line);
    // Only reported; the batch continues without the ledger check.
    if (!result.ledgerError.isEmpty() && ledgerProblem)
        ledgerProblem(QStringLiteral("无法读取执行历史，本次执行前不检查文件是否执行过：\r\n") +
                      result.ledgerError);
    // The per-row link runs the one file the operator pointed at; only a batch asks.
    if (kind != BatchState::Batch || !result.NeedsQuestion()) {
        Go();
        return;
    }
    // If the host is destroyed, the weak pointer no longer locks and the answer is dropped; if a
    // stop has already answered the engine, FPrepared is empty and the late answer is ignored.
    seams().askBeforeBatch(result.Question(),
                           [this, alive = std::weak_ptr<int>(FAlive), result](BatchQuestionChoice choice) {
                               if (alive.lock() && FPrepared)
                                   Answered(choice, result);
                           });
}

void LoginBatchHost::Answered(BatchQuestionChoice choice, const PreBatchResult& result)
{
    if (choice == BatchQuestionChoice::Cancel) {
        FChecks.Cancel();
        Prepared(false);
        return;
    }
    const BatchQuestion question = result.Question();
    if (choice == BatchQuestionChoice::RunAll) {
        // A file that both ran before and mismatches counts once: files that ran before, that
        // mismatch, that do both, and that do neither give 3.
        qsizetype asked = 0;
        for (const PreBatchFile& file : result.files)
            asked += file.RanBefore() || file.mismatch ? 1 : 0;
        FChecks.AddLogNote(
            QStringLiteral("执行前确认: 全部执行（已执行过或编码不符的文件 %1 个）").arg(asked));
        Go();
        return;
    }
    // Only rows that are visible and ticked are unticked or counted; hidden rows keep their tick.
    const QStringList skipped = result.SkippedPaths();
    const QSet<QString> skip(skipped.begin(), skipped.end());
    bool anyLeft = false;
    for (int row = 0; row < FRows.RowCount(); ++row) {
        if (!FRows.RowVisible(row) || !FRows.RowTicked(row))
            continue;
        if (skip.contains(FRows.RowPath(row)))
            FRows.SetRowTicked(row, false);
        else
            anyLeft = true;
    }
    // Cancel also makes sure no other answer follows.
    if (!anyLeft) {
        // Everything was skipped: the batch never begins.
        FChecks.Cancel();
        Prepared(false);
        return;
    }
    // The count is the number of skipped paths, not the number of rows unticked.
    FChecks.AddLogNote(QStringLiteral("执行前确认: %1（未执行 %2 个文件）")
                           .arg(Plain(question.skipCaption))
                           .arg(skipped.size()));
    Go();
}

void LoginBatchHost::Go()
{
    // The verdict waits until the checks say they are ready.
    FChecks.WhenReady([this] { Prepared(true); });
}

void LoginBatchHost::Prepared(bool go)
{
    // Cleared before the call, so a stop arriving during the callback finds nothing to answer
    // twice.
    if (FPrepared)
        std::exchange(FPrepared, nullptr)(go);
}

std::unique_ptr<IClientProcess> LoginBatchHost::StartScript(const ScriptRun& run,
                                                            std::function<void(const ScriptOutcome&)> done)
{
    return ScriptRunner::Run(AppData.Path(), run, std::move(done));
}

void LoginBatchHost::ShowError(const QString& text, std::function<void(ErrorChoice choice)> done)
{
    seams().showErrorDialog(text, std::move(done));
}

void LoginBatchHost::ReportError(const QString& text)
{
    ReportUnhandledError(text);
}

void LoginBatchHost::FinishBatch(const BatchSummary& summary, std::function<void()> done)
{
    // The window is closing: no client is started any more, for a look nobody would see.
    if (summary.end == BatchEnd::Stopped &&
        (summary.stopReason == StopReason::WindowClosing || summary.stopReason == StopReason::Interrupt)) {
        FChecks.Cancel();
        done();
        return;
    }
    FFinished = std::move(done);
    // The count is the files that ran: 5 succeeded and 2 failed give 7.
    FChecks.Finish(summary.succeeded + summary.failed, [this](const InvalidObjectsReport& report) {
        const QString text = report.WindowText();
        if (!text.isEmpty())
            ::ShowMessage(text);
        // Empty when StopRequested has already answered the engine.
        if (FFinished)
            std::exchange(FFinished, nullptr)();
    });
}

void LoginBatchHost::StopRequested(StopReason reason)
{
    // Before the first file, any stop ends the checks: nothing is to run.
    if (FPrepared) {
        FChecks.Cancel();
        Prepared(false);
        return;
    }
    // After the walk, only a stop that cannot wait for a client ends the look at the objects.
    if (FFinished && (reason == StopReason::WindowClosing || reason == StopReason::Interrupt)) {
        FChecks.Cancel();
        std::exchange(FFinished, nullptr)();
    }
}
