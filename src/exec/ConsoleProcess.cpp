#include "exec/ConsoleProcess.h"

#include "platform/ChildSession.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// One read, one chunk of text: the composed error texts are made per read of this size.
constexpr qint64 kReadSize = 65536;
// While a child floods the pipe the event loop still gets a turn this often.
constexpr qint64 kReadTurnMs = 4;
// A larger pipe lets a fast writer go on while the reader handles what it read; the reads stay
// 64 KiB. The system may refuse it (a limit on pipe memory), which changes nothing else.
constexpr int kPipeBytes = 1 << 20;
const QString kCrLf = QStringLiteral("\r\n");

// The errno a start would fail with, found before starting: QProcess reports only a text.
int StartErrno(const QString& exePath)
{
    const QByteArray path = QFile::encodeName(exePath);
    if (path.isEmpty())
        return ENOENT;
    if (::access(path.constData(), X_OK) != 0)
        return errno;
    if (QFileInfo(exePath).isDir())
        return EACCES; // what execve says for a folder
    return 0;
}

// The errno behind a QProcess error text ("execve: Exec format error"), read back from the
// system's own wording; EIO when the text names none.
int ErrnoFromText(const QString& text)
{
    for (int code = 1; code < 256; ++code) {
        const QString wording = qt_error_string(code);
        if (!wording.isEmpty() && !wording.startsWith(QLatin1String("Unknown error")) &&
            text.endsWith(wording))
            return code;
    }
    return EIO;
}

