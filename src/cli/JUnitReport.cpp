#include "cli/JUnitReport.h"

#include "checks/BatchChecks.h"
#include "cli/OutputSpool.h"
#include "platform/StreamDecoder.h"
#include "platform/SystemCodec.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <libxml/xmlwriter.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#ifdef Q_OS_WIN
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <io.h>
#include <windows.h>
#endif

namespace {

const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

QString Seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3);
}

// The composed texts break lines with CR LF, as on Windows, and the line cut from the client's
// output may keep its own CR in front of that: every run of CRs, with the LF after it, is one
// plain LF in the report, so no "&#13;" stands in a failure text.
QString Lines(const QString& text)
{
    // By hand: a regular expression matches nothing in text that holds a lone surrogate.
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\r')) {
            out += text.at(i);
            continue;
        }
        while (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\r'))
            ++i;
        if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        out += QLatin1Char('\n');
    }
    return out;
}

// The line of a composed text that names the error, for the failure's message attribute.
QString ErrorLine(const QString& composed)
{
    const QStringList lines = Lines(composed).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const char* marker : {"ORA-", "SP2-", "PLS-", "Warning:", "警告:"}) {
        for (const QString& line : lines) {
            if (line.trimmed().startsWith(QString::fromUtf8(marker)))
                return line.trimmed();
        }
    }
    for (const QString& line : lines) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return QStringLiteral("失败");
}

void IgnoreMessage(void*, const char*, ...) {}

QString CannotWrite(const QString& path, const QString& reason)
{
    return QStringLiteral("无法写入 JUnit 报告 %1：%2").arg(path, reason);
}

#ifdef Q_OS_WIN
// Where the report goes: written whole into a new file beside the name and put in its place at the
// end (QSaveFile), so the name holds the old report or the new one whole, and a link at the name
// is replaced itself. A character device or a pipe (NUL, CON, \\.\pipe\...) is written into
// directly, since it cannot be replaced.
class ReportFile
{
public:
    bool Open(const QString& path, QString& error)
    {
        m_path = path;
        const QString refusal = JUnitReport::Refusal(path);
        if (!refusal.isEmpty()) {
            error = refusal;
            return false;
        }
        const HANDLE existing =
            CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            const DWORD type = GetFileType(existing);
            if (type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE) {
                const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(existing), _O_WRONLY | _O_BINARY);
                if (fd < 0)
                    CloseHandle(existing);
                auto direct = std::make_unique<QFile>();
                if (fd < 0 || !direct->open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                                            QFileDevice::AutoCloseHandle)) {
                    error = CannotWrite(path, fd < 0 ? qt_error_string(ERROR_TOO_MANY_OPEN_FILES)
                                                     : direct->errorString());
                    return false;
                }
                m_out = std::move(direct);
                return true;
            }
            CloseHandle(existing);
        }
        auto save = std::make_unique<QSaveFile>(path);
        if (!save->open(QIODevice::WriteOnly)) {
            error = CannotWrite(path, save->errorString());
            return false;
        }
        m_out = std::move(save);
        return true;
    }

    // libxml2's output callback; the first failure is kept with the system's reason.
    static int Write(void* context, const char* buffer, int length)
    {
        auto* self = static_cast<ReportFile*>(context);
        if (self->m_out->write(buffer, length) != length) {
            if (self->m_writeError.isEmpty())
                self->m_writeError = self->m_out->errorString();
            return -1;
        }
        return length;
    }

    static int CloseNothing(void*) { return 0; }

    // The reason of a failed write, or empty when none failed.
    QString WriteError() const { return m_writeError; }

    bool Commit(QString& error)
    {
        auto* save = qobject_cast<QSaveFile*>(m_out.get());
        if (save ? !save->commit() : !m_out->flush()) {
            error = CannotWrite(m_path, m_out->errorString());
            return false;
        }
        // A QSaveFile is closed by its commit, and must not be closed otherwise.
        if (!save)
            m_out->close();
        return true;
    }

