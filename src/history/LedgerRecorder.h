#pragma once

#include "exec/BatchObserver.h"
#include "foundation/Clock.h"
#include "history/LedgerCheck.h"
#include "history/RunLedger.h"
#include "history/ScriptDigest.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <optional>

// Keeps every run of a file in the run ledger: listens to the batches (a single-file run is a
// batch of one) and adds one row per file that ran, with the account, the file's digests, its
// start, duration, result and exit code, and the run log's name. The digests are the ones the
// checks before the batch took (SetDigests); a file without one is read when it starts.
//
// A ledger that cannot be opened or written never fails a run: notify tells the operator once per
// batch, and the batch goes on. A file still running when the recorder goes is kept as stopped.
class LedgerRecorder : public IBatchObserver
{
public:
    // ledgerPath: history.db. clock: what the open waits by.
    explicit LedgerRecorder(QString ledgerPath, const Clock& clock = Clock::System());
    ~LedgerRecorder() override;
    LedgerRecorder(const LedgerRecorder&) = delete;
    LedgerRecorder& operator=(const LedgerRecorder&) = delete;

    // The run log of the batch in progress (its path; the ledger keeps its file name).
    std::function<QString()> logFile;
    // Tells the operator that the ledger could not be used.
    std::function<void(const QString& text)> notify;

    QString LedgerPath() const { return FPath; }

    // The digests of the next batch's files, by path, taken just before it; they stand for the
    // files' content when they run. Dropped when that batch ends.
    void SetDigests(QHash<QString, ScriptDigest> digests);

    // Keeps the outcome of a check of the whole batch; false when it could not be kept (notify
    // has said so).
    bool RecordCheck(LedgerCheck check);

    void BatchStarted(const ScriptAccount& account, int fileCount) override;
    void FileStarted(const BatchRow& row) override;
    void FileFinished(const FileRun& run) override;
    void BatchFinished(const BatchSummary& summary) override;

private:
    struct Running
    {
        BatchRow row;
        ScriptAccount account;
        QDateTime started;
        qint64 startMs = 0;
        ScriptDigest digest;
    };

    bool Ready();
    void Record(const LedgerEntry& entry);
    void Tell();
    QString LogName() const;

    QString FPath;
    const Clock& FClock;
    RunLedger FLedger;
    QHash<QString, ScriptDigest> FDigests;
    ScriptAccount FAccount;
    std::optional<Running> FRunning;
    // The operator was told of a failure in this batch already.
    bool FTold = false;
};
