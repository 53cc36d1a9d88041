#include "exec/ConsoleRunner.h"

#include "exec/BusyCursor.h"
#include "exec/ErrorComposer.h"
#include "exec/MarkerWatch.h"
#include "platform/ChildSession.h"
#include "platform/SystemCodec.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kPollMs = 100;
constexpr qint64 kReadSize = 65536;
constexpr qsizetype kEarlyStopLength = 2048;
// While a child floods the pipe, the window still gets a turn this often.
constexpr qint64 kDrainTurnMs = 10;
const QString kCrLf = QStringLiteral("\r\n");

// One run per thread: the window runs on its own thread, a headless runner may use several.
thread_local bool g_running = false;

class RunningFlag
{
public:
    RunningFlag()
    {
        g_running = true;
        ChildSession::BeginRun();
    }
    ~RunningFlag()
    {
        ChildSession::EndRun();
        g_running = false;
    }
    RunningFlag(const RunningFlag&) = delete;
    RunningFlag& operator=(const RunningFlag&) = delete;
};

double DaysSince(const QDateTime& start)
{
    return double(start.msecsTo(QDateTime::currentDateTime())) / 86400000.0;
}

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

// Whether the child has ended, without collecting it (Qt does that).
bool ChildHasEnded(const QProcess& process)
{
    const qint64 pid = process.processId();
    if (pid <= 0)
        return true;
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD; // already collected
    return info.si_pid == pid;
}

// Ends a child that nobody will read any more, with everything it started: left running, a
// client blocked on a full pipe would hang for ever. Waiting for it reaps it.
void EndChild(QProcess& process)
{
    ChildSession::KillClientGroup();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    ChildSession::SetClientGroup(0);
}

