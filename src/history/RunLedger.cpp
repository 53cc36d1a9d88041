#include "history/RunLedger.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#ifdef Q_OS_WIN
#include "platform/OwnFolder.h"

#include <QDir>
#include <windows.h>
#else
#include <pwd.h>
#endif

namespace {

// Long enough for the other program's insert or a migration, short enough not to hang a batch.
constexpr int kBusyTimeoutMs = 10000;

const QString kOpenFailed = QStringLiteral("无法打开执行历史文件%1：%2");
const QString kReadFailed = QStringLiteral("无法读取执行历史文件%1：%2");
const QString kWriteFailed = QStringLiteral("无法写入执行历史文件%1：%2");
const QString kDamaged = QStringLiteral("执行历史文件%1已损坏，未作任何改动，请移走或修复后再试：%2");

// Version 1. Times are milliseconds since 1970-01-01 UTC; the digests are 32-byte SHA-256 values.
const char* const kSchemaV1[] = {
    "CREATE TABLE runs ("
    " id INTEGER PRIMARY KEY,"
    " account TEXT NOT NULL COLLATE NOCASE,"
    " path TEXT NOT NULL,"
    " file_name TEXT NOT NULL,"
    " bytes_sha256 BLOB NOT NULL,"
    " text_sha256 BLOB NOT NULL,"
    " size INTEGER NOT NULL,"
    " started_ms INTEGER NOT NULL,"
    " duration_ms INTEGER NOT NULL,"
    " result TEXT NOT NULL CHECK (result IN ('succeeded', 'failed', 'stopped')),"
    " exit_code INTEGER NOT NULL,"
    " log_file TEXT NOT NULL,"
    " os_user TEXT NOT NULL,"
    " host TEXT NOT NULL)",
    // Applied: a success of the same text on the account.
    "CREATE INDEX runs_by_text ON runs (account, text_sha256, started_ms) WHERE result = 'succeeded'",
    // Changed and failed last time: the runs at one path on the account; the history by filter.
    "CREATE INDEX runs_by_path ON runs (account, path, started_ms)",
    // The history, newest first.
    "CREATE INDEX runs_by_time ON runs (account, started_ms)",
};

// Version 2: the checks of whole batches (the invalid objects after a batch) and what they named.
const char* const kSchemaV2[] = {
    "CREATE TABLE checks ("
    " id INTEGER PRIMARY KEY,"
    " account TEXT NOT NULL COLLATE NOCASE,"
    " checked_ms INTEGER NOT NULL,"
    " kind TEXT NOT NULL,"
    " result TEXT NOT NULL CHECK (result IN ('passed', 'found', 'failed')),"
    " message TEXT NOT NULL,"
    " log_file TEXT NOT NULL,"
    " os_user TEXT NOT NULL,"
    " host TEXT NOT NULL)",
    "CREATE INDEX checks_by_time ON checks (account, checked_ms)",
    "CREATE TABLE check_objects ("
    " check_id INTEGER NOT NULL REFERENCES checks (id),"
    " object_type TEXT NOT NULL,"
    " object_name TEXT NOT NULL,"
    " is_new INTEGER NOT NULL,"
    " error_line INTEGER NOT NULL,"
    " error_position INTEGER NOT NULL,"
    " error_text TEXT NOT NULL)",
    "CREATE INDEX check_objects_by_check ON check_objects (check_id)",
};

struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool IsDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void BindText(sqlite3_stmt* statement, int index, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // Never a null pointer: SQLite would bind NULL instead of an empty text.
    sqlite3_bind_text(statement, index, utf8.isNull() ? "" : utf8.constData(), int(utf8.size()),
                      SQLITE_TRANSIENT);
}

void BindBlob(sqlite3_stmt* statement, int index, const QByteArray& bytes)
{
    // A zero-length blob, not NULL, for a digest that was never computed.
    sqlite3_bind_blob(statement, index, bytes.isNull() ? "" : bytes.constData(), int(bytes.size()),
                      SQLITE_TRANSIENT);
}

QString ColumnText(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

QByteArray ColumnBlob(sqlite3_stmt* statement, int column)
{
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return QByteArray(data, sqlite3_column_bytes(statement, column));
}

QDateTime ColumnTime(sqlite3_stmt* statement, int column)
{
    return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement, column), Qt::UTC);
}

