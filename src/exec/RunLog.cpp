/*
 * Writes one batch's run log to a new file, in a folder it first creates and checks. Open must
 * come first: it takes the first free name built from the start time, writes the header and prunes
 * older logs. FileStarted, Output, FileFinished, FailureDecided and Section then append entries
 * and blocks. Finish writes the summary and closes the file; the destructor does the same for a
 * log never finished. All text goes through Put or PutQuoted into m_buffer, and a failed write
 * closes the file through Fail, with the first error text kept in m_error.
 */
#include "exec/RunLog.h"

#include "foundation/VisibleText.h"
#include "platform/OwnFolder.h"
#include "platform/SystemCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
// The system's macro would rename the member of that name.
#undef CreateFile
#else
#include <dirent.h>
#endif

namespace {

// Written out when the buffer holds this much; every call flushes at its end anyway, so a
// reader sees the log as it stands.
constexpr qsizetype kFlushAt = qsizetype(64) * 1024;
// Output is decoded in slices of this size, so one huge piece does not double in memory.
constexpr qsizetype kSlice = qsizetype(16) * 1024;
// Names tried for one start second: base.log, then base-2.log through base-9999.log; when all are
// taken, no log is made.
constexpr int kMaxSuffix = 9999;

// Takes errno values and, on Windows, GetLastError codes alike.
QString Reason(int error)
{
    return qt_error_string(error);
}

// The UTC offset in minutes becomes ±HH:MM. An offset of -19800 s gives -330 min, sign '-', then
// 05:30. A zero offset prints +00:00.
QString Stamp(const QDateTime& time)
{
    int offset = time.offsetFromUtc() / 60;
    const QChar sign = offset < 0 ? QLatin1Char('-') : QLatin1Char('+');
    offset = std::abs(offset);
    return time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + sign +
           QStringLiteral("%1:%2")
               .arg(offset / 60, 2, 10, QLatin1Char('0'))
               .arg(offset % 60, 2, 10, QLatin1Char('0'));
}

// Negative input counts as zero. Seconds stay below 60 once minutes show, and minutes below 60
// once hours show: 3725042 ms gives 1 小时 2 分 5.042 秒.
QString Duration(qint64 ms)
{
    ms = std::max<qint64>(ms, 0);
    const qint64 seconds = ms / 1000;
    QString text = QStringLiteral("%1.%2 秒").arg(seconds % 60).arg(ms % 1000, 3, 10, QLatin1Char('0'));
    if (seconds >= 60)
        text.prepend(QStringLiteral("%1 分 ").arg(seconds / 60 % 60));
    if (seconds >= 3600)
        text.prepend(QStringLiteral("%1 小时 ").arg(seconds / 3600));
    return text;
}

// A variable of the environment as the header shows it.
QString EnvironmentValue(const std::optional<QString>& value)
{
    // An unset variable and one set to empty text are told apart; any other value passes through
    // VisibleText.
    if (!value)
        return QStringLiteral("（未设置）");
    return value->isEmpty() ? QStringLiteral("（空）") : VisibleText(*value);
}

// Closed, and any value outside the listed ones, falls through to the text after the switch.
QString ChoiceText(ErrorChoice choice)
{
    switch (choice) {
    case ErrorChoice::Ignore:
        return QStringLiteral("忽略");
    case ErrorChoice::Ok:
        return QStringLiteral("确定");
    case ErrorChoice::Closed:
        break;
    }
    return QStringLiteral("关闭了错误信息窗口，未按按钮");
}

// How the tool ended a client it ended; empty when it ended by itself.
QString EndStepText(EndStep step)
{
    // None, and any unlisted value, gives empty text, which FileFinished takes as no ending line
    // at all.
    switch (step) {
    case EndStep::None:
        break;
    case EndStep::Interrupt:
        return QStringLiteral("中断信号（SIGINT）");
    case EndStep::Terminate:
        return QStringLiteral("终止信号（SIGTERM）");
    case EndStep::Kill:
        return QStringLiteral("强制结束（SIGKILL）");
    }
    return {};
}

// A log's name: its start time, and a number when another batch took the time first.
const QRegularExpression& LogName()
{
    // Group 1 is the stamp CreateFile writes (eight digits, a dash, six digits), and group 2 is
    // the optional number of one to nine digits. Prune only considers names this matches.
    static const QRegularExpression re(QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d{1,9}))?\\.log$"));
    return re;
}

} // namespace

