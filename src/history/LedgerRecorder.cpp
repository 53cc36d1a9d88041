/*
 * Turns the batch observer's events into run-ledger rows, one per file that finished. FileStarted
 * remembers the running file with its start times and digest; FileFinished writes the row, reusing
 * that digest when the path matches, and the destructor writes a stopped row for a file still
 * running. Record and RecordCheck open the ledger lazily through Ready. Any failure reaches notify
 * at most once per batch through Tell, because FTold is cleared only by BatchStarted.
 * BatchFinished drops the digests and the running file.
 */
#include "history/LedgerRecorder.h"

#include <QFileInfo>
#include <utility>

namespace {

// Any result other than succeeded or stopped becomes failed, including a value outside the enum.
LedgerResult ResultOf(RunResult result)
{
    switch (result) {
    case RunResult::Succeeded:
        return LedgerResult::Succeeded;
    case RunResult::Stopped:
        return LedgerResult::Stopped;
    case RunResult::Failed:
        break;
    }
    return LedgerResult::Failed;
}

} // namespace

LedgerRecorder::LedgerRecorder(QString ledgerPath, const Clock& clock)
    : FPath(std::move(ledgerPath)), FClock(clock), FLedger(clock)
{
}

LedgerRecorder::~LedgerRecorder()
{
    // The program ends while a file runs (the window closed on it): the run was cut short.
    if (!FRunning)
        return;
    LedgerEntry entry;
    entry.account = RunLedger::Account(FRunning->account.user, FRunning->account.server);
    entry.path = FRunning->row.path;
    entry.digest = FRunning->digest;
    entry.started = FRunning->started;
    // Measured on the steady clock, so a wall-clock change during the run does not skew the
    // duration.
    entry.durationMs = FClock.SteadyMs() - FRunning->startMs;
    entry.result = LedgerResult::Stopped;
    entry.logFile = LogName();
    FRunning.reset();
    FTold = true; // nobody is there to tell any more
    Record(entry);
}

void LedgerRecorder::SetDigests(QHash<QString, ScriptDigest> digests)
{
    FDigests = std::move(digests);
}

QString LedgerRecorder::LogName() const
{
    return logFile ? QFileInfo(logFile()).fileName() : QString();
}

bool LedgerRecorder::Ready()
{
    // An open ledger is reused. One never opened, or closed after a write failed, is opened again
    // on each attempt.
    if (FLedger.IsOpen() && FLedger.Path() == FPath)
        return true;
    if (FLedger.Open(FPath))
        return true;
    Tell();
    return false;
}

void LedgerRecorder::Tell()
{
    if (FTold)
        return;
    FTold = true;
    if (notify)
        notify(QStringLiteral("执行历史无法记录，本次执行的结果不会记入执行历史，脚本照常执行：\r\n") +
               FLedger.Error());
}

void LedgerRecorder::Record(const LedgerEntry& entry)
{
    if (!Ready())
        return;
    if (!FLedger.Record(entry)) {
        Tell();
        // A ledger that failed is opened afresh next time: the disk may have room again.
        FLedger.Close();
    }
}

bool LedgerRecorder::RecordCheck(LedgerCheck check)
{
    // A check without its own log name takes the current batch's run log name.
    if (check.logFile.isEmpty())
        check.logFile = LogName();
    if (!Ready())
        return false;
    if (FLedger.RecordCheck(check))
        return true;
    Tell();
    FLedger.Close();
    return false;
}

void LedgerRecorder::BatchStarted(const ScriptAccount& account, int fileCount)
{
    Q_UNUSED(fileCount);
    FAccount = account;
    // A new batch may notify again, even if the previous one already told of a failure.
    FTold = false;
}

void LedgerRecorder::FileStarted(const BatchRow& row)
{
    Running running;
    running.row = row;
    running.account = FAccount;
    running.started = FClock.Now();
    running.startMs = FClock.SteadyMs();
    const auto given = FDigests.constFind(row.path);
    // Read the file now only when SetDigests gave no digest for this path.
    running.digest = given != FDigests.cend() ? *given : ScriptDigest::OfFile(row.path);
    FRunning = running;
}

void LedgerRecorder::FileFinished(const FileRun& run)
{
    LedgerEntry entry;
    entry.account = RunLedger::Account(run.account.user, run.account.server);
    entry.path = run.row.path;
    // The digest taken at start is preferred, so an edit during the run does not change what is
    // recorded. It is used only when the finishing file is the one that started.
    if (FRunning && FRunning->row.path == run.row.path) {
        entry.digest = FRunning->digest;
    } else {
        const auto given = FDigests.constFind(run.row.path);
        entry.digest = given != FDigests.cend() ? *given : ScriptDigest::OfFile(run.row.path);
    }
    // Cleared so the destructor does not also write a stopped row for this file.
    FRunning.reset();
    entry.started = run.started;
    entry.durationMs = run.durationMs;
    entry.result = ResultOf(run.result);
    entry.exitCode = run.exitCode;
    entry.logFile = LogName();
    Record(entry);
}

void LedgerRecorder::BatchFinished(const BatchSummary& summary)
{
    Q_UNUSED(summary);
    // Cleared so this batch's digests never stand for a later batch's files, and no file is left
    // for the destructor to record.
    FRunning.reset();
    FDigests.clear();
}