const char* ResultWord(LedgerResult result)
{
    switch (result) {
    case LedgerResult::Succeeded:
        return "succeeded";
    case LedgerResult::Stopped:
        return "stopped";
    case LedgerResult::Failed:
        break;
    }
    return "failed";
}

const char* CheckResultWord(LedgerCheckResult result)
{
    switch (result) {
    case LedgerCheckResult::Passed:
        return "passed";
    case LedgerCheckResult::Found:
        return "found";
    case LedgerCheckResult::Failed:
        break;
    }
    return "failed";
}

LedgerCheckResult ColumnCheckResult(sqlite3_stmt* statement, int column)
{
    const QString word = ColumnText(statement, column);
    if (word == QLatin1String("passed"))
        return LedgerCheckResult::Passed;
    if (word == QLatin1String("found"))
        return LedgerCheckResult::Found;
    return LedgerCheckResult::Failed;
}

LedgerResult ColumnResult(sqlite3_stmt* statement, int column)
{
    const QString word = ColumnText(statement, column);
    if (word == QLatin1String("succeeded"))
        return LedgerResult::Succeeded;
    if (word == QLatin1String("stopped"))
        return LedgerResult::Stopped;
    return LedgerResult::Failed;
}

#ifdef Q_OS_WIN
QString LocalUser()
{
    return CurrentAccountName();
}
#else
QString LocalUser()
{
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return qEnvironmentVariable("USER", QString::number(geteuid()));
}
#endif

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// The filter as a LIKE pattern: its own %, _ and \ stand for themselves.
QString LikePattern(const QString& filter)
{
    QString escaped;
    for (const QChar c : filter) {
        if (c == u'%' || c == u'_' || c == u'\\')
            escaped += QLatin1Char('\\');
        escaped += c;
    }
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

#ifdef Q_OS_WIN
// Makes the file when there is none (with the folder's inherited permissions), else checks the one
// there; never through a link at the name. Returns an error message naming `path`, empty when the
// file is fine.
QString PrepareFile(const QString& real, const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(real).toStdWString();
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD missing = GetLastError();
        if (missing != ERROR_FILE_NOT_FOUND)
            return kOpenFailed.arg(path, qt_error_string(int(missing)));
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            return kOpenFailed.arg(path, qt_error_string(int(GetLastError())));
        if (file != INVALID_HANDLE_VALUE) {
            CloseHandle(file);
            return {};
        }
        return PrepareFile(real, path); // another program made it meanwhile
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return QStringLiteral("执行历史文件%1是符号链接，为安全起见不予使用").arg(path);
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
        return QStringLiteral("执行历史文件%1不是普通文件").arg(path);
    return {};
}
#else
// Makes the file 0600 when there is none, else checks the one there; never through a symbolic
// link at the name. SQLite then opens it with SQLITE_OPEN_NOFOLLOW and gives its -wal and -shm
// files the same mode. Returns an error message naming `path`, empty when the file is fine.
QString PrepareFile(const QString& real, const QString& path)
{
    const QByteArray name = QFile::encodeName(real);
    int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST)
        return kOpenFailed.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    const bool created = fd >= 0;
    if (!created) {
        // O_NONBLOCK: a FIFO at the name must not hang the open.
        fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0 && errno == ELOOP)
            return QStringLiteral("执行历史文件%1是符号链接，为安全起见不予使用").arg(path);
        if (fd < 0)
            return kOpenFailed.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat st;
    if (fstat(fd, &st) != 0)
        return kOpenFailed.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("执行历史文件%1不是普通文件").arg(path);
    // The umask may have taken the owner's bits; another program may have opened it up to others.
    if ((st.st_mode & 07777) != 0600 && st.st_uid == geteuid() && fchmod(fd, 0600) != 0)
        return kOpenFailed.arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return {};
}
#endif

} // namespace

