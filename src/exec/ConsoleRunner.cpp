#include "exec/ConsoleRunner.h"

#include "exec/BusyCursor.h"
#include "exec/ErrorComposer.h"
#include "platform/SystemCodec.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QThread>
#include <cerrno>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kPollMs = 100;
constexpr qint64 kReadSize = 65536;
constexpr qsizetype kEarlyStopLength = 2048;
const QString kCrLf = QStringLiteral("\r\n");

bool g_running = false;

class RunningFlag
{
public:
    RunningFlag() { g_running = true; }
    ~RunningFlag() { g_running = false; }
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

// Whether the child has ended, without collecting it (Qt does that) and without reading its output.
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

// Ends a child that nobody will read any more: left running, a client blocked on a full pipe
// would hang for ever. Waiting for it reaps it, so no zombie is left behind.
void EndChild(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(-1);
}

} // namespace

bool ConsoleProcessRunning()
{
    return g_running;
}

int RunConsoleProcess(const QString& exePath, const QString& arguments, QString& message,
                      const std::function<void(double days)>& progress)
{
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

    // No shell and no command line here: the blank-separated argument text becomes the argument
    // list, empty items dropped. Nothing is quoted on the client's command line, so nothing
    // needs unquoting.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A client that prompts (for a password after a failed logon) reads end-of-file and exits.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProgram(exePath);
    process.setArguments(arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts));

    bool readFailed = false;
    QString readFailure;
    QObject::connect(&process, &QProcess::errorOccurred, [&](QProcess::ProcessError error) {
        if (error == QProcess::ReadError) {
            readFailed = true;
            readFailure = process.errorString();
        }
    });

    int startError = StartErrno(exePath);
    if (startError == 0) {
        process.start(QIODevice::ReadOnly);
        if (!process.waitForStarted(-1)) {
            const QString text = process.errorString();
            // A pipe that cannot be made fails the start as well; Qt words it on its own.
            if (text.contains(QLatin1String("pipe"), Qt::CaseInsensitive) &&
                !text.contains(QLatin1String("execve"))) {
                message = QStringLiteral("创建管道失败");
                return -1;
            }
            startError = ErrnoFromText(text);
        }
    }
    if (startError != 0) {
        message = QStringLiteral("错误信息码：") + QString::number(startError) + kCrLf + exePath;
        return -1;
    }

    const SystemCodec codec = SystemCodec::Current();
    QByteArray buffer(kReadSize, Qt::Uninitialized);
    bool ended = false;
    int exitCode = 0;
    // Instead of the whole output, only whether "SP2-" has been seen so far; the tail of the
    // previous chunk catches a marker split between two reads.
    bool sawSp2 = false;
    QString carry;

    while (true) {
        QCoreApplication::processEvents();
        QThread::msleep(kPollMs);
        if (progress)
            progress(DaysSince(start));

        // The exit code is read before the pipe is drained, so the cycle that sees the end still
        // reads everything written before it. Qt learns of the end late (while draining), which
        // would cost every script a second cycle; so look at the child ourselves and let Qt
        // collect it once it has ended. Asking Qt with a zero wait instead would read a fast
        // writer's output into memory without bound.
        if (process.state() != QProcess::NotRunning && ChildHasEnded(process))
            process.waitForFinished(-1);
        if (process.state() == QProcess::NotRunning) {
            ended = true;
            // A child killed by a signal counts as failed, like the shell counts it.
            exitCode =
                process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
        }

        while (true) {
            if (process.bytesAvailable() == 0 && !ended)
                process.waitForReadyRead(0); // takes what the pipe holds now, without waiting
            if (readFailed) {
                EndChild(process);
                message =
                    QStringLiteral("运行失败，错误信息码：") + QString::number(ErrnoFromText(readFailure));
                return -1;
            }
            if (process.bytesAvailable() == 0)
                break;
            const qint64 got = process.read(buffer.data(), kReadSize);
            if (got <= 0)
                break;
            const QString chunk = ChunkText(QByteArrayView(buffer.constData(), got), codec);
            const QString joined = carry + chunk;
            sawSp2 = sawSp2 || joined.contains(QLatin1String("SP2-"));
            carry = joined.right(3);
            const qsizetype marker = MarkerPosition(chunk);
            if (marker > 0)
                message = ComposeErrorMessage(arguments, chunk, marker);
        }

        if (ended)
            break;
        if (message.size() > kEarlyStopLength && sawSp2) {
            EndChild(process);
            return -1;
        }
    }

    const int result = exitCode == 0 && message.isEmpty() ? 0 : -1;
    if (exitCode != 0 && message.isEmpty())
        message = QStringLiteral("运行错误");
    return result;
}
