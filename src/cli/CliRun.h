#pragma once

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class AccountRun;
class ConsoleReport;
struct CliOptions;

// tolmarsh-run from its arguments to its exit status: reads the command line, loads the folders
// as the path field does, finds the client and the accounts, runs each account's batch through
// an engine of its own (up to --parallel engines at once, all on the one event loop), then
// prints the summary and writes the report.
class CliRun : public QObject
{
    Q_OBJECT
public:
    enum Status
    {
        AllSucceeded = 0,
        SomeFailed = 1,
        BadInput = 2,
    };

    CliRun();
    ~CliRun() override;

    // arguments without the program name. Runs the application's event loop while the accounts
    // run, so it is called from main, outside any loop.
    int Exec(const QStringList& arguments);

private:
    void InstallSeams();
    void StartNext(int slot);
    void OnFinished(int slot);
    void OnInterrupted(int signal);
    // 128 plus the signal that interrupted the run.
    static int InterruptedStatus();
    void Problem(const QString& text);

    std::unique_ptr<ConsoleReport> m_console;
    std::vector<std::unique_ptr<AccountRun>> m_runs;
    std::vector<QString> m_slotFolders;
    // The run each slot runs now; null when the slot is free.
    std::vector<AccountRun*> m_slots;
    int m_next = 0;
    int m_running = 0;
    bool m_interrupted = false;
};