QString RunLedger::Account(const QString& user, const QString& service)
{
    return user + QLatin1Char('@') + service;
}

RunLedger::HistoryQuery RunLedger::HistoryQuery::After(const LedgerEntry& last) const
{
    HistoryQuery next = *this;
    next.olderThan = last.started;
    next.olderThanId = last.id;
    return next;
}

RunLedger::RunLedger(const Clock& clock) : m_clock(&clock) {}

RunLedger::~RunLedger()
{
    Close();
}

void RunLedger::Close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

QString RunLedger::TakeUnreportedError()
{
    if (m_error.isEmpty() || m_error == m_reported)
        return {};
    m_reported = m_error;
    return m_error;
}

bool RunLedger::Fail(const QString& format, int code)
{
    m_code = code;
    const QString reason =
        m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(code));
    m_error = (IsDamage(code) ? kDamaged : format).arg(m_path, reason);
    return false;
}

bool RunLedger::NotOpen()
{
    // The reason Open failed stays the message.
    if (m_error.isEmpty())
        m_error = QStringLiteral("执行历史文件未打开");
    return false;
}

bool RunLedger::Exec(const char* sql, const QString& failure)
{
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr);
    return rc == SQLITE_OK || Fail(failure, rc);
}

bool RunLedger::Open(const QString& path)
{
    Close();
    m_path = path;
    m_error.clear();
    // SQLITE_OPEN_NOFOLLOW refuses a link anywhere in the path; only the file's own name must not
    // be one, so the folder goes in resolved (an application folder reached through a link is
    // common). A folder that does not exist is left for the open to report.
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString real = folder.isEmpty() ? path : folder + QLatin1Char('/') + info.fileName();
    const QString refusal = PrepareFile(real, path);
    if (!refusal.isEmpty()) {
        m_error = refusal;
        return false;
    }
    const int rc =
#ifdef Q_OS_WIN
        // SQLite's Windows file names are UTF-8, never the ANSI code page.
        sqlite3_open_v2(real.toUtf8().constData(), &m_db,
#else
        sqlite3_open_v2(QFile::encodeName(real).constData(), &m_db,
#endif
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        Fail(kOpenFailed, rc);
        Close();
        return false;
    }
    // Two programs opening a new file at once race to switch it to the WAL journal, and SQLite
    // tells the loser "locked" without waiting. Configure waits for its turn inside SQLite's busy
    // timeout (an exclusive lock taken and given back just before the switch), so the loser only
    // tries again after the winner is through; never longer than a write would wait.
    const qint64 since = m_clock->SteadyMs();
    while (!Configure()) {
        if ((m_code & 0xff) != SQLITE_BUSY || m_clock->SteadyMs() - since > kBusyTimeoutMs) {
            Close();
            return false;
        }
    }
    return true;
}

bool RunLedger::Configure()
{
    m_code = SQLITE_OK; // a refusal below is no lock to wait for
    sqlite3_extended_result_codes(m_db, 1);
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // Read before anything is written, so a file that is not ours stays as it is. The first read
    // checks the file's header: a file that is no database fails here.
    int version = 0;
    {
        // Version and tables from one snapshot: the other program may be making them right now.
        if (!Exec("BEGIN", kOpenFailed))
            return false;
        const auto end = qScopeGuard([this] { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); });
        if (!ReadVersion(version))
            return false;
    }
    if (version > SchemaVersion) {
        m_error = QStringLiteral("执行历史文件%1由更新版本的程序写入（格式版本%2），本程序无法使用")
                      .arg(m_path)
                      .arg(version);
        return false;
    }
    if (!InWal()) {
        // The switch needs the file to itself and does not wait for it: the wait is here, in
        // SQLite's busy timeout, until no other program reads or writes it.
        if (!Exec("BEGIN EXCLUSIVE", kOpenFailed) || !Exec("COMMIT", kOpenFailed))
            return false;
        if (!Exec("PRAGMA journal_mode = WAL", kOpenFailed))
            return false;
    }
    if (!Exec("PRAGMA synchronous = NORMAL", kOpenFailed))
        return false;
    return version == SchemaVersion || Migrate();
}