// ORACLE_HOME and NLS_LANG are stored only when set, so an unset one stays an empty optional while
// a set but empty one is kept as empty text. The data folder and notes are not filled here.
RunLogHeader RunLogHeader::ForAccount(const ScriptAccount& account, const QStringList& folders, int fileCount,
                                      const QString& clientProgram)
{
    RunLogHeader header;
    header.user = account.user;
    header.service = account.server;
    header.folders = folders;
    header.fileCount = fileCount;
    header.toolVersion = QStringLiteral(TOLMARSH_VERSION);
    header.systemUser = CurrentAccountName();
    header.host = QSysInfo::machineHostName();
    header.clientProgram = clientProgram;
    for (auto [name, value] :
         {std::pair{"ORACLE_HOME", &header.oracleHome}, std::pair{"NLS_LANG", &header.nlsLang}}) {
        if (qEnvironmentVariableIsSet(name))
            *value = qEnvironmentVariable(name);
    }
    return header;
}

RunLog::RunLog() = default;

// A log that was opened but never finished still gets a summary, built from the counts so far and
// marked stopped. CloseFile runs in every case, and returns at once when no descriptor is held.
RunLog::~RunLog()
{
    if (m_opened && !m_finished && Writing()) {
        RunLogSummary summary = Tally();
        summary.stopped = true;
        summary.stopReason = QStringLiteral("批次异常结束，日志随之关闭");
        Finish(summary);
    }
    CloseFile();
}

// Without a clock in the options, the system clock is used.
const Clock& RunLog::TheClock() const
{
    return m_options.clock ? *m_options.clock : Clock::System();
}

// Only the first call does anything. m_opened is set before any step can fail, so a second call
// returns false even when the first failed.
bool RunLog::Open(const QString& logsFolder, const RunLogHeader& header, const RunLogOptions& options)
{
    if (m_opened)
        return false;
    m_opened = true;
    m_options = options;
    m_fileCount = header.fileCount;
    // An empty charset in the options means the system's current one.
    m_decoder = std::make_unique<StreamDecoder>(options.charset.isEmpty() ? SystemCodec::Current().charset()
                                                                          : options.charset);
    const QString folder = QDir::cleanPath(QDir(logsFolder).absolutePath());
    const QDateTime start = TheClock().Now();
    // On each failure below, m_error already holds its text; the guard closes the folder
    // descriptor on every return after it.
    const int dirFd = OpenFolder(folder);
    if (dirFd < 0)
        return false;
    const auto closeFolder = qScopeGuard([dirFd] { ::close(dirFd); });
    if (!CreateFile(dirFd, folder, start.toString(QStringLiteral("yyyyMMdd-HHmmss"))))
        return false;
    // The steady clock starts only once the file exists. Until then Tally reports a total of zero
    // for a negative start.
    m_batchStartMs = TheClock().SteadyMs();

    PutLine(QStringLiteral("Tolmarsh 运行日志"));
    PutLine(QStringLiteral("程序版本: ") + VisibleText(header.toolVersion));
    PutLine(QStringLiteral("开始时间: ") + Stamp(start));
    PutLine(QStringLiteral("系统用户: ") + VisibleText(header.systemUser));
    PutLine(QStringLiteral("主机: ") + VisibleText(header.host));
    PutLine(QStringLiteral("数据文件夹: ") +
            (header.dataFolder.isEmpty() ? QStringLiteral("（未知）")
                                         : VisibleText(QDir::toNativeSeparators(header.dataFolder))));
    PutLine(QStringLiteral("账号: ") + VisibleText(header.user + QLatin1Char('@') + header.service));
    PutLine(QStringLiteral("客户端: ") + (header.clientProgram.isEmpty()
                                              ? QStringLiteral("（未知）")
                                              : VisibleText(header.clientProgram)));
    PutLine(QStringLiteral("ORACLE_HOME: ") + EnvironmentValue(header.oracleHome));
    PutLine(QStringLiteral("NLS_LANG: ") + EnvironmentValue(header.nlsLang));
    for (const QString& f : header.folders)
        PutLine(QStringLiteral("文件夹: ") + VisibleText(f));
    if (header.folders.isEmpty())
        PutLine(QStringLiteral("文件夹: 无"));
    PutLine(QStringLiteral("文件数: %1").arg(header.fileCount));
    for (const QString& note : header.notes)
        PutLine(VisibleText(note));
    Put("\n");
    Flush();
    if (!Ok()) {
        // A log without its header tells nothing; it does not stay behind.
#ifdef Q_OS_WIN
        RemoveName(m_path);
#else
        ::unlinkat(dirFd, QFile::encodeName(QFileInfo(m_path).fileName()).constData(), 0);
#endif
        return false;
    }
    // Pruning runs only after the new log holds its header, and it skips the new log by its name.
    Prune(dirFd);
    return true;
}

