#pragma once

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <vector>

class AccountRun;
class ConsoleReport;
class QEventLoop;
class QThread;
struct CliOptions;

// tolmarsh-run from its arguments to its exit status: reads the command line, loads the folders
// as the path field does, finds the client and the accounts, runs each account's batch on a
// thread of its own (up to --parallel at once), then prints the summary and writes the report.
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

    // arguments without the program name.
    int Exec(const QStringList& arguments);

private:
    struct Slot
    {
        QThread* thread = nullptr;
    };

    void InstallSeams();
    void StartNext(int slot);
    void OnFinished(int slot);
    void OnInterrupted(int signal);
    void Problem(const QString& text);

    std::unique_ptr<ConsoleReport> m_console;
    std::vector<std::unique_ptr<AccountRun>> m_runs;
    std::vector<QString> m_slotFolders;
    std::vector<Slot> m_slots;
    int m_next = 0;
    int m_running = 0;
    std::atomic<bool> m_interrupted{false};
    QEventLoop* m_loop = nullptr;
};