bool RunLedger::InWal()
{
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, "PRAGMA journal_mode", -1, &raw, nullptr);
    Statement statement(raw);
    return rc == SQLITE_OK && sqlite3_step(raw) == SQLITE_ROW &&
           qstricmp(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)), "wal") == 0;
}

bool RunLedger::ReadVersion(int& version)
{
    const auto number = [this](const char* sql, int& value) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(m_db, sql, -1, &raw, nullptr);
        Statement statement(raw);
        if (rc != SQLITE_OK || (rc = sqlite3_step(raw)) != SQLITE_ROW)
            return Fail(kReadFailed, rc);
        value = sqlite3_column_int(raw, 0);
        return true;
    };
    if (!number("PRAGMA user_version", version))
        return false;
    int objects = 0;
    if (version == 0 && !number("SELECT count(*) FROM sqlite_schema", objects))
        return false;
    if (objects != 0) {
        m_error = QStringLiteral("%1不是执行历史文件，未作任何改动").arg(m_path);
        return false;
    }
    return true;
}

bool RunLedger::Migrate()
{
    // IMMEDIATE: the other program may be migrating the same file right now; it waits for us.
    if (!Exec("BEGIN IMMEDIATE", kWriteFailed))
        return false;
    auto rollback = qScopeGuard([this] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); });

    // Another process may have brought the file up to date while this one waited.
    int version = 0;
    if (!ReadVersion(version))
        return false;
    // Each step takes the file one version further; later versions add their steps here.
    for (; version < SchemaVersion; ++version) {
        switch (version) {
        case 0:
            for (const char* sql : kSchemaV1) {
                if (!Exec(sql, kWriteFailed))
                    return false;
            }
            break;
        case 1:
            for (const char* sql : kSchemaV2) {
                if (!Exec(sql, kWriteFailed))
                    return false;
            }
            break;
        default:
            break;
        }
    }
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(SchemaVersion);
    if (!Exec(setVersion.constData(), kWriteFailed) || !Exec("COMMIT", kWriteFailed))
        return false;
    rollback.dismiss();
    return true;
}

bool RunLedger::Record(const LedgerEntry& entry)
{
    return Insert({entry});
}

bool RunLedger::Record(const QList<LedgerEntry>& entries)
{
    return Insert(entries);
}

bool RunLedger::Insert(const QList<LedgerEntry>& entries)
{
    if (!m_db)
        return NotOpen();
    static const QString osUser = LocalUser();
    const QString host = QSysInfo::machineHostName();

    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db,
                                "INSERT INTO runs (account, path, file_name, bytes_sha256, text_sha256, size,"
                                " started_ms, duration_ms, result, exit_code, log_file, os_user, host)"
                                " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
                                -1, &raw, nullptr);
    Statement insert(raw);
    if (rc != SQLITE_OK)
        return Fail(kWriteFailed, rc);
    const bool many = entries.size() > 1;
    if (many && !Exec("BEGIN IMMEDIATE", kWriteFailed))
        return false;
    auto rollback = qScopeGuard([&] {
        if (many)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    });
    const qint64 now = m_clock->Now().toMSecsSinceEpoch();
    for (const LedgerEntry& e : entries) {
        BindText(raw, 1, e.account);
        BindText(raw, 2, e.path);
        BindText(raw, 3, e.fileName.isEmpty() ? FileNameOf(e.path) : e.fileName);
        BindBlob(raw, 4, e.digest.bytes);
        BindBlob(raw, 5, e.digest.text);
        sqlite3_bind_int64(raw, 6, e.digest.size);
        sqlite3_bind_int64(raw, 7, e.started.isValid() ? e.started.toMSecsSinceEpoch() : now);
        sqlite3_bind_int64(raw, 8, e.durationMs);
        sqlite3_bind_text(raw, 9, ResultWord(e.result), -1, SQLITE_STATIC);
        sqlite3_bind_int(raw, 10, e.exitCode);
        BindText(raw, 11, e.logFile);
        BindText(raw, 12, e.osUser.isEmpty() ? osUser : e.osUser);
        BindText(raw, 13, e.host.isEmpty() ? host : e.host);
        rc = sqlite3_step(raw);
        sqlite3_reset(raw);
        if (rc != SQLITE_DONE)
            return Fail(kWriteFailed, rc);
    }
    if (many && !Exec("COMMIT", kWriteFailed))
        return false;
    rollback.dismiss();
    return true;
}

