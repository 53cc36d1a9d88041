#include "exec/ConsoleProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStringList>
#include <QWinEventNotifier>
#include <algorithm>
#include <atomic>
#include <utility>
#include <windows.h>

namespace {

// One read, one chunk of text: the composed error texts are made per read of this size.
constexpr DWORD kReadSize = 65536;
// While a client floods the pipe the event loop still gets a turn this often.
constexpr qint64 kReadTurnMs = 4;
// A larger pipe lets a fast writer go on while the reader handles what it read.
constexpr DWORD kPipeBytes = 1 << 20;
const QString kCrLf = QStringLiteral("\r\n");

void CloseAndClear(void*& handle)
{
    if (handle) {
        CloseHandle(handle);
        handle = nullptr;
    }
}

// The output pipe: this process reads its end with overlapped reads, which an anonymous pipe
// does not allow; the other end, inheritable, is the child's standard output and error. Only one
// end can ever be opened by name, and it is opened here at once.
bool MakeOutputPipe(HANDLE& readEnd, HANDLE& writeEnd)
{
    static std::atomic<unsigned> serial{0};
    const std::wstring name = QStringLiteral("\\\\.\\pipe\\tolmarsh-%1-%2")
                                  .arg(GetCurrentProcessId())
                                  .arg(serial.fetch_add(1))
                                  .toStdWString();
    readEnd = CreateNamedPipeW(name.c_str(),
                               PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
                               PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                               1, kPipeBytes, kPipeBytes, 0, nullptr);
    if (readEnd == INVALID_HANDLE_VALUE) {
        readEnd = nullptr;
        return false;
    }
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    writeEnd =
        CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (writeEnd == INVALID_HANDLE_VALUE) {
        writeEnd = nullptr;
        CloseHandle(readEnd);
        readEnd = nullptr;
        return false;
    }
    return true;
}

// All of input into the pipe at once, never waiting: the pipe was made to hold it.
bool WriteAll(HANDLE pipe, const QByteArray& input)
{
    DWORD mode = PIPE_READMODE_BYTE | PIPE_NOWAIT;
    SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr);
    qsizetype done = 0;
    while (done < input.size()) {
        DWORD written = 0;
        if (!WriteFile(pipe, input.constData() + done, DWORD(input.size() - done), &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_NO_DATA);
            return false;
        }
        done += written;
    }
    return true;
}

// A job that ends every process in it when its last handle closes, this process's death included.
HANDLE MakeJob()
{
    const HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        const DWORD code = GetLastError();
        CloseHandle(job);
        SetLastError(code);
        return nullptr;
    }
    return job;
}

} // namespace

// The read under way on the output pipe, with the event that tells of its end.
struct ConsoleProcess::PendingRead
{
    OVERLAPPED overlapped = {};
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool running = false;
    bool atEnd = false; // every writer is gone

    PendingRead() = default;
    PendingRead(const PendingRead&) = delete;
    PendingRead& operator=(const PendingRead&) = delete;
    ~PendingRead()
    {
        if (event)
            CloseHandle(event);
    }
};

std::unique_ptr<IClientProcess> ConsoleProcess::Start(ConsoleRun run, ClientEndDelays delays)
{
    std::unique_ptr<ConsoleProcess> process(new ConsoleProcess(std::move(run), delays));
    process->Launch();
    return process;
}

ConsoleProcess::ConsoleProcess(ConsoleRun run, ClientEndDelays delays)
    : FRun(std::move(run)), FDelays(delays), FScanner(FRun.arguments, SystemCodec::Current()),
      FBuffer(kReadSize, Qt::Uninitialized), FRead(std::make_unique<PendingRead>())
{
    FEndTimer.setSingleShot(true);
    connect(&FEndTimer, &QTimer::timeout, this, &ConsoleProcess::NextEndStep);
}

ConsoleProcess::~ConsoleProcess()
{
    delete FProcessNotifier;
    FProcessNotifier = nullptr;
    delete FReadNotifier;
    FReadNotifier = nullptr;
    if (FProcessHandle && !FFinished) {
        // Nobody reads its output any more: left running, it would block on a full pipe for ever.
        KillGroup();
        WaitForSingleObject(FProcessHandle, INFINITE);
    }
    // The system writes into the buffer until the read is known to be over.
    CancelRead();
    CloseAndClear(FOutPipe);
    CloseAndClear(FProcessHandle);
    // Whatever the client left behind goes with the job.
    FSlot.SetClientJob(nullptr);
    CloseAndClear(FJob);
}

