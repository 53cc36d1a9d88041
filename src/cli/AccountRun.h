#pragma once

#include "cli/AccountResult.h"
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
class PathRows;

// One account's part of a run: the logon check the login dialog makes, then the batch through
// the engine, every file reported to the console, the run log and the result kept for the
// report. Everything happens on the event loop's thread; Start returns at once and Finished
// says when the account is done.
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
    void Finish();

    Settings FSettings;
    ConsoleReport& FConsole;
    const Clock& FClock;
    AccountResult FResult;
    OutputSpool FSpool;
    // Hears every event through this object, so the log can say why an account stopped.
    BatchLogger FLogger;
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