bool RunLedger::States(const QString& account, const QList<File>& files, QList<LedgerState>& states)
{
    states.clear();
    if (!m_db)
        return NotOpen();
    const char* const sql[] = {
        // The latest success of the same text.
        "SELECT started_ms, account, path FROM runs"
        " WHERE account = ?1 AND text_sha256 = ?2 AND result = 'succeeded'"
        " ORDER BY started_ms DESC, id DESC LIMIT 1",
        // The latest success at the path.
        "SELECT started_ms, account, path FROM runs"
        " WHERE account = ?1 AND path = ?2 AND result = 'succeeded'"
        " ORDER BY started_ms DESC, id DESC LIMIT 1",
        // The latest run at the path.
        "SELECT started_ms, result FROM runs"
        " WHERE account = ?1 AND path = ?2"
        " ORDER BY started_ms DESC, id DESC LIMIT 1",
    };
    Statement statements[3];
    for (int i = 0; i < 3; ++i) {
        sqlite3_stmt* raw = nullptr;
        const int rc = sqlite3_prepare_v2(m_db, sql[i], -1, &raw, nullptr);
        statements[i].reset(raw);
        if (rc != SQLITE_OK)
            return Fail(kReadFailed, rc);
        BindText(raw, 1, account);
    }
    sqlite3_stmt* const byText = statements[0].get();
    sqlite3_stmt* const successAtPath = statements[1].get();
    sqlite3_stmt* const lastAtPath = statements[2].get();

    // One read transaction: every file is judged against the same ledger.
    if (!Exec("BEGIN", kReadFailed))
        return false;
    const auto end = qScopeGuard([this] { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); });
    // Runs `statement` for one row; false on an error, `found` tells whether there was a row.
    const auto step = [this](sqlite3_stmt* statement, bool& found) {
        const int rc = sqlite3_step(statement);
        found = rc == SQLITE_ROW;
        return rc == SQLITE_ROW || rc == SQLITE_DONE || Fail(kReadFailed, rc);
    };
    QList<LedgerState> result;
    result.reserve(files.size());
    for (const File& file : files) {
        LedgerState state;
        state.path = file.path;
        bool found = false;

        BindText(lastAtPath, 2, file.path);
        if (!step(lastAtPath, found))
            return false;
        if (found) {
            state.lastTime = ColumnTime(lastAtPath, 0);
            state.lastResult = ColumnResult(lastAtPath, 1);
        }
        sqlite3_reset(lastAtPath);

        const auto success = [&](sqlite3_stmt* statement, LedgerStateKind kind) {
            if (found) {
                state.kind = kind;
                state.successTime = ColumnTime(statement, 0);
                state.successAccount = ColumnText(statement, 1);
                state.successPath = ColumnText(statement, 2);
            }
            sqlite3_reset(statement);
        };
        if (file.digest.IsValid()) {
            BindBlob(byText, 2, file.digest.text);
            if (!step(byText, found))
                return false;
            success(byText, LedgerStateKind::Applied);
        }
        if (state.kind == LedgerStateKind::New && state.HasLastRun()) {
            BindText(successAtPath, 2, file.path);
            if (!step(successAtPath, found))
                return false;
            success(successAtPath, LedgerStateKind::Changed);
            if (state.kind == LedgerStateKind::New && state.lastResult != LedgerResult::Succeeded)
                state.kind = LedgerStateKind::FailedLastTime;
        }
        result.append(state);
    }
    states = result;
    return true;
}

