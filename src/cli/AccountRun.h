#pragma once

#include "cli/AccountResult.h"
#include "cli/OutputSpool.h"
#include "exec/BatchLogger.h"
#include "exec/BatchObserver.h"
#include "exec/ScriptAccount.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <atomic>

class ConsoleReport;
class QThread;

// One account's part of a run, on a thread of its own: the logon check the login dialog makes,
// then the batch through the engine, every file reported to the console, the run log and the
// result kept for the report. The object lives on its worker thread while it runs and comes back
// to the thread that made it before Finished, so that thread reads the result once the worker
// has ended.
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
        QString clientProgram;
        bool ignoreErrors = false;
        QString logsFolder;
        QStringList folders;
    };

    AccountRun(const Settings& settings, ConsoleReport& console, const std::atomic<bool>& interrupted);

    const AccountResult& Result() const { return m_result; }
    // Set before the run starts: the slot it runs in decides where its wrappers go.
    void SetWrapperFolder(const QString& folder) { m_settings.wrapperFolder = folder; }
    OutputSpool& Spool() { return m_spool; }
    // An account the run never reached because it was interrupted.
    void MarkInterrupted() { m_result.interrupted = true; }

    // The logon check and the batch; emits Finished at the end. Runs on the worker thread.
    void Run();
    void BatchStarted(const ScriptAccount& account, int fileCount) override;
    void FileStarted(int k, int n, const QString& path) override;
    void Output(QByteArrayView bytes) override;
    void FileFinished(bool ok, int exitCode, qint64 durationMs, const QString& composedText) override;
    void BatchFinished(const BatchSummary& summary) override;

signals:
    void Finished();

private:
    void RunBatch();

    Settings m_settings;
    ConsoleReport& m_console;
    const std::atomic<bool>& m_interrupted;
    QThread* const m_owner;
    AccountResult m_result;
    OutputSpool m_spool;
    // Hears every event through this object, so the log can say why an account stopped.
    BatchLogger m_logger;
    int m_current = -1;
};