#ifdef Q_OS_WIN
// Each step runs only while error is still zero, so the first failure is the one reported. The
// result is a CRT descriptor for the folder, or -1 with m_error set.
int RunLog::OpenFolder(const QString& folder)
{
    int error = MakePrivateFolders(folder);
    // Held open without delete sharing until the log is made, so the folder judged below is the
    // folder written to: nobody renames or replaces it meanwhile.
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (error == 0) {
        handle = CreateFileW(QDir::toNativeSeparators(folder).toStdWString().c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            error = int(GetLastError());
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    if (error == 0 && !GetFileInformationByHandle(handle, &info))
        error = int(GetLastError());
    if (error == 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        // A link leads wherever its maker chose; the log goes nowhere it points to.
        m_error =
            QStringLiteral("运行日志的文件夹是一个符号链接，为安全起见本批次不写运行日志：\r\n") + folder;
        return -1;
    }
    if (error == 0 && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        error = ERROR_DIRECTORY;
    // On success the descriptor owns the handle, so closing the descriptor closes the handle. When
    // _open_osfhandle fails, the handle is still held here and is closed below.
    const int fd = error == 0 ? _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY) : -1;
    if (error == 0 && fd < 0)
        error = ERROR_TOO_MANY_OPEN_FILES;
    if (error != 0) {
        if (fd < 0 && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
        m_error = QStringLiteral("无法创建运行日志的文件夹（%1），本批次不写运行日志：\r\n%2")
                      .arg(Reason(error), folder);
        return -1;
    }
    // Who else may write here is the folder's access list's to say.
    return fd;
}

// The descriptor argument is unused on this system; names are built from the folder path. Only an
// "exists" error moves on to the next number, and any other error ends the search.
bool RunLog::CreateFile(int, const QString& folder, const QString& base)
{
    int error = ERROR_FILE_EXISTS;
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString name =
            base + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".log");
        m_path = folder + QLatin1Char('/') + name;
        // A name that exists in any form, a link included, belongs to someone else.
        const int fd = CreateNewFile(m_path, error);
        if (fd >= 0) {
            m_fd = fd;
            return true;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS)
            break;
    }
    // m_path names the last name tried.
    m_error = QStringLiteral("无法新建运行日志（%1），本批次不写运行日志：\r\n%2").arg(Reason(error), m_path);
    return false;
}

// keepFiles counts the new log too. With keepFiles 3 and five older logs, two of them stay and the
// three oldest are removed. Zero or less keeps everything.
void RunLog::Prune(int) const
{
    if (m_options.keepFiles <= 0)
        return;
    struct Old
    {
        QString stamp;
        qint64 number;
        QString path;
    };
    std::vector<Old> logs;
    const QFileInfo own(m_path);
    const QDir folder = own.dir();
    // Hidden and system files are listed too, so a log with those attributes is still counted.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = LogName().match(name);
        if (!m.hasMatch() || name == own.fileName())
            continue;
        // Only plain files with a log's name: a link or anything else is not ours to remove.
        const QString path = folder.filePath(name);
        const DWORD attributes = GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
            continue;
        // A name without a number counts as 1, so base.log sorts before base-2.log.
        const qint64 number = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
        logs.push_back({m.captured(1), number, path});
    }
    const size_t keepOthers = size_t(m_options.keepFiles - 1);
    if (logs.size() <= keepOthers)
        return;
    // The name is the start time; -10 came after -9.
    std::sort(logs.begin(), logs.end(), [](const Old& a, const Old& b) {
        // The fixed-width stamps compare as text in time order; the number breaks ties as a
        // number.
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    const size_t remove = logs.size() - keepOthers;
    for (size_t i = 0; i < remove; ++i)
        RemoveName(logs[i].path); // a log that stays is no harm
}

#else
// lstat refuses a symlink at the path. The open with O_NOFOLLOW and O_DIRECTORY then fails for a
// link swapped in after that check, or for anything that is not a folder.
int RunLog::OpenFolder(const QString& folder)
{
    const QByteArray name = QFile::encodeName(folder);
    int error = MakePrivateFolders(folder);
    struct stat st = {};
    if (error == 0 && ::lstat(name.constData(), &st) != 0)
        error = errno;
    if (error == 0 && S_ISLNK(st.st_mode)) {
        // A link leads wherever its maker chose; the log goes nowhere it points to.
        m_error =
            QStringLiteral("运行日志的文件夹是一个符号链接，为安全起见本批次不写运行日志：\r\n") + folder;
        return -1;
    }
    // Everything from here on goes through this descriptor, so the folder judged below is the
    // folder written to, whatever is renamed meanwhile.
    const int fd =
        error == 0 ? ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
    if (error == 0 && fd < 0)
        error = errno;
    // From here st describes the opened folder itself, not the path lstat looked at.
    if (fd >= 0 && ::fstat(fd, &st) != 0)
        error = errno;
    if (error != 0) {
        if (fd >= 0)
            ::close(fd);
        m_error = QStringLiteral("无法创建运行日志的文件夹（%1），本批次不写运行日志：\r\n%2")
                      .arg(Reason(error), folder);
        return -1;
    }
    // Another account that may write here could replace or read along with the log.
    const QString writers = OtherWriters(st);
    if (!writers.isEmpty()) {
        ::close(fd);
        m_error = QStringLiteral("运行日志的文件夹") + writers +
                  QStringLiteral("，为安全起见本批次不写运行日志：\r\n") + folder;
        return -1;
    }
    return fd;
}

// The file is created relative to dirFd, so it lands in the folder OpenFolder checked. Mode 0600,
// less the umask, leaves it to its owner.
bool RunLog::CreateFile(int dirFd, const QString& folder, const QString& base)
{
    int error = EEXIST;
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString name =
            base + (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QStringLiteral(".log");
        m_path = folder + QLatin1Char('/') + name;
        // A name that exists in any form, a link included, belongs to someone else.
        const int fd = ::openat(dirFd, QFile::encodeName(name).constData(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            m_fd = fd;
            return true;
        }
        error = errno;
        if (error != EEXIST)
            break;
    }
    m_error = QStringLiteral("无法新建运行日志（%1），本批次不写运行日志：\r\n%2").arg(Reason(error), m_path);
    return false;
}

void RunLog::Prune(int dirFd) const
{
    if (m_options.keepFiles <= 0)
        return;
    struct Old
    {
        QString stamp;
        qint64 number;
        QByteArray name;
    };
    std::vector<Old> logs;
    const QString own = QFileInfo(m_path).fileName();
    // A descriptor of its own: closedir closes the one it reads through.
    const int readFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (readFd < 0)
        return;
    DIR* dir = ::fdopendir(readFd);
    if (!dir) {
        ::close(readFd);
        return;
    }
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray raw(entry->d_name);
        const QString name = QFile::decodeName(raw);
        const QRegularExpressionMatch m = LogName().match(name);
        if (!m.hasMatch() || name == own)
            continue;
        // Only plain files with a log's name: a link, a folder or anything else is not ours to
        // remove.
        struct stat st = {};
        if (::fstatat(dirFd, raw.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const qint64 number = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
        logs.push_back({m.captured(1), number, raw});
    }
    const size_t keepOthers = size_t(m_options.keepFiles - 1);
    if (logs.size() <= keepOthers)
        return;
    // The name is the start time; -10 came after -9.
    std::sort(logs.begin(), logs.end(), [](const Old& a, const Old& b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.number < b.number;
    });
    const size_t remove = logs.size() - keepOthers;
    // Removal is relative to dirFd, the same folder the entries were checked in.
    for (size_t i = 0; i < remove; ++i)
        ::unlinkat(dirFd, logs[i].name.constData(), 0); // a log that stays is no harm
}
#endif

// An entry still open, with no FileFinished for it, is closed as unfinished, and a block left open
// by the previous result gets its blank line. The per-entry counters and the output label are then
// reset.
void RunLog::FileStarted(int position, int count, const QString& path, const QString& encoding)
{
    if (!Writing())
        return;
    if (m_inEntry)
        EndEntry("结果: 未完成（没有收到这个文件的结果）\n\n");
    CloseBlock();
    // m_line is the number of line breaks written so far, recorded here for the path as the place
    // its entry's heading begins.
    m_entryLines.insert(path, m_line);
    PutLine(QStringLiteral("=== [%1/%2] ").arg(position).arg(count) + VisibleText(path));
    PutLine(QStringLiteral("开始: ") + Stamp(TheClock().Now()));
    if (!encoding.isEmpty())
        PutLine(QStringLiteral("脚本编码: ") + VisibleText(encoding));
    m_inEntry = true;
    m_outputLabel = false;
    m_entryInput = 0;
    m_entryLogged = 0;
    m_entryStartMs = TheClock().SteadyMs();
    ++m_started;
    Flush();
}

// m_entryInput counts every byte received and m_entryLogged those written; a negative cap means no
// cap. With a cap of 100 and 70 bytes already logged, a 50-byte read writes 30 bytes and the other
// 20 count as left out.
void RunLog::Output(QByteArrayView bytes)
{
    if (!Writing() || !m_inEntry || bytes.isEmpty())
        return;
    m_entryInput += bytes.size();
    qint64 take = bytes.size();
    if (m_options.outputCapPerFile >= 0)
        take = std::clamp<qint64>(m_options.outputCapPerFile - m_entryLogged, 0, take);
    if (take == 0)
        return;
    // The label appears only once some byte is actually logged. With a cap of zero, EndEntry
    // writes its "no output" line instead.
    if (!m_outputLabel) {
        Put("输出:\n");
        m_outputLabel = true;
    }
    m_entryLogged += take;
    // Decoded in kSlice pieces. EndEntry later asks the decoder to finish, writing out whatever it
    // still holds.
    for (qsizetype at = 0; at < take && Writing(); at += kSlice) {
        m_scratch.clear();
        m_decoder->Decode(bytes.sliced(at, std::min<qsizetype>(kSlice, take - at)), m_scratch);
        PutQuoted(m_scratch);
    }
    m_scratch.clear();
    Flush();
}

// The result lines must end with their own breaks. The unfinished texts end in a blank line
// themselves, since no block is marked open after them. FileFinished's lines end in one break and
// mark the block open instead.
void RunLog::EndEntry(const QByteArray& resultLines)
{
    m_scratch.clear();
    m_decoder->Finish(m_scratch);
    PutQuoted(m_scratch);
    m_scratch.clear();
    if (!m_atLineStart)
        Put("\n");
    if (!m_outputLabel)
        Put("输出: 无\n");
    const qint64 leftOut = m_entryInput - m_entryLogged;
    if (leftOut > 0)
        PutLine(QStringLiteral("（输出超过每个文件 %1 字节的上限，其后的 %2 字节没有写入日志）")
                    .arg(m_options.outputCapPerFile)
                    .arg(leftOut));
    Put(resultLines);
    m_inEntry = false;
}

void RunLog::FileFinished(bool succeeded, int exitCode, qint64 durationMs, const QString& composedText,
                          EndStep endStep)
{
    if (!Writing() || !m_inEntry)
        return;
    // A negative exit code means none; a negative duration is measured from the entry's start on
    // the steady clock.
    QString lines = succeeded ? QStringLiteral("结果: 成功\n") : QStringLiteral("结果: 失败\n");
    lines += exitCode < 0 ? QStringLiteral("退出码: 无（客户端没有启动，或没有自行结束）\n")
                          : QStringLiteral("退出码: %1\n").arg(exitCode);
    const QString ending = EndStepText(endStep);
    if (!ending.isEmpty())
        lines += QStringLiteral("结束方式: ") + ending + QLatin1Char('\n');
    lines += QStringLiteral("耗时: ") +
             Duration(durationMs >= 0 ? durationMs : TheClock().SteadyMs() - m_entryStartMs) +
             QLatin1Char('\n');
    EndEntry(lines.toUtf8());
    if (!succeeded && !composedText.isEmpty()) {
        Put("错误信息:\n");
        QString text = composedText;
        // CRLF is replaced first and a lone CR afterwards, so a CRLF becomes one break, not two,
        // and every line gets its "| ".
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        PutQuoted(text.toUtf8());
        if (!m_atLineStart)
            Put("\n");
    }
    // The block stays open so that FailureDecided can add the operator's answer before the blank
    // line.
    m_blockOpen = true;
    ++(succeeded ? m_succeeded : m_failed);
    Flush();
}

// The answer is written even when no entry is open, and the block is closed here either way.
void RunLog::FailureDecided(ErrorChoice choice)
{
    if (!Writing())
        return;
    // The answer closes the failed file's entry.
    PutLine(QStringLiteral("操作员选择: ") + ChoiceText(choice));
    PutLine(QStringLiteral("选择时间: ") + Stamp(TheClock().Now()));
    m_blockOpen = true;
    CloseBlock();
    Flush();
}

// Ignored once Finish has run. Otherwise any open entry and block are ended first, and the titled
// block gets its own blank line.
void RunLog::Section(const QString& title, const QStringList& lines)
{
    if (!Writing() || m_finished)
        return;
    if (m_inEntry)
        EndEntry("结果: 未完成（没有收到这个文件的结果）\n\n");
    CloseBlock();
    PutLine(QStringLiteral("=== ") + VisibleText(title));
    for (const QString& line : lines)
        PutLine(VisibleText(line));
    m_blockOpen = true;
    CloseBlock();
    Flush();
}

// A block ends in a single blank line, written only while one is open, so calls back to back add
// only one.
void RunLog::CloseBlock()
{
    if (!m_blockOpen)
        return;
    m_blockOpen = false;
    Put("\n");
}

// A file that started but never finished counts as neither succeeded nor failed. notRun is the
// planned count less those started, never below zero: 10 planned and 7 started gives 3.
RunLogSummary RunLog::Tally() const
{
    RunLogSummary s;
    s.succeeded = m_succeeded;
    s.failed = m_failed;
    s.notRun = std::max(0, m_fileCount - m_started);
    s.totalMs = m_batchStartMs >= 0 ? TheClock().SteadyMs() - m_batchStartMs : 0;
    return s;
}

// Runs at most once, and only after Open. m_finished is set before the Writing check, so the
// destructor does not try again on a log that could not be written.
void RunLog::Finish(const RunLogSummary& summary)
{
    if (m_finished || !m_opened)
        return;
    m_finished = true;
    if (!Writing())
        return;
    if (m_inEntry)
        EndEntry("结果: 未完成（批次在这个文件运行时结束）\n\n");
    CloseBlock();
    Put("=== 汇总\n");
    PutLine(QStringLiteral("结束时间: ") + Stamp(TheClock().Now()));
    PutLine(QStringLiteral("成功: %1").arg(summary.succeeded));
    PutLine(QStringLiteral("失败: %1").arg(summary.failed));
    PutLine(QStringLiteral("未执行: %1").arg(summary.notRun));
    // A negative total in the summary is measured from the batch start instead.
    PutLine(QStringLiteral("总耗时: ") +
            Duration(summary.totalMs >= 0 ? summary.totalMs : TheClock().SteadyMs() - m_batchStartMs));
    if (!summary.stopped)
        Put("停止: 否\n");
    else if (summary.stopReason.isEmpty())
        Put("停止: 是\n");
    else
        PutLine(QStringLiteral("停止: 是（") + VisibleText(summary.stopReason) + QStringLiteral("）"));
    Flush();
    CloseFile();
}

// Counts line breaks into m_line and notes whether the text ended a line; that decides whether
// PutQuoted begins with "| " and whether EndEntry adds a break. Empty input returns first, since
// back() needs a byte.
void RunLog::Put(QByteArrayView utf8)
{
    if (!Writing() || utf8.isEmpty())
        return;
    m_buffer.append(utf8);
    m_line += int(std::count(utf8.begin(), utf8.end(), '\n'));
    m_atLineStart = utf8.back() == '\n';
    if (m_buffer.size() >= kFlushAt)
        Flush();
}

void RunLog::PutLine(const QString& line)
{
    Put((line + QLatin1Char('\n')).toUtf8());
}

// Every line of the client's text starts with "| ", so no output can pass for the log's own lines.
void RunLog::PutQuoted(QByteArrayView utf8)
{
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    // The text is split at each LF. The "| " is written only when the next byte comes, so text
    // ending in a break leaves no lone prefix. This path bypasses Put, so it counts m_line itself.
    while (p < end && Writing()) {
        if (m_atLineStart) {
            m_buffer.append("| ", 2);
            m_atLineStart = false;
        }
        const auto* nl = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        const char* stop = nl ? nl + 1 : end;
        m_buffer.append(p, stop - p);
        if (nl) {
            ++m_line;
            m_atLineStart = true;
        }
        p = stop;
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }
}

// Writes again after short writes and on EINTR; a write of zero bytes counts as EIO. Every other
// failure goes to Fail. The buffer is emptied in every case.
void RunLog::Flush()
{
    qsizetype done = 0;
    while (Writing() && done < m_buffer.size()) {
        const ssize_t w = ::write(m_fd, m_buffer.constData() + done, size_t(m_buffer.size() - done));
        if (w > 0)
            done += w;
        else if (w == 0)
            Fail(EIO);
        else if (errno != EINTR)
            Fail(LastWriteError());
    }
    m_buffer.clear();
}

// Only the first error text is kept. The descriptor is closed and the pending bytes are dropped.
void RunLog::Fail(int error)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("无法写入运行日志（%1），本批次的运行日志到此为止：\r\n%2")
                      .arg(Reason(error), m_path);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_buffer = QByteArray();
}

// m_fd is reset before close, so a second call does nothing. An EINTR from close is not reported
// as an error.
void RunLog::CloseFile()
{
    if (m_fd < 0)
        return;
    const int fd = m_fd;
    m_fd = -1;
    // Some file systems report a lost write only here.
    if (::close(fd) != 0 && errno != EINTR && m_error.isEmpty())
        m_error = QStringLiteral("无法写入运行日志（%1），本批次的运行日志可能不完整：\r\n%2")
                      .arg(Reason(LastWriteError()), m_path);
}