bool RunLedger::History(const HistoryQuery& query, QList<LedgerEntry>& rows)
{
    rows.clear();
    if (!m_db)
        return NotOpen();
    sqlite3_stmt* raw = nullptr;
    const int prepared =
        sqlite3_prepare_v2(m_db,
                           "SELECT id, account, path, file_name, bytes_sha256, text_sha256, size, started_ms,"
                           " duration_ms, result, exit_code, log_file, os_user, host FROM runs"
                           " WHERE account = ?1 AND (started_ms, id) < (?2, ?3)"
                           " AND (?4 = '' OR path LIKE ?4 ESCAPE '\\' OR log_file LIKE ?4 ESCAPE '\\')"
                           " ORDER BY started_ms DESC, id DESC LIMIT ?5",
                           -1, &raw, nullptr);
    Statement statement(raw);
    if (prepared != SQLITE_OK)
        return Fail(kReadFailed, prepared);
    const bool from = query.olderThanId > 0 && query.olderThan.isValid();
    constexpr qint64 kLast = std::numeric_limits<qint64>::max();
    BindText(raw, 1, query.account);
    sqlite3_bind_int64(raw, 2, from ? query.olderThan.toMSecsSinceEpoch() : kLast);
    sqlite3_bind_int64(raw, 3, from ? query.olderThanId : kLast);
    BindText(raw, 4, query.filter.isEmpty() ? QString() : LikePattern(query.filter));
    sqlite3_bind_int(raw, 5, query.limit);
    QList<LedgerEntry> result;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        LedgerEntry e;
        e.id = sqlite3_column_int64(raw, 0);
        e.account = ColumnText(raw, 1);
        e.path = ColumnText(raw, 2);
        e.fileName = ColumnText(raw, 3);
        e.digest.bytes = ColumnBlob(raw, 4);
        e.digest.text = ColumnBlob(raw, 5);
        e.digest.size = sqlite3_column_int64(raw, 6);
        e.started = ColumnTime(raw, 7);
        e.durationMs = sqlite3_column_int64(raw, 8);
        e.result = ColumnResult(raw, 9);
        e.exitCode = sqlite3_column_int(raw, 10);
        e.logFile = ColumnText(raw, 11);
        e.osUser = ColumnText(raw, 12);
        e.host = ColumnText(raw, 13);
        result.append(e);
    }
    if (rc != SQLITE_DONE)
        return Fail(kReadFailed, rc);
    rows = result;
    return true;
}

