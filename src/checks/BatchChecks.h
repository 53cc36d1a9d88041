#pragma once

#include "checks/InvalidObjectsProbe.h"
#include "checks/InvalidObjectsReport.h"
#include "checks/PreBatchCheck.h"
#include "exec/ScriptAccount.h"
#include "history/LedgerCheck.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class BatchLogger;
class LedgerRecorder;

// The checks around one batch on one account, for whichever host drives it (the window's,
// tolmarsh-run's). A host calls, from its PrepareBatch and FinishBatch:
//   Start    before the walk: every file's ledger state and encoding (PreBatchCheck) and, at the
//            same time, the account's invalid objects (InvalidObjectsProbe); checked hears the
//            files' result, on which the host asks, skips or refuses;
//   WhenReady once it decided to go: ready follows when the invalid objects before are known;
//   Finish   after the walk, however it ended: the invalid objects again, compared with before.
// What they find goes into the attached run log (each file's encoding, the client's character
// set, the invalid objects) and ledger (the digests for each run's record, the comparison) on the
// way. Everything answers from the event loop, once; Cancel, or the object going, ends whatever
// runs, and nothing more is heard of it.
class BatchChecks : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        // The run ledger (history.db); empty: the states are not looked up.
        QString ledgerPath;
        bool encodings = true;
        bool invalidObjects = true;
        int probeTimeoutMs = InvalidObjectsProbe::kDefaultTimeoutMs;
    };

    explicit BatchChecks(QObject* parent = nullptr);
    ~BatchChecks() override;

    void SetSettings(const Settings& settings) { FSettings = settings; }
    const Settings& GetSettings() const { return FSettings; }
    // Where the findings are written; not owned, either may be null. Both must outlive the
    // batches this object checks.
    void Attach(BatchLogger* logger, LedgerRecorder* recorder);

    // Starts the checks before a batch of paths on account, replacing any that run.
    void Start(const ScriptAccount& account, const QStringList& paths,
               std::function<void(const PreBatchResult& result)> checked);
    // A line for the run log's head about what was decided on the files' result ("label: value").
    void AddLogNote(const QString& line);
    // ready() once the account's invalid objects before the batch are known or not looked for.
    void WhenReady(std::function<void()> ready);
    // After the walk: when filesRun is above 0 and the invalid objects were looked for before,
    // looks again and compares; the report goes to the log and the ledger, then to done. Without
    // a comparison done gets a report that is not checked and has no failure.
    void Finish(int filesRun, std::function<void(const InvalidObjectsReport& report)> done);
    // Ends what runs; no callback follows.
    void Cancel();

    bool IsRunning() const;
    // The files' result of the current or last batch.
    const PreBatchResult& Result() const { return FResult; }

    // The report as the ledger keeps it.
    static LedgerCheck LedgerRecord(const InvalidObjectsReport& report, const QString& account);
    // The run log's block after the walk: its title.
    static QString LogSectionTitle() { return QStringLiteral("失效对象检查"); }

private:
    // Runs fn from the event loop, unless this batch's checks are cancelled meanwhile.
    void Later(std::function<void()> fn);
    void StartProbe();
    void ProbeFinished(const InvalidObjectsSnapshot& snapshot);
    void Deliver(const InvalidObjectsReport& report);

    enum class Phase
    {
        Idle,
        Before,
        After,
    };

    Settings FSettings;
    BatchLogger* FLogger = nullptr;
    LedgerRecorder* FRecorder = nullptr;
    PreBatchCheck FCheck;
    // One per look, so that one cancelled never holds up the next.
    std::unique_ptr<InvalidObjectsProbe> FProbe;
    ScriptAccount FAccount;
    PreBatchResult FResult;
    Phase FPhase = Phase::Idle;
    std::optional<InvalidObjectsSnapshot> FBefore;
    std::function<void()> FReady;
    std::function<void(const InvalidObjectsReport&)> FDone;
    // Counts batches and cancels: an answer queued for an earlier one is dropped.
    quint64 FGeneration = 0;
};
