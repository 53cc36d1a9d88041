#pragma once

#include "exec/OutputScanner.h"
#include "foundation/ClientProcess.h"
#include "foundation/ConsoleRun.h"
#include "platform/SessionSlot.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <memory>
#include <vector>

#ifdef Q_OS_WIN
class QWinEventNotifier;
#else
#include <QProcess>

class QSocketNotifier;
#endif

// How long ConsoleProcess::End gives each step before it takes the next.
struct ClientEndDelays
{
    int interruptMs = 5000; // from SIGINT to SIGTERM
    int terminateMs = 2000; // from SIGTERM to SIGKILL
};

// Runs one console program to its end without holding up the event loop, and decides success
// from its exit code and the Oracle error markers in its output (OutputScanner).
//
// The program runs in a session and process group of its own, without a controlling terminal,
// reads run.input and then end of input, writes standard output and error into one pipe, and is
// killed when this process dies. Its output is read as it comes (a socket notifier on the pipe)
// into one 64 KiB buffer, so memory stays flat however much it prints; its end comes from
// QProcess. On Windows the program runs hidden (no console window), in a job object that kills
// it and all it started when the job is closed, also when this process dies; its output pipe is
// read with overlapped reads and its end comes from its process handle. run.finished hears of the
// outcome once, always from the event loop:
//   - 0 and an empty message: exit code 0, no marker;
//   - "运行错误": another exit code, no marker;
//   - the composed text: a marker, whatever the exit code; once that text is over 2,048
//     characters and the output showed "SP2-", the program is ended at once (early stop);
//   - "错误信息码：" + errno (GetLastError on Windows) + CR LF + program: it could not be started;
//   - "创建管道失败", "运行失败，错误信息码：" + the code: no pipe, or its read failed;
//   - "脚本已被中止：命令及其启动的进程已结束": it was ended through End.
//
// End ends it gently, on timers: SIGINT to the program (the client cancels its call, stops its
// scripts and exits at the end of its input), then SIGTERM to its whole process group, then
// SIGKILL to the group. Whatever of the group is left when the program is gone is killed. On
// Windows the first step is Ctrl+Break to the program's process group and the last the job's end,
// after the first delay. The result's endStep says which step it took.
class ConsoleProcess final : public QObject, public IClientProcess
{
    Q_OBJECT
public:
    // delays: the program's own are the defaults; tests shorten them.
    static std::unique_ptr<IClientProcess> Start(ConsoleRun run, ClientEndDelays delays = {});

    // A program still running is killed with its group and collected; run.finished is not called.
    ~ConsoleProcess() override;

    void End(std::function<void()> ended = {}) override;

private:
    ConsoleProcess(ConsoleRun run, ClientEndDelays delays);

    void Launch();
    void OnReadable();
    void OnProcessFinished();
    void Consume(qint64 got);
    void KillGroup();
    // The next step of End, when the one before has not ended the program in its time.
    void NextEndStep();
    void FailLater(const QString& message);
    void Finish(ConsoleResult result);

    ConsoleRun FRun;
    ClientEndDelays FDelays;
    OutputScanner FScanner;
    QByteArray FBuffer;
    int FReadError = 0;
    bool FEnding = false;
    EndStep FEndStep = EndStep::None;
    QTimer FEndTimer;
    bool FEarlyStopped = false;
    bool FFinished = false;
    std::function<void()> FEnded;

#ifdef Q_OS_WIN
    struct PendingRead;
    // Starts the next read of the output pipe; false when the pipe is at its end or failed.
    bool StartRead();
    // Takes the outcome of the read under way (waiting for it with wait): the bytes it got, 0 at
    // the end of the output, after a failure or with no read under way, -1 while it runs.
    qint64 CompleteRead(bool wait);
    // Reads what the pipe holds once the client has ended.
    void Drain();
    void CancelRead();

    // A fatal console event ends the job before it removes the wrapper the client reads.
    SessionSlot FSlot;
    void* FProcessHandle = nullptr;
    unsigned long FProcessId = 0;
    void* FJob = nullptr;
    void* FOutPipe = nullptr;
    std::unique_ptr<PendingRead> FRead;
    QWinEventNotifier* FProcessNotifier = nullptr;
    QWinEventNotifier* FReadNotifier = nullptr;
#else
    // Reads what the pipe holds now, for at most budgetMs (negative: what it held when the client
    // ended); false when reading failed.
    bool ReadAvailable(qint64 budgetMs);

    SessionSlot FSlot;
    QProcess FProcess;
    QSocketNotifier* FNotifier = nullptr;
    // The argument strings the child executes; they must outlive the start.
    QByteArrayList FArgvBytes;
    std::vector<char*> FArgv;
    int FOutFd = -1;
    int FReportFd = -1;
    pid_t FGroup = 0;
#endif
};