bool RunLedger::RecordCheck(LedgerCheck& check)
{
    if (!m_db)
        return NotOpen();
    static const QString osUser = LocalUser();
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(m_db,
                                "INSERT INTO checks (account, checked_ms, kind, result, message, log_file,"
                                " os_user, host) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                                -1, &raw, nullptr);
    Statement insert(raw);
    if (rc != SQLITE_OK)
        return Fail(kWriteFailed, rc);
    rc = sqlite3_prepare_v2(m_db,
                            "INSERT INTO check_objects (check_id, object_type, object_name, is_new,"
                            " error_line, error_position, error_text) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                            -1, &raw, nullptr);
    Statement insertObject(raw);
    if (rc != SQLITE_OK)
        return Fail(kWriteFailed, rc);

    if (!Exec("BEGIN IMMEDIATE", kWriteFailed))
        return false;
    auto rollback = qScopeGuard([this] { sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); });
    sqlite3_stmt* const row = insert.get();
    BindText(row, 1, check.account);
    sqlite3_bind_int64(row, 2, (check.time.isValid() ? check.time : m_clock->Now()).toMSecsSinceEpoch());
    BindText(row, 3, check.kind);
    sqlite3_bind_text(row, 4, CheckResultWord(check.result), -1, SQLITE_STATIC);
    BindText(row, 5, check.message);
    BindText(row, 6, check.logFile);
    BindText(row, 7, check.osUser.isEmpty() ? osUser : check.osUser);
    BindText(row, 8, check.host.isEmpty() ? QSysInfo::machineHostName() : check.host);
    if ((rc = sqlite3_step(row)) != SQLITE_DONE)
        return Fail(kWriteFailed, rc);
    const qint64 id = sqlite3_last_insert_rowid(m_db);
    sqlite3_stmt* const object = insertObject.get();
    for (const LedgerCheckObject& o : check.objects) {
        sqlite3_bind_int64(object, 1, id);
        BindText(object, 2, o.type);
        BindText(object, 3, o.name);
        sqlite3_bind_int(object, 4, o.isNew ? 1 : 0);
        sqlite3_bind_int(object, 5, o.errorLine);
        sqlite3_bind_int(object, 6, o.errorPosition);
        BindText(object, 7, o.errorText);
        rc = sqlite3_step(object);
        sqlite3_reset(object);
        if (rc != SQLITE_DONE)
            return Fail(kWriteFailed, rc);
    }
    if (!Exec("COMMIT", kWriteFailed))
        return false;
    rollback.dismiss();
    check.id = id;
    return true;
}

bool RunLedger::Checks(const QString& account, int limit, QList<LedgerCheck>& checks)
{
    checks.clear();
    if (!m_db)
        return NotOpen();
    sqlite3_stmt* raw = nullptr;
    int rc =
        sqlite3_prepare_v2(m_db,
                           "SELECT id, account, checked_ms, kind, result, message, log_file, os_user, host"
                           " FROM checks WHERE account = ?1 ORDER BY checked_ms DESC, id DESC LIMIT ?2",
                           -1, &raw, nullptr);
    Statement select(raw);
    if (rc != SQLITE_OK)
        return Fail(kReadFailed, rc);
    rc = sqlite3_prepare_v2(m_db,
                            "SELECT object_type, object_name, is_new, error_line, error_position, error_text"
                            " FROM check_objects WHERE check_id = ?1 ORDER BY rowid",
                            -1, &raw, nullptr);
    Statement selectObjects(raw);
    if (rc != SQLITE_OK)
        return Fail(kReadFailed, rc);

    // One reading: the checks and their objects as they stood together.
    if (!Exec("BEGIN", kReadFailed))
        return false;
    const auto end = qScopeGuard([this] { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); });
    sqlite3_stmt* const row = select.get();
    BindText(row, 1, account);
    sqlite3_bind_int(row, 2, limit);
    QList<LedgerCheck> result;
    while ((rc = sqlite3_step(row)) == SQLITE_ROW) {
        LedgerCheck c;
        c.id = sqlite3_column_int64(row, 0);
        c.account = ColumnText(row, 1);
        c.time = ColumnTime(row, 2);
        c.kind = ColumnText(row, 3);
        c.result = ColumnCheckResult(row, 4);
        c.message = ColumnText(row, 5);
        c.logFile = ColumnText(row, 6);
        c.osUser = ColumnText(row, 7);
        c.host = ColumnText(row, 8);
        sqlite3_stmt* const object = selectObjects.get();
        sqlite3_bind_int64(object, 1, c.id);
        int orc;
        while ((orc = sqlite3_step(object)) == SQLITE_ROW) {
            LedgerCheckObject o;
            o.type = ColumnText(object, 0);
            o.name = ColumnText(object, 1);
            o.isNew = sqlite3_column_int(object, 2) != 0;
            o.errorLine = sqlite3_column_int(object, 3);
            o.errorPosition = sqlite3_column_int(object, 4);
            o.errorText = ColumnText(object, 5);
            c.objects.append(o);
        }
        sqlite3_reset(object);
        if (orc != SQLITE_DONE)
            return Fail(kReadFailed, orc);
        result.append(c);
    }
    if (rc != SQLITE_DONE)
        return Fail(kReadFailed, rc);
    checks = result;
    return true;
}
