#pragma once

#include "cli/AccountResult.h"
#include "cli/CliOptions.h"
#include "cli/OutputSpool.h"
#include "exec/BatchLogger.h"
#include "exec/BatchObserver.h"
#include "exec/BatchState.h"
#include "exec/ScriptAccount.h"
#include "foundation/Clock.h"
#include "platform/StreamDecoder.h"

#include <QObject>
#include <QStringList>
#include <memory>

class BatchEngine;
class CliBatchHost;
class ConsoleReport;
class LedgerRecorder;
class PathRows;
struct PreBatchResult;

// One account's part of a run: the logon check the login dialog makes, the checks before the
// batch (files that ran before on the account, encodings against the client's character set),
// then the batch through the engine, every file reported to the console, the run log and the run
// ledger, the invalid objects compared after it, and the result kept for the report. With --plan
// it stops after the checks and prints each file's state. Everything happens on the event loop's thread;
// Start returns at once and Finished says when the account is done.
class AccountRun : public QObject, public IBatchObserver
{
    Q_OBJECT
public:
    struct Settings
    {
        ScriptAccount account;
        QStringList paths;
        // Where wrappers go (its Temp folder), with its trailing '/'.
        QString wrapperFolder;
        bool ignoreErrors = false;
        QString logsFolder;
        // The data folder the run log's head names.
        QString dataFolder;
        QStringList folders;
        // Each file's output goes to the console too (--verbose).
        bool showOutput = false;
        // The run ledger (history.db): every run is recorded there and the states come from it.
        QString ledgerPath;
        // Only the logon check and each file's state; nothing runs.
        bool plan = false;
        CliOptions::AppliedFiles appliedFiles = CliOptions::AppliedFiles::Refuse;
        bool allowEncodingMismatch = false;
        CliOptions::InvalidObjects invalidObjects = CliOptions::InvalidObjects::Fail;
    };

    AccountRun(const Settings& settings, ConsoleReport& console, const Clock& clock = Clock::System());
    ~AccountRun() override;

    const AccountResult& Result() const { return FResult; }
    // Set before the run starts: the slot it runs in decides where its wrappers go.
    void SetWrapperFolder(const QString& folder) { FSettings.wrapperFolder = folder; }
    OutputSpool& Spool() { return FSpool; }
    // An account the run never reached because it was interrupted.
    void MarkInterrupted() { FResult.interrupted = true; }

    // The logon check and the batch; returns at once.
    void Start();
    // Ends the logon check or the running client: this account's batch ends at once.
    void Interrupt();

    void BatchStarted(const ScriptAccount& account, int fileCount) override;
    void FileStarted(const BatchRow& row) override;
    void Output(const BatchRow& row, QByteArrayView bytes) override;
    void FileFinished(const FileRun& run) override;
    void BatchFinished(const BatchSummary& summary) override;

signals:
    void Finished();

private:
    void EngineStateChanged(BatchState state);
    // What the checks before the batch found: refuses the account, skips files or lets it go.
    bool Checked(const PreBatchResult& result);
    void PrintPlan(const PreBatchResult& result);
    void Finish();

    Settings FSettings;
    ConsoleReport& FConsole;
    const Clock& FClock;
    AccountResult FResult;
    OutputSpool FSpool;
    // Hears every event through this object, so the log can say why an account stopped.
    BatchLogger FLogger;
    std::unique_ptr<LedgerRecorder> FRecorder;
    std::unique_ptr<CliBatchHost> FHost;
    std::unique_ptr<PathRows> FRows;
    std::unique_ptr<BatchEngine> FEngine;
    // The client's output for the console; made when the output is shown.
    std::unique_ptr<StreamDecoder> FDecoder;
    qint64 FStartMs = 0;
    int FCurrent = -1;
    bool FInterrupted = false;
    bool FFinished = false;
};