private:
    QString m_path;
    // A QSaveFile not committed takes its new file with it.
    std::unique_ptr<QFileDevice> m_out;
    QString m_writeError;
};
#else
// Where the report goes. A regular file, a symbolic link or a new name: a private temporary file
// beside it, renamed over the name at the end, so the name holds the old report or the new one
// whole, and a link planted at the name is replaced itself, never followed to its target. A
// character device or a FIFO (/dev/null, a pipe): written into directly, since renaming over it
// would put a regular file in its place. So is one reached through a link that root or this user
// made (/dev/stdout, /proc/self/fd/N): nobody else can have planted that link.
class ReportFile
{
public:
    bool Open(const QString& path, QString& error)
    {
        m_path = path;
        const QByteArray name = QFile::encodeName(path);
        struct stat st = {};
        const bool exists = ::lstat(name.constData(), &st) == 0;
        if (!exists && errno != ENOENT) {
            error = CannotWrite(path, qt_error_string(errno));
            return false;
        }
        const QString refusal = JUnitReport::Refusal(path);
        if (!refusal.isEmpty()) {
            error = refusal;
            return false;
        }
        const auto intoDirectly = [](const struct stat& s) {
            return S_ISCHR(s.st_mode) || S_ISFIFO(s.st_mode);
        };
        struct stat target = st;
        const bool trustedLink = exists && S_ISLNK(st.st_mode) &&
                                 (st.st_uid == ::geteuid() || st.st_uid == 0) &&
                                 ::stat(name.constData(), &target) == 0 && intoDirectly(target);
        if (trustedLink || (exists && intoDirectly(st))) {
            // Non-blocking only for the open: a FIFO nobody reads fails at once instead of hanging.
            m_fd = ::open(name.constData(),
                          O_WRONLY | (trustedLink ? 0 : O_NOFOLLOW) | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            struct stat opened = {};
            if (m_fd < 0 || ::fstat(m_fd, &opened) != 0) {
                error = CannotWrite(path, errno == ENXIO ? QStringLiteral("没有程序在读取这个管道")
                                                         : qt_error_string(errno));
                return false;
            }
            if (opened.st_ino != target.st_ino || opened.st_dev != target.st_dev) {
                error = CannotWrite(path, QStringLiteral("写入时文件被替换了"));
                return false;
            }
            ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
            // A reader that goes away makes the write fail with EPIPE instead of ending the tool.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            m_pipeBlocked = ::pthread_sigmask(SIG_BLOCK, &pipe, &m_previousMask) == 0;
            return true;
        }
        // QTemporaryFile makes a new name with O_EXCL, readable by the owner alone.
        m_temp = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
        if (!m_temp->open()) {
            error = CannotWrite(path, m_temp->errorString());
            return false;
        }
        m_fd = m_temp->handle();
        // A report of this user's own that was made readable on purpose stays so; one of another
        // user's is not taken as a reason to show the clients' output to others.
        if (exists && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::fchmod(m_fd, st.st_mode & 0777) != 0) {
            error = CannotWrite(path, qt_error_string(errno));
            return false;
        }
        return true;
    }

    // libxml2's output callback; the first failure is kept with the system's reason.
    static int Write(void* context, const char* buffer, int length)
    {
        auto* self = static_cast<ReportFile*>(context);
        qsizetype done = 0;
        while (done < length) {
            const ssize_t n = ::write(self->m_fd, buffer + done, size_t(length - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                self->m_errno = n < 0 ? errno : EIO;
                return -1;
            }
            done += n;
        }
        return length;
    }

    static int CloseNothing(void*) { return 0; }

    // The reason of a failed write, or empty when none failed.
    QString WriteError() const { return m_errno ? qt_error_string(m_errno) : QString(); }

    // Makes the report the name's content: the temporary copy on disk, then renamed over the name.
    bool Commit(QString& error)
    {
        if (!m_temp) {
            const int fd = std::exchange(m_fd, -1);
            if (::close(fd) != 0 && errno != EINTR) {
                error = CannotWrite(m_path, qt_error_string(errno));
                return false;
            }
            return true;
        }
        if (::fsync(m_fd) != 0) {
            error = CannotWrite(m_path, qt_error_string(errno));
            return false;
        }
        const QByteArray from = QFile::encodeName(m_temp->fileName());
        const QByteArray to = QFile::encodeName(m_path);
        if (::rename(from.constData(), to.constData()) != 0) {
            error = CannotWrite(m_path, qt_error_string(errno));
            return false;
        }
        m_temp->setAutoRemove(false);
        m_temp.reset();
        m_fd = -1;
        return true;
    }

    ~ReportFile()
    {
        // The temporary copy of a report not committed goes with its QTemporaryFile.
        if (!m_temp && m_fd >= 0)
            ::close(m_fd);
        if (m_pipeBlocked) {
            // A SIGPIPE raised meanwhile is taken here, so unblocking does not deliver it.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec now = {0, 0};
            while (::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
            }
            ::pthread_sigmask(SIG_SETMASK, &m_previousMask, nullptr);
        }
    }
    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

private:
    bool m_pipeBlocked = false;
    sigset_t m_previousMask = {};
    QString m_path;
    std::unique_ptr<QTemporaryFile> m_temp;
    int m_fd = -1;
    int m_errno = 0;
};
#endif

// The calls of one report; the first failing call is remembered and ends the writing.
class Writer
{
public:
    explicit Writer(xmlTextWriterPtr writer) : m_writer(writer) {}

    bool Ok() const { return m_ok; }

    void Start(const char* element)
    {
        if (m_ok)
            m_ok = xmlTextWriterStartElement(m_writer, X(element)) >= 0;
    }
    void End()
    {
        if (m_ok)
            m_ok = xmlTextWriterEndElement(m_writer) >= 0;
    }
    void Attribute(const char* name, const QString& value)
    {
        if (m_ok)
            m_ok = xmlTextWriterWriteAttribute(m_writer, X(name),
                                               X(JUnitReport::XmlSafe(value).toUtf8().constData())) >= 0;
    }
    void Attribute(const char* name, qint64 value) { Attribute(name, QString::number(value)); }
    void Text(const QString& text)
    {
        if (m_ok)
            m_ok =
                xmlTextWriterWriteString(m_writer, X(JUnitReport::XmlSafe(text).toUtf8().constData())) >= 0;
    }
    void Document(bool begin)
    {
        if (m_ok)
            m_ok = (begin ? xmlTextWriterStartDocument(m_writer, "1.0", "UTF-8", nullptr)
                          : xmlTextWriterEndDocument(m_writer)) >= 0;
    }

private:
    xmlTextWriterPtr m_writer;
    bool m_ok = true;
};

void WriteOutput(Writer& w, const FileResult& file, OutputSpool* spool, const QByteArray& charset)
{
    if (file.outputTotal == 0)
        return;
    w.Start("system-out");
    // A stretch at a time, so a large output never sits in memory whole; the decoder holds back
    // a character cut between two stretches.
    constexpr qint64 kPiece = 256 * 1024;
    StreamDecoder decoder(charset);
    QByteArray utf8;
    for (qint64 done = 0; spool && done < file.outputKept && w.Ok(); done += kPiece) {
        utf8.clear();
        decoder.Decode(spool->Read(file.outputOffset + done, std::min(kPiece, file.outputKept - done)), utf8);
        w.Text(QString::fromUtf8(utf8));
    }
    utf8.clear();
    decoder.Finish(utf8);
    if (!utf8.isEmpty())
        w.Text(QString::fromUtf8(utf8));
    if (file.outputKept < file.outputTotal)
        w.Text(QStringLiteral("\n……（客户端共输出 %1 字节，报告只保留前 %2 字节）\n")
                   .arg(file.outputTotal)
                   .arg(file.outputKept));
    w.End();
}

// The counts of one account's testsuite.
struct Counts
{
    int tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
};

// A refused logon, a refusal before the batch or an error that ended it: one testcase in error.
bool HasErrorCase(const AccountResult& r)
{
    return r.logonRefused || !r.refusal.isEmpty() || !r.error.isEmpty();
}

Counts CountsOf(const AccountResult& r)
{
    Counts c;
    c.errors = HasErrorCase(r) ? 1 : 0;
    const int invalidObjects = r.HasNewInvalidObjects() ? 1 : 0;
    c.tests = int(r.files.size()) + c.errors + invalidObjects;
    c.failures = r.Count(FileResult::State::Failed) + (invalidObjects && r.invalidObjectsFail ? 1 : 0);
    c.skipped = r.Count(FileResult::State::NotRun) + r.Count(FileResult::State::Skipped);
    return c;
}

void WriteSuite(Writer& w, const JUnitReport::Suite& suite, const QByteArray& charset)
{
    const AccountResult& r = *suite.result;
    const Counts counts = CountsOf(r);
    w.Start("testsuite");
    w.Attribute("name", r.name);
    w.Attribute("tests", qint64(counts.tests));
    w.Attribute("failures", qint64(counts.failures));
    w.Attribute("errors", qint64(counts.errors));
    w.Attribute("skipped", qint64(counts.skipped));
    w.Attribute("time", Seconds(r.durationMs));
    if (r.started.isValid())
        w.Attribute("timestamp", r.started.toString(Qt::ISODate));
    if (counts.errors) {
        w.Start("testcase");
        w.Attribute("name", r.logonRefused         ? QStringLiteral("登录检查")
                            : !r.refusal.isEmpty() ? QStringLiteral("执行前检查")
                                                   : QStringLiteral("运行"));
        w.Attribute("classname", r.name);
        w.Attribute("time", QStringLiteral("0"));
        w.Start("error");
        const QString text = Lines(r.logonRefused         ? r.logonMessage
                                   : !r.refusal.isEmpty() ? r.refusal
                                                          : r.error);
        w.Attribute("message", r.logonRefused || r.refusal.isEmpty() ? ErrorLine(text)
                                                                     : text.section(QLatin1Char('\n'), 0, 0));
        w.Text(text);
        w.End();
        w.End();
    }
    for (const FileResult& file : r.files) {
        w.Start("testcase");
        w.Attribute("name", file.path);
        w.Attribute("classname", r.name);
        w.Attribute("time", Seconds(file.durationMs));
        if (file.state == FileResult::State::Failed) {
            w.Start("failure");
            w.Attribute("message", ErrorLine(file.composedText));
            w.Attribute("type", QStringLiteral("ScriptFailed"));
            w.Text(Lines(file.composedText));
            w.End();
        } else if (file.state == FileResult::State::Skipped) {
            w.Start("skipped");
            w.Attribute("message", file.skipReason);
            w.End();
        } else if (file.state == FileResult::State::NotRun) {
            w.Start("skipped");
            w.Attribute("message", r.logonRefused ? QStringLiteral("未执行：登录失败")
                                   : !r.refusal.isEmpty() ? QStringLiteral("未执行：该账户被执行前检查拒绝")
                                   : r.interrupted ? QStringLiteral("未执行：运行被中断")
                                                   : QStringLiteral("未执行：之前的脚本失败"));
            w.End();
        }
        WriteOutput(w, file, suite.spool, charset);
        w.End();
    }
    // Objects the batch left invalid: a failure, or with --invalid-objects warn a passed case that
    // lists them.
    if (r.HasNewInvalidObjects()) {
        w.Start("testcase");
        w.Attribute("name", BatchChecks::LogSectionTitle());
        w.Attribute("classname", r.name);
        w.Attribute("time", QStringLiteral("0"));
        const QStringList lines = r.invalidObjects.SummaryLines();
        if (r.invalidObjectsFail) {
            w.Start("failure");
            w.Attribute("message", lines.value(0));
            w.Attribute("type", QStringLiteral("InvalidObjects"));
            w.Text(lines.join(QLatin1Char('\n')));
            w.End();
        } else {
            w.Start("system-out");
            w.Text(lines.join(QLatin1Char('\n')));
            w.End();
        }
        w.End();
    }
    w.End();
}

} // namespace

QString JUnitReport::XmlSafe(const QString& text)
{
    QString out = text;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char16_t u = out.at(i).unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < out.size() &&
            QChar::isLowSurrogate(out.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        const bool allowed = (u >= 0x20 && u != 0xFFFE && u != 0xFFFF && !QChar::isSurrogate(u)) ||
                             u == u'\t' || u == u'\n' || u == u'\r';
        if (!allowed)
            out[i] = QChar(QChar::ReplacementCharacter);
    }
    return out;
}

QString JUnitReport::Refusal(const QString& path)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return CannotWrite(path, QStringLiteral("这是一个文件夹"));
    return {};
#else
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    if (S_ISDIR(st.st_mode))
        return CannotWrite(path, QStringLiteral("这是一个文件夹"));
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode) || S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return {};
    return CannotWrite(path, QStringLiteral("这不是普通文件、字符设备或管道"));