void ConsoleProcess::Launch()
{
    HANDLE inRead = nullptr;
    HANDLE inWrite = nullptr;
    HANDLE outWrite = nullptr;
    const auto closeEnds = qScopeGuard([&] {
        for (HANDLE* handle : {&inRead, &inWrite, &outWrite})
            CloseAndClear(*handle);
    });
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr;
    if (!FRead->event || !CreatePipe(&inRead, &inWrite, &inherit, DWORD(FRun.input.size()) + 4096) ||
        !MakeOutputPipe(outRead, outWrite)) {
        FailLater(QStringLiteral("创建管道失败"));
        return;
    }
    FOutPipe = outRead;
    // The child gets the reading end of its input only.
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    if (!WriteAll(inWrite, FRun.input)) {
        FailLater(QStringLiteral("无法把登录信息交给命令：") + qt_error_string(int(GetLastError())));
        return;
    }
    // The child reads input, then end of input: a client that prompts again exits.
    CloseAndClear(inWrite);

    // No shell: the blank-separated argument text follows the program's quoted path, as typed,
    // empty items dropped. Nothing else is quoted on the client's command line.
    const QString program = QDir::toNativeSeparators(FRun.exePath);
    QString commandLine = QLatin1Char('"') + program + QLatin1Char('"');
    for (const QString& argument : FRun.arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        commandLine += QLatin1Char(' ') + argument;
    std::wstring application = program.toStdWString();
    std::wstring command = commandLine.toStdWString();

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    PROCESS_INFORMATION started = {};
    DWORD startError = 0;
    FJob = MakeJob();
    FSlot.SetClientJob(FJob);
    if (!FJob) {
        startError = GetLastError();
    } else if (program.isEmpty()) {
        startError = ERROR_FILE_NOT_FOUND;
    } else if (!CreateProcessW(application.c_str(), command.data(), nullptr, nullptr, TRUE,
                               // Hidden, and held until it is in the job, so that nothing it starts
                               // escapes the job.
                               CREATE_NO_WINDOW | CREATE_NEW_PROCESS_GROUP | CREATE_SUSPENDED, nullptr,
                               nullptr, &startup, &started)) {
        startError = GetLastError();
    } else if (!AssignProcessToJobObject(FJob, started.hProcess)) {
        startError = GetLastError();
        TerminateProcess(started.hProcess, 1);
        WaitForSingleObject(started.hProcess, INFINITE);
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    } else {
        ResumeThread(started.hThread);
        CloseHandle(started.hThread);
        FProcessHandle = started.hProcess;
        FProcessId = started.dwProcessId;
    }
    if (startError != 0) {
        FailLater(QStringLiteral("错误信息码：") + QString::number(startError) + kCrLf + FRun.exePath);
        return;
    }
    // closeEnds leaves the child the only holder of the other ends, so its end (and its
    // helpers') is the pipe's end.
    FProcessNotifier = new QWinEventNotifier(FProcessHandle, this);
    connect(FProcessNotifier, &QWinEventNotifier::activated, this, &ConsoleProcess::OnProcessFinished);
    FReadNotifier = new QWinEventNotifier(FRead->event, this);
    connect(FReadNotifier, &QWinEventNotifier::activated, this, &ConsoleProcess::OnReadable);
    if (!StartRead() && FReadError != 0)
        KillGroup();
}

bool ConsoleProcess::StartRead()
{
    if (FRead->running)
        return true;
    if (FRead->atEnd || FReadError != 0 || FEarlyStopped || !FOutPipe)
        return false;
    FRead->overlapped = {};
    FRead->overlapped.hEvent = FRead->event;
    if (!ReadFile(FOutPipe, FBuffer.data(), kReadSize, nullptr, &FRead->overlapped)) {
        const DWORD code = GetLastError();
        if (code == ERROR_BROKEN_PIPE) {
            FRead->atEnd = true;
            return false;
        }
        if (code != ERROR_IO_PENDING) {
            FReadError = int(code);
            return false;
        }
    }
    // Done at once or later: the event tells either way.
    FRead->running = true;
    if (FReadNotifier)
        FReadNotifier->setEnabled(true);
    return true;
}

qint64 ConsoleProcess::CompleteRead(bool wait)
{
    if (!FRead->running)
        return 0;
    DWORD got = 0;
    if (!GetOverlappedResult(FOutPipe, &FRead->overlapped, &got, wait ? TRUE : FALSE)) {
        const DWORD code = GetLastError();
        if (code == ERROR_IO_INCOMPLETE)
            return -1;
        FRead->running = false;
        if (code == ERROR_BROKEN_PIPE)
            FRead->atEnd = true;
        else if (code != ERROR_OPERATION_ABORTED)
            FReadError = int(code);
        return 0;
    }
    FRead->running = false;
    if (got > 0)
        Consume(got);
    return got;
}

void ConsoleProcess::OnReadable()
{
    if (FFinished)
        return;
    // Reads that end at once, for a short turn: a client writing fast is read at its pace, and
    // the event loop still gets a turn between turns.
    QElapsedTimer turn;
    turn.start();
    while (CompleteRead(false) >= 0 && StartRead()) {
        if (turn.elapsed() >= kReadTurnMs)
            return;
    }
    if (FRead->running)
        return;
    // At the end of the output, or stopped reading it: the event stays set and must not wake us.
    FReadNotifier->setEnabled(false);
    if (FReadError != 0) {
        // The output is lost from here on; the program goes, and the run fails with the reason.
        KillGroup();
    }
}

void ConsoleProcess::Drain()
{
    // What the pipe holds once the client has ended; a process the client left behind that goes
    // on writing is not waited for.
    qint64 left = 2 * qint64(kPipeBytes);
    while (left > 0 && StartRead()) {
        qint64 got = CompleteRead(false);
        if (got < 0) {
            DWORD waiting = 0;
            if (PeekNamedPipe(FOutPipe, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
                got = CompleteRead(true);
            } else {
                // Nothing more is there now. A read that got bytes meanwhile keeps them.
                CancelIoEx(FOutPipe, &FRead->overlapped);
                got = CompleteRead(true);
                if (got <= 0)
                    return;
            }
        }
        // An empty write reads as an empty read; it still counts, so the loop ends.
        left -= std::max<qint64>(got, 1);
    }
}

void ConsoleProcess::CancelRead()
{
    if (!FRead || !FRead->running)
        return;
    CancelIoEx(FOutPipe, &FRead->overlapped);
    DWORD got = 0;
    GetOverlappedResult(FOutPipe, &FRead->overlapped, &got, TRUE);
    FRead->running = false;
}

void ConsoleProcess::Consume(qint64 got)
{
    const QByteArrayView bytes(FBuffer.constData(), got);
    if (FRun.output)
        FRun.output(bytes);
    FScanner.Feed(bytes);
    if (FScanner.EarlyStop()) {
        FEarlyStopped = true;
        KillGroup();
    }
}

void ConsoleProcess::OnProcessFinished()
{
    if (FFinished)
        return;
    FProcessNotifier->setEnabled(false);
    ConsoleResult result;
    if (!FEarlyStopped && FReadError == 0)
        Drain();
    CancelRead();

    if (FReadError != 0) {
        result.message = QStringLiteral("运行失败，错误信息码：") + QString::number(FReadError);
    } else if (FEnding) {
        result.message = QStringLiteral("脚本已被中止：命令及其启动的进程已结束");
        result.ended = true;
        result.endStep = FEndStep;
    } else if (FEarlyStopped) {
        result.message = FScanner.Message();
    } else {
        DWORD code = 0;
        GetExitCodeProcess(FProcessHandle, &code);
        const int exitCode = int(code);
        result.exitCode = exitCode;
        result.message = FScanner.Message();
        result.code = exitCode == 0 && result.message.isEmpty() ? 0 : -1;
        if (exitCode != 0 && result.message.isEmpty())
            result.message = QStringLiteral("运行错误");
    }
    Finish(result);
}

void ConsoleProcess::KillGroup()
{
    // The client and everything it started, which the suspended start kept inside the job.
    if (FJob && FProcessHandle && !FFinished)
        TerminateJobObject(FJob, 1);
}

void ConsoleProcess::FailLater(const QString& message)
{
    // Never from inside Start: whoever started it has not got the handle yet.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            ConsoleResult result;
            result.message = message;
            Finish(result);
        },
        Qt::QueuedConnection);
}