// All of input into the pipe at once; a pipe holds far more than a logon line.
bool WriteAll(int fd, const QByteArray& input)
{
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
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

bool ConsoleProcessRunning()
{
    return g_running;
}

void EndRunningClient()
{
    // A client not started yet is killed as soon as it is.
    ChildSession::EndAllRuns();
}

void WaitWithEvents(int ms)
{
    WaitWithEvents(ms, {});
}

void WaitWithEvents(int ms, const std::function<bool()>& done)
{
    const bool endless = ms < 0;
    if (!QCoreApplication::instance()) {
        while (!(done && done()) && (endless || ms-- > 0))
            QThread::msleep(1);
        return;
    }
    // A timer wakes the wait at the deadline; any event before it is handled at once.
    const QDeadlineTimer deadline =
        endless ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(ms, Qt::PreciseTimer);
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    while (!deadline.hasExpired() && !(done && done())) {
        if (!endless && !wake.isActive())
            wake.start(int(std::max<qint64>(1, deadline.remainingTime())));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

int RunConsoleProcess(const QString& exePath, const QString& arguments, QString& message,
                      const std::function<void(double days)>& progress)
{
    return RunConsoleProcess(exePath, arguments, QByteArray(), message, progress);
}

int RunConsoleProcess(const QString& exePath, const QString& arguments, const QByteArray& input,
                      QString& message, const std::function<void(double days)>& progress)
{
    ConsoleRun run;
    run.exePath = exePath;
    run.arguments = arguments;
    run.input = input;
    run.progress = progress;
    const int result = RunConsoleProcess(run);
    message = run.message;
    return result;
}

int RunConsoleProcess(ConsoleRun& run)
{
    const QString& exePath = run.exePath;
    const QString& arguments = run.arguments;
    const QByteArray& input = run.input;
    QString& message = run.message;
    const auto& progress = run.progress;
    run.exitCode = -1;
    message.clear();
    if (g_running) {
        message = QStringLiteral("已有命令正在运行，请等待它结束后再试");
        return -1;
    }
    const RunningFlag running;
    const BusyCursorScope busy;
    const QDateTime start = QDateTime::currentDateTime();
    if (progress)
        progress(DaysSince(start));

    // The child's standard streams are pipes of our own rather than QProcess's: QProcess would
    // read a fast writer's output into memory without bound while the event loop turns.
    ChildSession::Pipe in;
    ChildSession::Pipe out;
    const auto closePipes = qScopeGuard([&] {
        ChildSession::Close(in.readEnd);
        ChildSession::Close(in.writeEnd);
        ChildSession::Close(out.readEnd);
        ChildSession::Close(out.writeEnd);
    });
    int pipeError = 0;
    if (!ChildSession::MakePipe(in, pipeError) || !ChildSession::MakePipe(out, pipeError)) {
        message = QStringLiteral("创建管道失败");
        return -1;
    }
    if (!WriteAll(in.writeEnd, input)) {
        message = QStringLiteral("无法把登录信息交给命令：") + qt_error_string(errno);
        return -1;
    }
    // The child reads input, then end of input: a client that prompts again exits.
    ChildSession::Close(in.writeEnd);
    ::fcntl(out.readEnd, F_SETFL, ::fcntl(out.readEnd, F_GETFL) | O_NONBLOCK);

    // No shell and no command line here: the blank-separated argument text becomes the argument
    // list, empty items dropped. Nothing is quoted on the client's command line, so nothing
    // needs unquoting. The child executes the program itself (see ChildSetUp), from strings
    // made here, before the fork.
    const QStringList argumentList = arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Converted as file names are: the wrapper's path ("@<path>") must reach the client as the
    // bytes of its name on disk. The logon beside it gets the same conversion, which keeps ASCII
    // as it is.
    QByteArrayList argvBytes{QFile::encodeName(exePath)};
    for (const QString& a : argumentList)
        argvBytes << QFile::encodeName(a);
    std::vector<char*> argv;
    for (QByteArray& a : argvBytes)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    ChildSession::Pipe execReport;
    if (!ChildSession::MakePipe(execReport, pipeError)) {
        message = QStringLiteral("创建管道失败");
        return -1;
    }
    const auto closeReport = qScopeGuard([&] {
        ChildSession::Close(execReport.readEnd);
        ChildSession::Close(execReport.writeEnd);
    });

    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    process.setChildProcessModifier(
        ChildSession::ChildSetUp(in.readEnd, out.writeEnd, execReport.writeEnd, argv.front(), argv.data()));
    process.setProgram(exePath);
    process.setArguments(argumentList);

    int startError = StartErrno(exePath);
    if (startError == 0) {
        // What came before (the wrapper, its lock) and the start are two stretches, not one.
        QCoreApplication::processEvents();
        process.start(QIODevice::ReadOnly);
        ChildSession::SetClientGroup(pid_t(process.processId()));
        if (ChildSession::EndRequested())
            ChildSession::KillClientGroup();
        ChildSession::Close(execReport.writeEnd);
        if (process.state() == QProcess::NotRunning) {
            // No child at all (no pipe, no fork); Qt words the reason.
            const QString text = process.errorString();
            if (text.contains(QLatin1String("pipe"), Qt::CaseInsensitive)) {
                message = QStringLiteral("创建管道失败");
                return -1;
            }
            startError = ErrnoFromText(text);
        } else {
            // Not waitForStarted: a busy machine may keep the child from its exec for many
            // milliseconds, and the window answers meanwhile. The report's other writer goes
            // with the child's exec or exit, so the pipe turns readable either way.
            if (QCoreApplication::instance()) {
                bool reported = false;
                QSocketNotifier reportReady(execReport.readEnd, QSocketNotifier::Read);
                QObject::connect(&reportReady, &QSocketNotifier::activated, [&] {
                    reported = true;
                    reportReady.setEnabled(false);
                });
                WaitWithEvents(-1, [&] { return reported; });
            }
            int execError = 0;
            ssize_t got = 0;
            do
                got = ::read(execReport.readEnd, &execError, sizeof execError);
            while (got < 0 && errno == EINTR);
            if (got == ssize_t(sizeof execError)) {
                process.waitForFinished(-1);
                ChildSession::SetClientGroup(0);
                startError = execError;
            }
        }
    }
    if (startError != 0) {
        message = QStringLiteral("错误信息码：") + QString::number(startError) + kCrLf + exePath;
        return -1;
    }
    // Only the child holds these now, so its end is the pipe's end.
    ChildSession::Close(in.readEnd);
    ChildSession::Close(out.writeEnd);

    const SystemCodec codec = SystemCodec::Current();
    QByteArray buffer(kReadSize, Qt::Uninitialized);
    bool ended = false;
    int exitCode = 0;
    // Instead of the whole output, the markers: a marker cut between two reads counts too.
    MarkerWatch markers(arguments);
    QElapsedTimer sinceTurn;

    while (true) {
        WaitWithEvents(kPollMs);
        sinceTurn.start();
        if (progress)
            progress(DaysSince(start));

        // The exit code is read before the pipe is drained, so the cycle that sees the end still
        // reads everything written before it.
        if (process.state() != QProcess::NotRunning && ChildHasEnded(process))
            process.waitForFinished(-1);
        if (process.state() == QProcess::NotRunning) {
            // Collected: its pid may be given to another process from now on.
            ChildSession::SetClientGroup(0);
            ended = true;
            // A child killed by a signal counts as failed, like the shell counts it.
            exitCode =
                process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
            run.exitCode = exitCode;
        }

        // Everything the pipe holds now, one chunk per read; stops at an empty pipe rather than
        // at end of output, which a process the client left behind may hold off.
        while (true) {
            const ssize_t got = ::read(out.readEnd, buffer.data(), size_t(kReadSize));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno != EAGAIN) {
                const int readError = errno;
                EndChild(process);
                message = QStringLiteral("运行失败，错误信息码：") + QString::number(readError);
                return -1;
            }
            if (got <= 0)
                break;
            if (run.output)
                run.output(QByteArrayView(buffer.constData(), got));
            markers.Add(ChunkText(QByteArrayView(buffer.constData(), got), codec));
            message = markers.Message();
            if (sinceTurn.elapsed() >= kDrainTurnMs) {
                QCoreApplication::processEvents();
                sinceTurn.start();
            }
        }

        if (ended)
            break;
        if (message.size() > kEarlyStopLength && markers.SawSp2()) {
            EndChild(process);
            return -1;
        }
    }

    if (ChildSession::EndRequested()) {
        message = QStringLiteral("脚本已被中止：命令及其启动的进程已结束");
        return -1;
    }
    const int result = exitCode == 0 && message.isEmpty() ? 0 : -1;
    if (exitCode != 0 && message.isEmpty())
        message = QStringLiteral("运行错误");
    return result;
}