#endif
}

bool JUnitReport::Write(const QString& path, const QList<Suite>& suites, QString& error)
{
    ReportFile file;
    if (!file.Open(path, error))
        return false;
    // libxml2 would print its own line about a failed write on standard error; the message made
    // here names the file and the system's reason.
    const xmlGenericErrorFunc previousHandler = xmlGenericError;
    void* const previousContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
    const auto restoreHandler =
        qScopeGuard([&] { xmlSetGenericErrorFunc(previousContext, previousHandler); });
    xmlOutputBufferPtr out =
        xmlOutputBufferCreateIO(ReportFile::Write, ReportFile::CloseNothing, &file, nullptr);
    if (!out) {
        error = CannotWrite(path, QStringLiteral("内存不足"));
        return false;
    }
    xmlTextWriterPtr writer = xmlNewTextWriter(out);
    if (!writer) {
        xmlOutputBufferClose(out);
        error = CannotWrite(path, QStringLiteral("内存不足"));
        return false;
    }
    bool freed = false;
    const auto freeWriter = qScopeGuard([&] {
        if (!freed)
            xmlFreeTextWriter(writer);
    });
    xmlTextWriterSetIndent(writer, 1);
    xmlTextWriterSetIndentString(writer, X("  "));

    const QByteArray charset = SystemCodec::Current().charset();
    Writer w(writer);
    int tests = 0;
    int failures = 0;
    int errors = 0;
    int skipped = 0;
    for (const Suite& s : suites) {
        const Counts c = CountsOf(*s.result);
        tests += c.tests;
        failures += c.failures;
        skipped += c.skipped;
        errors += c.errors;
    }
    w.Document(true);
    w.Start("testsuites");
    w.Attribute("name", QStringLiteral("tolmarsh-run"));
    w.Attribute("tests", tests);
    w.Attribute("failures", failures);
    w.Attribute("errors", errors);
    w.Attribute("skipped", skipped);
    for (const Suite& s : suites)
        WriteSuite(w, s, charset);
    w.End();
    w.Document(false);
    bool written = w.Ok() && xmlTextWriterFlush(writer) >= 0;
    freed = true;
    // Freeing the writer flushes what libxml2 still buffers.
    xmlFreeTextWriter(writer);
    written = written && file.WriteError().isEmpty();
    if (!written) {
        const QString reason = file.WriteError();
        error = CannotWrite(path, reason.isEmpty() ? QStringLiteral("无法生成 XML 内容") : reason);
        return false;
    }
    return file.Commit(error);
}