// All of input into the pipe at once; a pipe holds far more than a logon line.
bool WriteAll(int fd, const QByteArray& input)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype done = 0;
    while (done < input.size()) {
        const ssize_t w = ::write(fd, input.constData() + done, size_t(input.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

} // namespace

std::unique_ptr<IClientProcess> ConsoleProcess::Start(ConsoleRun run, ClientEndDelays delays)
{
    std::unique_ptr<ConsoleProcess> process(new ConsoleProcess(std::move(run), delays));
    process->Launch();
    return process;
}

ConsoleProcess::ConsoleProcess(ConsoleRun run, ClientEndDelays delays)
    : FRun(std::move(run)), FDelays(delays), FScanner(FRun.arguments, SystemCodec::Current()),
      FBuffer(kReadSize, Qt::Uninitialized)
{
    connect(&FProcess, &QProcess::finished, this, &ConsoleProcess::OnProcessFinished);
    FEndTimer.setSingleShot(true);
    connect(&FEndTimer, &QTimer::timeout, this, &ConsoleProcess::NextEndStep);
}

ConsoleProcess::~ConsoleProcess()
{
    disconnect(&FProcess, nullptr, this, nullptr);
    delete FNotifier;
    if (FProcess.state() != QProcess::NotRunning) {
        // Nobody reads its output any more: left running, it would block on a full pipe for ever.
        KillGroup();
        FProcess.waitForFinished(-1);
    }
    ChildSession::Close(FOutFd);
    ChildSession::Close(FReportFd);
}

void ConsoleProcess::Launch()
{
    // The child's standard streams are pipes of our own rather than QProcess's: QProcess would
    // read a fast writer's output into memory without bound.
    ChildSession::Pipe in;
    ChildSession::Pipe out;
    ChildSession::Pipe report;
    const auto closePipes = qScopeGuard([&] {
        for (int* fd :
             {&in.readEnd, &in.writeEnd, &out.readEnd, &out.writeEnd, &report.readEnd, &report.writeEnd})
            ChildSession::Close(*fd);
    });
    int pipeError = 0;
    if (!ChildSession::MakePipe(in, pipeError) || !ChildSession::MakePipe(out, pipeError) ||
        !ChildSession::MakePipe(report, pipeError)) {
        FailLater(QStringLiteral("创建管道失败"));
        return;
    }
    if (!WriteAll(in.writeEnd, FRun.input)) {
        FailLater(QStringLiteral("无法把登录信息交给命令：") + qt_error_string(errno));
        return;
    }
    // The child reads input, then end of input: a client that prompts again exits.
    ChildSession::Close(in.writeEnd);
    ::fcntl(out.readEnd, F_SETFL, ::fcntl(out.readEnd, F_GETFL) | O_NONBLOCK);
    ::fcntl(report.readEnd, F_SETFL, ::fcntl(report.readEnd, F_GETFL) | O_NONBLOCK);
    ::fcntl(out.readEnd, F_SETPIPE_SZ, kPipeBytes);

    // No shell and no command line here: the blank-separated argument text becomes the argument
    // list, empty items dropped. Nothing is quoted on the client's command line, so nothing
    // needs unquoting. The child executes the program itself (see ChildSetUp), from strings made
    // here, before the fork.
    const QStringList arguments = FRun.arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Converted as file names are: the wrapper's path ("@<path>") must reach the client as the
    // bytes of its name on disk. The logon beside it gets the same conversion, which keeps ASCII
    // as it is.
    FArgvBytes = {QFile::encodeName(FRun.exePath)};
    for (const QString& a : arguments)
        FArgvBytes << QFile::encodeName(a);
    for (QByteArray& a : FArgvBytes)
        FArgv.push_back(a.data());
    FArgv.push_back(nullptr);

    FProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    FProcess.setInputChannelMode(QProcess::ForwardedInputChannel);
    FProcess.setChildProcessModifier(
        ChildSession::ChildSetUp(in.readEnd, out.writeEnd, report.writeEnd, FArgv.front(), FArgv.data()));
    FProcess.setProgram(FRun.exePath);
    FProcess.setArguments(arguments);

    int startError = StartErrno(FRun.exePath);
    if (startError == 0) {
        // Recorded before a fatal signal may come in: the group it must end is known then.
        FGroup = FSlot.StartGroup([this] {
            FProcess.start(QIODevice::ReadOnly);
            return FProcess.state() == QProcess::NotRunning ? pid_t(0) : pid_t(FProcess.processId());
        });
        if (FGroup <= 0) {
            // No child at all (no pipe, no fork); Qt words the reason.
            const QString text = FProcess.errorString();
            if (text.contains(QLatin1String("pipe"), Qt::CaseInsensitive)) {
                FailLater(QStringLiteral("创建管道失败"));
                return;
            }
            startError = ErrnoFromText(text);
        }
    }
    if (startError != 0) {
        FailLater(QStringLiteral("错误信息码：") + QString::number(startError) + kCrLf + FRun.exePath);
        return;
    }
    // Only the child holds the other ends now, so its end (and its helpers') is the pipe's end.
    FOutFd = std::exchange(out.readEnd, -1);
    FReportFd = std::exchange(report.readEnd, -1);
    FNotifier = new QSocketNotifier(FOutFd, QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &ConsoleProcess::OnReadable);
}

void ConsoleProcess::OnReadable()
{
    if (!ReadAvailable(kReadTurnMs)) {
        // The output is lost from here on; the program goes, and the run fails with the reason.
        FReadError = errno;
        FNotifier->setEnabled(false);
        KillGroup();
    }
}

bool ConsoleProcess::ReadAvailable(qint64 budgetMs)
{
    QElapsedTimer turn;
    turn.start();
    // After the end, what the pipe held then; a process the client left behind and that goes on
    // writing is not waited for.
    qint64 left = budgetMs < 0 ? 2 * qint64(kPipeBytes) : -1;
    while (!FEarlyStopped && FOutFd >= 0 && left != 0) {
        const ssize_t got = ::read(FOutFd, FBuffer.data(), size_t(kReadSize));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno == EAGAIN;
        if (got == 0) {
            // Every writer is gone; the notifier would fire for ever.
            if (FNotifier)
                FNotifier->setEnabled(false);
            return true;
        }
        Consume(got);
        if (left > 0)
            left = std::max<qint64>(0, left - got);
        if (budgetMs >= 0 && turn.elapsed() >= budgetMs)
            return true;
    }
    return true;
}

void ConsoleProcess::Consume(qint64 got)
{
    const QByteArrayView bytes(FBuffer.constData(), got);
    if (FRun.output)
        FRun.output(bytes);
    FScanner.Feed(bytes);
    if (FScanner.EarlyStop()) {
        FEarlyStopped = true;
        if (FNotifier)
            FNotifier->setEnabled(false);
        KillGroup();
    }
}

void ConsoleProcess::OnProcessFinished()
{
    if (FFinished)
        return;
    FEndTimer.stop();
    // A client that took the interrupt and exited may leave processes of its own behind; ended
    // from outside, nothing of it is meant to go on.
    if (FEnding)
        ChildSession::KillLeftovers(FGroup);
    ConsoleResult result;
    // The child's own report of an exec that failed; end of input when it executed.
    int execError = 0;
    ssize_t got = 0;
    do
        got = FReportFd >= 0 ? ::read(FReportFd, &execError, sizeof execError) : 0;
    while (got < 0 && errno == EINTR);
    if (got == ssize_t(sizeof execError)) {
        result.message = QStringLiteral("错误信息码：") + QString::number(execError) + kCrLf + FRun.exePath;
        Finish(result);
        return;
    }
    // Everything written before the end; stops at an empty pipe rather than at end of output,
    // which a process the client left behind may hold off.
    if (!FEarlyStopped && FReadError == 0 && !ReadAvailable(-1))
        FReadError = errno;

    if (FReadError != 0) {
        result.message = QStringLiteral("运行失败，错误信息码：") + QString::number(FReadError);
    } else if (FEnding) {
        result.message = QStringLiteral("脚本已被中止：命令及其启动的进程已结束");
        result.ended = true;
        result.endStep = FEndStep;
    } else if (FEarlyStopped) {
        result.message = FScanner.Message();
    } else {
        // A child killed by a signal counts as failed, as the shell counts it.
        result.signalled = FProcess.exitStatus() != QProcess::NormalExit;
        const int exitCode = result.signalled ? 128 + FProcess.exitCode() : FProcess.exitCode();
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
    ChildSession::KillGroup(FGroup);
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
    if (FNotifier)
        FNotifier->setEnabled(false);
    ChildSession::Close(FOutFd);
    ChildSession::Close(FReportFd);
    // Collected: its pid may be given to another process from now on.
    FGroup = 0;
    FSlot.SetGroup(0);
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
    if (FGroup <= 0)
        return;
    // The client's own cancel first: it may still report the call it was in and exit cleanly.
    // To the client alone: what it runs below it is its own to stop.
    FEndStep = EndStep::Interrupt;
    ::kill(FGroup, SIGINT);
    FEndTimer.start(FDelays.interruptMs);
}

void ConsoleProcess::NextEndStep()
{
    if (FFinished || FGroup <= 0)
        return;
    if (FEndStep == EndStep::Interrupt) {
        FEndStep = EndStep::Terminate;
        ChildSession::SignalGroup(FGroup, SIGTERM);
        FEndTimer.start(FDelays.terminateMs);
        return;
    }
    FEndStep = EndStep::Kill;
    KillGroup();
}