void ConsoleProcess::Finish(ConsoleResult result)
{
    if (FFinished)
        return;
    FFinished = true;
    FEndTimer.stop();
    if (FReadNotifier)
        FReadNotifier->setEnabled(false);
    if (FProcessNotifier)
        FProcessNotifier->setEnabled(false);
    CancelRead();
    CloseAndClear(FOutPipe);
    // The last thing done here: whoever hears of the end may let go of this object.
    const auto finished = std::move(FRun.finished);
    const auto ended = std::move(FEnded);
    if (finished)
        finished(result);
    if (ended)
        ended();
}

void ConsoleProcess::End(std::function<void()> ended)
{
    if (FFinished) {
        if (ended)
            ended();
        return;
    }
    ChainEnded(FEnded, std::move(ended));
    if (FEnding)
        return;
    FEnding = true;
    // Without a child its failure to start is on its way.
    if (!FProcessHandle)
        return;
    // The client's own cancel first (its process group takes Ctrl+Break): it may still report
    // the call it was in and exit cleanly. A hidden client shares no console with a window
    // program, so the event may not reach it; the job ends it after the same wait.
    FEndStep = EndStep::Interrupt;
    GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, FProcessId);
    FEndTimer.start(FDelays.interruptMs);
}

void ConsoleProcess::NextEndStep()
{
    if (FFinished || !FProcessHandle)
        return;
    // Windows has no terminate request a console program can take: the job ends everything.
    FEndStep = EndStep::Kill;
    KillGroup();
}
