/*
 * Tests the run ledger and its helpers: how text is normalised, how script digests are made, how a
 * file's state is judged from earlier runs, and how history is filtered and paged. It also covers
 * two writers at once, file modes and refused names, schema migration, and damaged or full
 * storage. Fixture runs become LedgerEntry values through Entry, which spaces their starts by
 * index from one base time. Raw SQLite helpers read and write the file without the ledger's code,
 * so tests can lay down foreign or old files and check the stored version. Tests that need a
 * separate process, such as concurrent writers or a lowered file size limit, fork through pipes so
 * the test process itself is never changed.
 */
#include "TestFiles.h"
#include "history/RunLedger.h"
#include "history/ScriptDigest.h"
#include "history/TextNormaliser.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// One run for a fixture ledger; the runs of a fixture start one minute apart, in list order.
struct Run
{
    // Account as user@service; the ledger matches it without regard to case, as the states rows
    // show.
    QString account;
    QString path;
    // Only hashed into the entry's digest; the content itself is never written anywhere.
    QByteArray content;
    // Also decides the exit code Entry records: 0 for a success, 1 for anything else.
    LedgerResult result;
};

// UTC, so starts read back from the ledger can be compared exactly, time spec included.
const QDateTime kFirstStart = QDateTime(QDate(2026, 12, 13), QTime(6, 3), Qt::UTC);

// Builds a full entry from a fixture run; index 2 gives a start of kFirstStart plus 120 seconds.
// Duration and log name are fixed so that history tests can compare them as recorded.
LedgerEntry Entry(const Run& run, int index)
{
    LedgerEntry e;
    e.account = run.account;
    e.path = run.path;
    e.digest = ScriptDigest::OfBytes(run.content);
    e.started = kFirstStart.addSecs(60 * index);
    e.durationMs = 1500;
    e.result = run.result;
    e.exitCode = run.result == LedgerResult::Succeeded ? 0 : 1;
    e.logFile = QStringLiteral("20261213-060300.log");
    return e;
}

// Raw 32-byte digest, not hex, matching the form of ScriptDigest's bytes and text fields.
QByteArray Sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// lstat reports a link's own mode rather than its target's; only the permission bits are kept, and
// a missing file gives -1, so comparing with 0600 fails rather than passing by chance.
int FileMode(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// A marker instead of empty bytes, so an unreadable file never equals expected content by
// accident.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}

// Runs `fn` in a child process and hands back the lines it returned, or "!failed".
QStringList InChild(const std::function<QStringList()>& fn)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {"!pipe"};
    // The child writes through the pipe and leaves with _exit, which skips atexit handlers and
    // static destructors that belong to the parent's state.
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const QByteArray out = fn().join(QLatin1Char('\n')).toUtf8();
        const ssize_t written = write(fds[1], out.constData(), size_t(out.size()));
        // A short write counts as failure, so the parent never parses half a report.
        _exit(written == out.size() ? 0 : 1);
    }
    // The parent closes its write end, so read sees end of file once the child's end is gone.
    close(fds[1]);
    QByteArray in;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        in.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal or exiting non-zero is reported as one "!failed" line.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"!failed"};
    // Empty output still splits into one empty string, not an empty list.
    return QString::fromUtf8(in).split(QLatin1Char('\n'));
}

// The schema version as SQLite reads it, without the ledger's code.
int StoredVersion(const QString& path)
{
    // Opens read-only so checking the version can never alter the file; -1 means open or query
    // failed.
    sqlite3* db = nullptr;
    int version = -1;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            version = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    // Called even when opening failed, since sqlite3_open_v2 may hand back a handle on failure;
    // closing a null handle is harmless.
    sqlite3_close(db);
    return version;
}

// Opens read-write and creates the file if absent; sqlite3_exec runs each statement in turn, which
// lets a test lay down a file the ledger did not write.
bool ExecSql(const QString& path, const char* sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(QFile::encodeName(path).constData(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

} // namespace

// Needed so QList<Run> can serve as a QTest data column.
Q_DECLARE_METATYPE(Run)

class TestLedger : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // Names inside m_dir, which lives as long as the test object and so is shared between slots.
    QString dbPath(const QString& name = QStringLiteral("history.db")) const
    {
        return m_dir.path() + "/" + name;
    }

private slots:
    void normalise_data();
    void normalise();
    void digests();
    void digestOfFileInPieces();
    void states_data();
    void states();
    void statesOfManyFilesInOneCall();
    void describe();
    void historyNewestFirstFilteredAndPaged();
    void twoWritersAtOnce();
    void privateFileAndNoSymlinkFollowed();
    void refusedNames_data();
    void refusedNames();
    void schemaVersionStored();
    void versionOneLedgerMigrated();
    void checksKeptWithTheirObjects();
    void otherFilesLeftAlone_data();
    void otherFilesLeftAlone();
    void damagedFileReportedAndKept_data();
    void damagedFileReportedAndKept();
    void fullDiskReportedOnceAndRunsGoOn();
};

// Rows pin down the normaliser's rules: one leading byte order mark dropped, CR LF turned into LF,
// blanks and tabs at line ends removed, trailing empty lines and the final break dropped; every
// other byte kept.
void TestLedger::normalise_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("normalised");

    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("one line") << QByteArray("a") << QByteArray("a");
    QTest::newRow("final line break") << QByteArray("a\nb\n") << QByteArray("a\nb");
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb");
    QTest::newRow("byte order mark") << QByteArray("\xEF\xBB\xBF"
                                                   "a\n")
                                     << QByteArray("a");
    QTest::newRow("byte order mark alone") << QByteArray("\xEF\xBB\xBF") << QByteArray();
    // A mark counts only at the very start; later it is ordinary bytes.
    QTest::newRow("mark only at the start") << QByteArray("a\xEF\xBB\xBF") << QByteArray("a\xEF\xBB\xBF");
    QTest::newRow("half a mark is text") << QByteArray("\xEF\xBB"
                                                       "a")
                                         << QByteArray("\xEF\xBB"
                                                       "a");
    QTest::newRow("half a mark alone") << QByteArray("\xEF\xBB") << QByteArray("\xEF\xBB");
    // Only the first mark is removed, so the output still starts with one.
    QTest::newRow("two marks: the second is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                 "a")
                                                   << QByteArray("\xEF\xBB\xBF"
                                                                 "a");
    QTest::newRow("trailing blanks") << QByteArray("a \t\nb  ") << QByteArray("a\nb");
    QTest::newRow("leading and inner blanks kept")
        << QByteArray("  a\n\tb  c\n") << QByteArray("  a\n\tb  c");
    // Lines that become empty once their blanks are stripped count as trailing empty lines and go
    // too.
    QTest::newRow("trailing empty lines") << QByteArray("a\n\n \n\t\r\n\n") << QByteArray("a");
    // Leading empty lines stay, though their CR LF still becomes LF.
    QTest::newRow("leading empty lines kept") << QByteArray("\n\r\n a") << QByteArray("\n\n a");
    QTest::newRow("inner blank line emptied") << QByteArray("a\n  \nb") << QByteArray("a\n\nb");
    QTest::newRow("blanks only") << QByteArray(" \t\n \r\n ") << QByteArray();
    QTest::newRow("lone CR is text") << QByteArray("a\rb\r") << QByteArray("a\rb\r");
    // The CR has no LF after it, so it stays as text; the blank after it is still a line-end blank
    // and is removed.
    QTest::newRow("CR then blank") << QByteArray("a\r \n") << QByteArray("a\r");
    // Only the CR right before the LF pairs with it; the first CR stays, giving "a", CR, LF, "b".
    QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QByteArray("a\r\nb");
    QTest::newRow("other white space is text")
        << QByteArray("a\f\nb\xC2\xA0\nc\v") << QByteArray("a\f\nb\xC2\xA0\nc\v");
    // Non-ASCII bytes pass through untouched; only the ASCII blanks and CR LF are handled.
    QTest::newRow("GBK text") << QByteArray("\xB1\xED \r\n\xCA\xFD\xBE\xDD\t")
                              << QByteArray("\xB1\xED\n\xCA\xFD\xBE\xDD");
    // Explicit lengths are needed because a plain char pointer would stop at the NUL; the NUL is
    // kept and the blank after it stripped.
    QTest::newRow("NUL is text") << QByteArray("a\0 \n", 4) << QByteArray("a\0", 2);
}

void TestLedger::normalise()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, normalised);
    QCOMPARE(TextNormaliser::Normalise(text), normalised);

    // The same text fed in pieces, split at every place and byte by byte.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        TextNormaliser n;
        QByteArray out;
        n.Feed(QByteArrayView(text).first(cut), out);
        n.Feed(QByteArrayView(text).sliced(cut), out);
        // Finish emits whatever Feed held back, such as blanks that may yet turn out to be
        // trailing.
        n.Finish(out);
        QCOMPARE(out, normalised);
    }
    TextNormaliser n;
    QByteArray out;
    // One byte per call, the harshest split of all.
    for (char c : text)
        n.Feed(QByteArrayView(&c, 1), out);
    n.Finish(out);
    QCOMPARE(out, normalised);
}

void TestLedger::digests()
{
    // Normalised, this is just "create table t (x int);", so its text digest must equal that
    // line's hash while the bytes digest covers everything.
    const QByteArray content = "\xEF\xBB\xBF"
                               "create table t (x int);  \r\n\r\n";
    const ScriptDigest d = ScriptDigest::OfBytes(content);
    QVERIFY(d.IsValid());
    QCOMPARE(d.size, content.size());
    QCOMPARE(d.bytes, Sha256(content));
    QCOMPARE(d.text, Sha256("create table t (x int);"));
    // The same statement with only an LF gives the same text digest.
    QCOMPARE(ScriptDigest::OfBytes("create table t (x int);\n").text, d.text);
    // Inner blanks are kept, so a doubled space changes the text digest.
    QVERIFY(ScriptDigest::OfBytes("create table t (x  int);\n").text != d.text);

    const ScriptDigest empty = ScriptDigest::OfBytes(QByteArray());
    QCOMPARE(empty.size, 0);
    // Empty input still yields a full bytes digest of fixed value, not an empty array.
    QCOMPARE(empty.bytes.toHex(),
             QByteArray("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));

    QString error;
    const QString missing = m_dir.path() + "/nope.sql";
    // A missing file gives an invalid digest and an error naming the path.
    QVERIFY(!ScriptDigest::OfFile(missing, &error).IsValid());
    QVERIFY2(error.startsWith("无法读取" + missing + "："), qPrintable(error));
    error.clear();
    // A folder cannot be read as a file either, and is reported the same way.
    QVERIFY(!ScriptDigest::OfFile(m_dir.path(), &error).IsValid());
    QVERIFY2(error.startsWith("无法读取" + m_dir.path() + "："), qPrintable(error));
}

void TestLedger::digestOfFileInPieces()
{
    // Larger than the read piece, with a CR LF and blanks across the piece boundaries.
    QByteArray content = "\xEF\xBB\xBF";
    // Over 3 MiB, so the file is read in several pieces; trailing spaces vary with i % 7, so
    // blanks and CR LF pairs fall across piece edges.
    for (int i = 0; content.size() < 3 * 1024 * 1024 + 17; ++i)
        content += "insert into t values (" + QByteArray::number(i) + ");" + QByteArray(i % 7, ' ') + "\r\n";
    content += "\r\n   \r\n";
    const QString path = WriteTestFile(m_dir.path() + "/big.sql", content);
    QString error;
    const ScriptDigest d = ScriptDigest::OfFile(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(d.size, content.size());
    QCOMPARE(d.bytes, Sha256(content));
    // Reading in pieces must agree with normalising the whole content at once.
    QCOMPARE(d.text, Sha256(TextNormaliser::Normalise(content)));
    QCOMPARE(d.text, ScriptDigest::OfBytes(content).text);
}

// The expected rules: Applied when any success on the account has the same text digest at any
// path; otherwise Changed when this path succeeded with other text; otherwise FailedLastTime when
// this path has runs but none succeeded; otherwise New.
void TestLedger::states_data()
{
    // The file asked about is P with content C on scott@ORCL. Q is another release folder's file of
    // the same generic name. The runs start a minute apart in the order given.
    QTest::addColumn<QList<Run>>("runs");
    QTest::addColumn<int>("kind");
    // For Applied, the latest success with the same text; for Changed, the latest success at this
    // path.
    QTest::addColumn<int>("success"); // the run the state names as its success; -1 none
    // Runs at other paths never count here, whatever their result.
    QTest::addColumn<int>("last");    // the latest run at P on the account; -1 none

    const QString me = "scott@ORCL";
    const QString P = "/deploy/r2/01_ddl.sql";
    const QString Q = "/deploy/r1/01_ddl.sql";
    const QByteArray C = "create table t (x int);\n";
    const QByteArray reformatted = "\xEF\xBB\xBF"
                                   "create table t (x int);  \r\n\r\n";
    const QByteArray other = "create table t (x int, y int);\n";
    const auto ok = LedgerResult::Succeeded;
    const auto failed = LedgerResult::Failed;
    const auto stopped = LedgerResult::Stopped;
    const int New = int(LedgerStateKind::New);
    const int Applied = int(LedgerStateKind::Applied);
    const int Changed = int(LedgerStateKind::Changed);
    const int FailedLast = int(LedgerStateKind::FailedLastTime);

    QTest::newRow("nothing recorded") << QList<Run>{} << New << -1 << -1;
    // A success under another account is unrelated, even with the same path and text.
    QTest::newRow("succeeded for another user") << QList<Run>{{"system@ORCL", P, C, ok}} << New << -1 << -1;
    QTest::newRow("succeeded on another service") << QList<Run>{{"scott@TEST", P, C, ok}} << New << -1 << -1;
    QTest::newRow("same text succeeded") << QList<Run>{{me, P, C, ok}} << Applied << 0 << 0;
    QTest::newRow("same text at another path") << QList<Run>{{me, Q, C, ok}} << Applied << 0 << -1;
    // Different bytes that normalise to the same text still count as applied.
    QTest::newRow("reformatted copy succeeded") << QList<Run>{{me, Q, reformatted, ok}} << Applied << 0 << -1;
    QTest::newRow("account in other case") << QList<Run>{{"SCOTT@orcl", P, C, ok}} << Applied << 0 << 0;
    // Two matching successes: the later one, run 1, is named.
    QTest::newRow("the latest success named")
        << QList<Run>{{me, Q, C, ok}, {me, P, C, ok}} << Applied << 1 << 1;
    // A later failure does not undo an earlier success of the same text.
    QTest::newRow("applied though it failed since")
        << QList<Run>{{me, P, C, ok}, {me, P, C, failed}} << Applied << 0 << 1;
    QTest::newRow("applied before changed")
        << QList<Run>{{me, Q, C, ok}, {me, P, other, ok}} << Applied << 0 << 1;
    QTest::newRow("path succeeded with other text") << QList<Run>{{me, P, other, ok}} << Changed << 0 << 0;
    QTest::newRow("changed before failed last time")
        << QList<Run>{{me, P, other, ok}, {me, P, C, failed}} << Changed << 0 << 1;
    // Run 2 was stopped, so the success named is run 1 while the last run is run 2.
    QTest::newRow("latest success at the path named")
        << QList<Run>{{me, P, other, ok}, {me, P, other + "--\n", ok}, {me, P, other, stopped}} << Changed
        << 1 << 2;
    QTest::newRow("same name elsewhere says nothing") << QList<Run>{{me, Q, other, ok}} << New << -1 << -1;
    QTest::newRow("failed, never succeeded") << QList<Run>{{me, P, C, failed}} << FailedLast << -1 << 0;
    // A failure with other text then a stop with this text: no success anywhere, so
    // FailedLastTime.
    QTest::newRow("stopped") << QList<Run>{{me, P, other, failed}, {me, P, C, stopped}} << FailedLast << -1
                             << 1;
    // Failures elsewhere neither apply nor change anything, so the file is New.
    QTest::newRow("failed elsewhere only") << QList<Run>{{me, Q, C, failed}} << New << -1 << -1;
    QTest::newRow("failed for another user") << QList<Run>{{"system@ORCL", P, C, failed}} << New << -1 << -1;
}

// Records each fixture run at its index, then asks about the one file P with content C.
void TestLedger::states()
{
    QFETCH(QList<Run>, runs);
    QFETCH(int, kind);
    QFETCH(int, success);
    QFETCH(int, last);

    QTemporaryDir dir;
    RunLedger ledger;
    QVERIFY2(ledger.Open(dir.path() + "/history.db"), qPrintable(ledger.Error()));
    for (int i = 0; i < runs.size(); ++i)
        QVERIFY2(ledger.Record(Entry(runs[i], i)), qPrintable(ledger.Error()));

    const QString path = "/deploy/r2/01_ddl.sql";
    QList<LedgerState> states;
    QVERIFY2(
        ledger.States("scott@ORCL", {{path, ScriptDigest::OfBytes("create table t (x int);\n")}}, states),
        qPrintable(ledger.Error()));
    QCOMPARE(states.size(), 1);
    const LedgerState& s = states[0];
    QCOMPARE(s.path, path);
    QCOMPARE(int(s.kind), kind);
    if (success < 0) {
        QVERIFY(!s.successTime.isValid());
    } else {
        // The expected time is rebuilt through Entry from the same index.
        QCOMPARE(s.successTime, Entry(runs[success], success).started);
        QCOMPARE(s.successAccount, runs[success].account);
        QCOMPARE(s.successPath, runs[success].path);
    }
    QCOMPARE(s.HasLastRun(), last >= 0);
    if (last >= 0) {
        QCOMPARE(s.lastTime, Entry(runs[last], last).started);
        QCOMPARE(s.lastResult, runs[last].result);
    }
}

// Records 300 runs in one call; i % 3 picks a matching success, a success of older text, or a
// failure.
void TestLedger::statesOfManyFilesInOneCall()
{
    QTemporaryDir dir;
    RunLedger ledger;
    QVERIFY2(ledger.Open(dir.path() + "/history.db"), qPrintable(ledger.Error()));
    const QString me = "app@DB";
    QList<LedgerEntry> entries;
    for (int i = 0; i < 300; ++i) {
        const QString path = QStringLiteral("/r/%1.sql").arg(i);
        const QByteArray text = "select " + QByteArray::number(i) + " from dual;\n";
        if (i % 3 == 0)
            entries << Entry({me, path, text, LedgerResult::Succeeded}, i);
        else if (i % 3 == 1)
            entries << Entry({me, path, "-- old\n" + text, LedgerResult::Succeeded}, i);
        else
            entries << Entry({me, path, text, LedgerResult::Failed}, i);
    }
    QVERIFY2(ledger.Record(entries), qPrintable(ledger.Error()));

    QList<RunLedger::File> files;
    QList<LedgerStateKind> expected;
    // Asked in reverse order, so the answer must follow the order of the request, not of storage.
    for (int i = 299; i >= 0; --i) {
        files.append({QStringLiteral("/r/%1.sql").arg(i),
                      ScriptDigest::OfBytes("select " + QByteArray::number(i) + " from dual;\n")});
        expected << (i % 3 == 0   ? LedgerStateKind::Applied
                     : i % 3 == 1 ? LedgerStateKind::Changed
                                  : LedgerStateKind::FailedLastTime);
    }
    // Never seen; and a file that could not be read, at a path that succeeded.
    files.append({"/r/new.sql", ScriptDigest::OfBytes("select 'new' from dual;\n")});
    expected << LedgerStateKind::New;
    // An invalid digest, as for an unreadable file, cannot match any text; the path did succeed,
    // so it is Changed. This path also appears twice in the request.
    files.append({"/r/0.sql", ScriptDigest()});
    expected << LedgerStateKind::Changed;

    QList<LedgerState> states;
    QVERIFY2(ledger.States(me, files, states), qPrintable(ledger.Error()));
    // One state per requested file, in the same order, duplicates included.
    QCOMPARE(states.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        QCOMPARE(states[i].path, files[i].path);
        QCOMPARE(states[i].kind, expected[i]);
    }
}

void TestLedger::describe()
{
    // A default state is New and describes itself as an empty string.
    LedgerState s;
    s.path = "/r2/01_ddl.sql";
    QCOMPARE(s.Describe(), QString());
    QCOMPARE(LedgerState::KindName(s.kind), QStringLiteral("new"));

    const QDateTime when = QDateTime(QDate(2026, 12, 13), QTime(6, 3, 59), Qt::UTC);
    // Expected text is in local time to the minute; the 59 seconds are not shown.
    const QString local = when.toLocalTime().toString("yyyy-MM-dd HH:mm");
    s.kind = LedgerStateKind::Applied;
    s.successTime = when;
    s.successAccount = "scott@ORCL";
    s.successPath = s.path;
    QCOMPARE(s.Describe(), "已于 " + local + " 在 scott@ORCL 执行成功");
    s.successPath = "/r1/01_ddl.sql";
    // When the success was at another path, the message adds that earlier file.
    QCOMPARE(s.Describe(), "已于 " + local + " 在 scott@ORCL 执行成功（当时的文件：/r1/01_ddl.sql）");
    QCOMPARE(LedgerState::KindName(s.kind), QStringLiteral("applied"));

    s.kind = LedgerStateKind::Changed;
    // The Changed message names no time or account.
    QCOMPARE(s.Describe(), QStringLiteral("内容已修改：上次成功执行的是另一版本"));
    QCOMPARE(LedgerState::KindName(s.kind), QStringLiteral("changed"));

    s.kind = LedgerStateKind::FailedLastTime;
    s.lastTime = when;
    s.lastResult = LedgerResult::Failed;
    // The FailedLastTime message depends on lastResult: one wording for a failure, another for a
    // stop.
    QCOMPARE(s.Describe(), "上次于 " + local + " 执行失败");
    s.lastResult = LedgerResult::Stopped;
    QCOMPARE(s.Describe(), "上次于 " + local + " 执行时被停止");
    QCOMPARE(LedgerState::KindName(s.kind), QStringLiteral("failed last time"));
}

// The second number of each pair is the start in minutes after kFirstStart; two runs share minute
// 4. The other account's run must never appear.
void TestLedger::historyNewestFirstFilteredAndPaged()
{
    QTemporaryDir dir;
    RunLedger ledger;
    QVERIFY2(ledger.Open(dir.path() + "/history.db"), qPrintable(ledger.Error()));
    const QString me = "scott@ORCL";
    // Recorded out of time order; two start in the same millisecond.
    const QList<QPair<Run, int>> runs = {
        {{me, "/r/a.sql", "a", LedgerResult::Succeeded}, 3},
        {{me, "/r/B.sql", "b", LedgerResult::Failed}, 1},
        {{"other@ORCL", "/r/b.sql", "b", LedgerResult::Succeeded}, 2},
        {{me, "/r/100%_done.sql", "c", LedgerResult::Stopped}, 5},
        {{me, "/r/100x done.sql", "d", LedgerResult::Succeeded}, 4},
        {{me, "/r/e.sql", "e", LedgerResult::Succeeded}, 4},
    };
    for (int i = 0; i < runs.size(); ++i) {
        LedgerEntry e = Entry(runs[i].first, runs[i].second);
        e.logFile = QStringLiteral("run-%1.log").arg(i);
        // Distinct exit codes and log names, so the row read back can be traced to its record.
        e.exitCode = 40 + i;
        QVERIFY2(ledger.Record(e), qPrintable(ledger.Error()));
    }

    const auto paths = [](const QList<LedgerEntry>& rows) {
        QStringList out;
        for (const LedgerEntry& e : rows)
            out << e.path;
        return out;
    };
    QList<LedgerEntry> rows;
    QVERIFY2(ledger.History(RunLedger::HistoryQuery(me), rows), qPrintable(ledger.Error()));
    // Newest first; of the two in the same millisecond the later recorded first.
    QCOMPARE(paths(rows),
             QStringList({"/r/100%_done.sql", "/r/e.sql", "/r/100x done.sql", "/r/a.sql", "/r/B.sql"}));

    // Every field comes back as recorded, the empty ones filled in.
    const LedgerEntry& e = rows[4];
    QVERIFY(e.id > 0);
    QCOMPARE(e.account, me);
    // Derived from the last part of the path; Entry never set it.
    QCOMPARE(e.fileName, QStringLiteral("B.sql"));
    QCOMPARE(e.digest.bytes, ScriptDigest::OfBytes("b").bytes);
    QCOMPARE(e.digest.text, ScriptDigest::OfBytes("b").text);
    QCOMPARE(e.digest.size, 1);
    QCOMPARE(e.started, kFirstStart.addSecs(60));
    QCOMPARE(e.started.timeSpec(), Qt::UTC);
    QCOMPARE(e.durationMs, 1500);
    QCOMPARE(e.result, LedgerResult::Failed);
    QCOMPARE(e.exitCode, 41);
    QCOMPARE(e.logFile, QStringLiteral("run-1.log"));
    // The ledger fills in the operating system user and host from the current process.
    QCOMPARE(e.osUser, QString::fromLocal8Bit(getpwuid(geteuid())->pw_name));
    QCOMPARE(e.host, QSysInfo::machineHostName());
    QCOMPARE(rows[0].result, LedgerResult::Stopped);

    // Pages of two, each after the last row of the one before.
    RunLedger::HistoryQuery page(me);
    page.limit = 2;
    QStringList paged;
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(ledger.History(page, rows), qPrintable(ledger.Error()));
        QCOMPARE(rows.size(), i < 2 ? 2 : i == 2 ? 1 : 0);
        paged << paths(rows);
        if (!rows.isEmpty())
            page = page.After(rows.last());
    }
    QCOMPARE(paged,
             QStringList({"/r/100%_done.sql", "/r/e.sql", "/r/100x done.sql", "/r/a.sql", "/r/B.sql"}));

    // The filter: letters in any case, its % and _ literal, the log file's name searched too.
    const QList<QPair<QString, QStringList>> filters = {
        {"b.SQL", {"/r/B.sql"}},
        {"100%", {"/r/100%_done.sql"}},
        {"%_d", {"/r/100%_done.sql"}},
        {"run-0", {"/r/a.sql"}},
        {"无", {}},
    };
    for (const auto& [filter, expected] : filters) {
        RunLedger::HistoryQuery q(me, filter);
        QVERIFY2(ledger.History(q, rows), qPrintable(ledger.Error()));
        QVERIFY2(paths(rows) == expected, qPrintable(filter + ": " + paths(rows).join(", ")));
    }
}

// Both children start from an empty folder, so they also race to create the file and its schema.
void TestLedger::twoWritersAtOnce()
{
    // Two processes create the same new ledger and write to it at the same moment, one row per
    // call as a batch does.
    constexpr int kRows = 200;
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.db";
    // A pipe used as a starting gate: nothing is ever written, and closing the write end releases
    // everyone.
    int gate[2];
    QVERIFY(pipe(gate) == 0);
    QList<pid_t> writers;
    QList<int> reports;
    for (const char* account : {"a@DB", "b@DB"}) {
        int report[2];
        QVERIFY(pipe(report) == 0);
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child drops its copy of the write end; otherwise its own copy would keep the
            // gate shut.
            close(gate[1]);
            close(report[0]);
            char c;
            // Waits until the parent closes the gate, so both start together.
            while (read(gate[0], &c, 1) > 0) {
            }
            QString error;
            RunLedger ledger;
            if (!ledger.Open(path))
                error = ledger.Error();
            for (int i = 0; i < kRows && error.isEmpty(); ++i) {
                if (!ledger.Record(Entry({QString::fromLatin1(account), QStringLiteral("/r/%1.sql").arg(i),
                                          QByteArray::number(i), LedgerResult::Succeeded},
                                         i)))
                    error = ledger.Error();
            }
            // An empty report means every Open and Record succeeded; any text is the first error.
            const QByteArray out = error.toUtf8();
            const ssize_t written = write(report[1], out.constData(), size_t(out.size()));
            _exit(written == out.size() ? 0 : 1);
        }
        // Without this the parent's copy would keep the report pipe from reaching end of file.
        close(report[1]);
        writers << pid;
        reports << report[0];
    }
    // The parent's own read end is not needed; closing the write end opens the gate.
    close(gate[0]);
    close(gate[1]);
    for (int i = 0; i < writers.size(); ++i) {
        QByteArray said;
        char buffer[1024];
        ssize_t n;
        // The report is drained before waitpid, so a child never blocks writing into a full pipe.
        while ((n = read(reports[i], buffer, sizeof buffer)) > 0)
            said.append(buffer, n);
        close(reports[i]);
        int status = 0;
        QCOMPARE(waitpid(writers[i], &status, 0), writers[i]);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY2(said.isEmpty(), said.constData());
    }

    RunLedger ledger;
    QVERIFY2(ledger.Open(path), qPrintable(ledger.Error()));
    // Each account must have exactly kRows rows with kRows distinct paths: nothing lost, nothing
    // doubled.
    for (const QString account : {"a@DB", "b@DB"}) {
        QList<LedgerEntry> rows;
        RunLedger::HistoryQuery q(account);
        // Set well above kRows so a page limit cannot hide rows.
        q.limit = 10 * kRows;
        QVERIFY2(ledger.History(q, rows), qPrintable(ledger.Error()));
        QCOMPARE(rows.size(), kRows);
        QSet<QString> paths;
        for (const LedgerEntry& e : rows)
            paths.insert(e.path);
        QCOMPARE(paths.size(), kRows);
    }
}

void TestLedger::privateFileAndNoSymlinkFollowed()
{
    // Whatever the umask says: none that opens the file to others, none that shuts out its owner.
    for (const mode_t mask : {mode_t(0), mode_t(0277)}) {
        QTemporaryDir dir;
        const QString path = dir.path() + "/history.db";
        const mode_t old = umask(mask);
        // Restores the umask even when a check fails and leaves the loop early.
        const auto restore = qScopeGuard([old] { umask(old); });
        RunLedger ledger;
        QVERIFY2(ledger.Open(path), qPrintable(ledger.Error()));
        QVERIFY2(ledger.Record(Entry({"a@DB", "/r/1.sql", "x", LedgerResult::Succeeded}, 0)),
                 qPrintable(ledger.Error()));
        QCOMPARE(FileMode(path), 0600);
        // SQLite's companions while it is open carry the same mode.
        QCOMPARE(FileMode(path + "-wal"), 0600);
        QCOMPARE(FileMode(path + "-shm"), 0600);
    }

    // A link on the way to the folder is fine: only the file's own name must not be one.
    QTemporaryDir real;
    // A symbolic link standing for the folder; the ledger must accept a link in the directory part
    // of the path.
    QVERIFY(QFile::link(real.path(), dbPath("linked-folder")));
    {
        RunLedger viaLink;
        QVERIFY2(viaLink.Open(dbPath("linked-folder") + "/history.db"), qPrintable(viaLink.Error()));
        QVERIFY(viaLink.Record(Entry({"a@DB", "/r/1.sql", "x", LedgerResult::Succeeded}, 0)));
    }
    // The file itself was made in the real folder, with the private mode.
    QCOMPARE(FileMode(real.path() + "/history.db"), 0600);

    // A ledger another program left open to everybody is closed up again.
    const QString wide = WriteTestFile(dbPath("wide.db"), QByteArray());
    QVERIFY(::chmod(QFile::encodeName(wide).constData(), 0666) == 0);
    RunLedger ledger;
    QVERIFY2(ledger.Open(wide), qPrintable(ledger.Error()));
    QCOMPARE(FileMode(wide), 0600);
}

void TestLedger::refusedNames_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the ledger's path
    QTest::newRow("link to a file") << "link"
                                    << "执行历史文件%1是符号链接，为安全起见不予使用";
    QTest::newRow("dangling link") << "dangling"
                                   << "执行历史文件%1是符号链接，为安全起见不予使用";
    QTest::newRow("folder") << "folder"
                            << "执行历史文件%1不是普通文件";
    QTest::newRow("FIFO") << "fifo"
                          << "执行历史文件%1不是普通文件";
    // A missing parent folder is not created; the message carries the system's text for ENOENT.
    QTest::newRow("no such folder") << "missing"
                                    << "无法打开执行历史文件%1：" + QString::fromLocal8Bit(strerror(ENOENT));
}

void TestLedger::refusedNames()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // A file that a link may point to; it must stay unchanged in content and mode.
    const QString victim = dir.path() + "/victim";
    const QByteArray kept = "not for the ledger\n";
    WriteTestFile(victim, kept);
    QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0644) == 0);
    QString path = dir.path() + "/history.db";
    if (kind == "link")
        QVERIFY(QFile::link(victim, path));
    else if (kind == "dangling")
        QVERIFY(QFile::link(dir.path() + "/made-through-link", path));
    else if (kind == "folder")
        QVERIFY(QDir().mkdir(path));
    else if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    else
        path = dir.path() + "/none/history.db";

    RunLedger ledger;
    // Open fails, and later calls keep failing with the same message rather than a new one.
    QVERIFY(!ledger.Open(path));
    QCOMPARE(ledger.Error(), message.arg(path));
    QVERIFY(!ledger.IsOpen());
    QVERIFY(!ledger.Record(Entry({"a@DB", "/r/1.sql", "x", LedgerResult::Succeeded}, 0)));
    QCOMPARE(ledger.Error(), message.arg(path));
    // Nothing was made or changed through the name.
    QCOMPARE(ReadAll(victim), kept);
    QCOMPARE(FileMode(victim), 0644);
    QVERIFY(!QFileInfo::exists(dir.path() + "/made-through-link"));
    // Only the victim and the refused name itself, or the victim alone when the folder is missing;
    // no journal or other file has appeared.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                 .size(),
             kind == "missing" ? 1 : 2);
}

// The version is kept in SQLite's user_version, read here without the ledger.
void TestLedger::schemaVersionStored()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.db";
    {
        RunLedger ledger;
        QVERIFY2(ledger.Open(path), qPrintable(ledger.Error()));
        QVERIFY2(ledger.Record(Entry({"a@DB", "/r/1.sql", "x", LedgerResult::Succeeded}, 0)),
                 qPrintable(ledger.Error()));
    }
    QCOMPARE(StoredVersion(path), RunLedger::SchemaVersion);
    QCOMPARE(RunLedger::SchemaVersion, 2);
    // Opened again: the row is there, nothing made twice.
    RunLedger again;
    QVERIFY2(again.Open(path), qPrintable(again.Error()));
    QList<LedgerEntry> rows;
    QVERIFY(again.History(RunLedger::HistoryQuery("a@DB"), rows));
    QCOMPARE(rows.size(), 1);
}

void TestLedger::versionOneLedgerMigrated()
{
    // A ledger as the first version wrote it, with one run.
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.db";
    // A version-1 file built by hand, holding one run and marked user_version 1.
    QVERIFY(ExecSql(path, "CREATE TABLE runs (id INTEGER PRIMARY KEY, account TEXT NOT NULL COLLATE NOCASE,"
                          " path TEXT NOT NULL, file_name TEXT NOT NULL, bytes_sha256 BLOB NOT NULL,"
                          " text_sha256 BLOB NOT NULL, size INTEGER NOT NULL, started_ms INTEGER NOT NULL,"
                          " duration_ms INTEGER NOT NULL, result TEXT NOT NULL CHECK (result IN"
                          " ('succeeded', 'failed', 'stopped')), exit_code INTEGER NOT NULL,"
                          " log_file TEXT NOT NULL, os_user TEXT NOT NULL, host TEXT NOT NULL);"
                          "CREATE INDEX runs_by_text ON runs (account, text_sha256, started_ms)"
                          " WHERE result = 'succeeded';"
                          "CREATE INDEX runs_by_path ON runs (account, path, started_ms);"
                          "CREATE INDEX runs_by_time ON runs (account, started_ms);"
                          "INSERT INTO runs VALUES (1, 'a@DB', '/r/1.sql', '1.sql', x'00', x'00', 1,"
                          " 1797055380000, 10, 'succeeded', 0, 'x.log', 'op', 'host');"
                          "PRAGMA user_version = 1;"));
    RunLedger ledger;
    // Open upgrades the file to version 2 in place; the old row survives.
    QVERIFY2(ledger.Open(path), qPrintable(ledger.Error()));
    QCOMPARE(StoredVersion(path), 2);
    QList<LedgerEntry> rows;
    QVERIFY(ledger.History(RunLedger::HistoryQuery("a@DB"), rows));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].path, QStringLiteral("/r/1.sql"));
    LedgerCheck check;
    check.account = "a@DB";
    check.kind = LedgerCheck::InvalidObjects();
    // Recording a check works on the upgraded file.
    QVERIFY2(ledger.RecordCheck(check), qPrintable(ledger.Error()));
}

void TestLedger::checksKeptWithTheirObjects()
{
    QTemporaryDir dir;
    RunLedger ledger;
    QVERIFY2(ledger.Open(dir.path() + "/history.db"), qPrintable(ledger.Error()));
    LedgerCheck passed;
    passed.account = "scott@ORCL";
    passed.kind = LedgerCheck::InvalidObjects();
    passed.time = kFirstStart;
    passed.message = "失效对象检查: 新失效 0 个，执行前已失效 0 个";
    // RecordCheck stores the check's new id back into the object passed in.
    QVERIFY2(ledger.RecordCheck(passed), qPrintable(ledger.Error()));
    LedgerCheck found = passed;
    found.time = kFirstStart.addSecs(60);
    found.result = LedgerCheckResult::Found;
    found.logFile = "20261213-060400.log";
    found.objects = {{"PACKAGE BODY", "PKG_REPORT", true, 12, 5, "PLS-00103: Encountered"},
                     {"VIEW", "V_OLD", false, 0, 0, ""}};
    QVERIFY2(ledger.RecordCheck(found), qPrintable(ledger.Error()));
    // Ids grow in recording order.
    QVERIFY(found.id > passed.id);
    LedgerCheck other = passed;
    other.account = "app@TEST";
    QVERIFY(ledger.RecordCheck(other));

    QList<LedgerCheck> checks;
    // The account matches regardless of case; the app@TEST check is left out, and 10 is the most
    // rows wanted.
    QVERIFY2(ledger.Checks("SCOTT@orcl", 10, checks), qPrintable(ledger.Error()));
    QCOMPARE(checks.size(), 2);
    // Newest first, each with what it named.
    QCOMPARE(checks[0].id, found.id);
    QCOMPARE(checks[0].result, LedgerCheckResult::Found);
    QCOMPARE(checks[0].time, found.time);
    QCOMPARE(checks[0].logFile, found.logFile);
    QCOMPARE(checks[0].objects.size(), 2);
    // Objects come back in the order they were recorded, with every field.
    const LedgerCheckObject& body = checks[0].objects[0];
    QCOMPARE(QStringList({body.type, body.name, QString::number(body.errorLine),
                          QString::number(body.errorPosition), body.errorText}),
             QStringList({"PACKAGE BODY", "PKG_REPORT", "12", "5", "PLS-00103: Encountered"}));
    QVERIFY(body.isNew);
    QVERIFY(!checks[0].objects[1].isNew);
    QCOMPARE(checks[1].result, LedgerCheckResult::Passed);
    QVERIFY(checks[1].objects.isEmpty());
    // User and host are filled in by the ledger, since the test left them empty.
    QVERIFY(!checks[1].osUser.isEmpty() && !checks[1].host.isEmpty());
}

void TestLedger::otherFilesLeftAlone_data()
{
    QTest::addColumn<QByteArray>("sql");
    QTest::addColumn<QString>("message"); // %1: the path
    // A higher user_version than the ledger knows is refused, and the message names that version.
    QTest::newRow("written by a newer version")
        << QByteArray("CREATE TABLE runs (id INTEGER PRIMARY KEY); PRAGMA user_version = 3;")
        << "执行历史文件%1由更新版本的程序写入（格式版本3），本程序无法使用";
    // A database without the ledger's table is refused rather than taken over.
    QTest::newRow("another program's database")
        << QByteArray("CREATE TABLE notes (x TEXT); INSERT INTO notes VALUES ('mine');")
        << "%1不是执行历史文件，未作任何改动";
}

void TestLedger::otherFilesLeftAlone()
{
    QFETCH(QByteArray, sql);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.db";
    QVERIFY(ExecSql(path, sql.constData()));
    // A byte snapshot taken before Open, to show nothing was written.
    const QByteArray before = ReadAll(path);

    RunLedger ledger;
    QVERIFY(!ledger.Open(path));
    QCOMPARE(ledger.Error(), message.arg(path));
    // Close too must leave the file as it was.
    ledger.Close();
    QCOMPARE(ReadAll(path), before);
}

void TestLedger::damagedFileReportedAndKept_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("not a database at all") << "garbage";
    QTest::newRow("cut short") << "cut";
}

void TestLedger::damagedFileReportedAndKept()
{
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.db";
    if (damage == "garbage") {
        QByteArray noise;
        // 8192 bytes of fixed noise, the same on every run.
        for (int i = 0; i < 8192; ++i)
            noise += char((i * 7919 + 13) % 251);
        WriteTestFile(path, noise);
    } else {
        {
            RunLedger ledger;
            QVERIFY2(ledger.Open(path), qPrintable(ledger.Error()));
            QList<LedgerEntry> entries;
            // Many long paths make a file of many pages, so cutting it to a third removes real
            // data and not just free space.
            for (int i = 0; i < 3000; ++i)
                entries << Entry({"a@DB", QStringLiteral("/release/%1/").arg(i) + QString(100, 'x'),
                                  QByteArray::number(i), LedgerResult::Succeeded},
                                 i);
            QVERIFY2(ledger.Record(entries), qPrintable(ledger.Error()));
        }
        // The last connection has folded the journal into the file.
        QVERIFY(!QFileInfo::exists(path + "-wal"));
        QFile f(path);
        QVERIFY(f.resize(f.size() / 3));
    }
    // Already private, so Open has no mode to correct and the only reaction tested is to the
    // damage.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0600) == 0);
    const QByteArray before = ReadAll(path);

    RunLedger ledger;
    QList<LedgerEntry> rows;
    QList<LedgerState> states;
    RunLedger::HistoryQuery all("a@DB");
    all.limit = 100000;
    // The damage may show at Open or only on a later read; the chain stops at the first failure.
    const bool read = ledger.Open(path) && ledger.History(all, rows) &&
                      ledger.States("a@DB", {{"/r/x.sql", ScriptDigest::OfBytes("x")}}, states);
    QVERIFY(!read);
    const QString prefix = "执行历史文件" + path + "已损坏，未作任何改动，请移走或修复后再试：";
    QVERIFY2(ledger.Error().startsWith(prefix), qPrintable(ledger.Error()));
    // The error is also waiting to be taken once, as the same message.
    QCOMPARE(ledger.TakeUnreportedError(), ledger.Error());
    // Once damage is found, writing is refused, so nothing is added to the damaged file.
    QVERIFY(!ledger.Record(Entry({"a@DB", "/r/1.sql", "x", LedgerResult::Succeeded}, 0)));
    ledger.Close();
    // Still there, byte for byte, for the operator to look at.
    QCOMPARE(ReadAll(path), before);
}

// Runs in a child because both the ignored SIGXFSZ and the lowered limit would otherwise stay with
// the test process.
void TestLedger::fullDiskReportedOnceAndRunsGoOn()
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/history.db";
    // A file size limit stands in for a full disk: every write beyond it fails with EFBIG.
    const QStringList said = InChild([&] {
        QStringList out;
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        RunLedger ledger;
        if (!ledger.Open(path))
            return QStringList{"open: " + ledger.Error()};
        rlimit limit;
        getrlimit(RLIMIT_FSIZE, &limit);
        const rlimit saved = limit;
        // A one-byte limit makes any growth of the file fail.
        limit.rlim_cur = 1;
        setrlimit(RLIMIT_FSIZE, &limit);
        const LedgerEntry lost = Entry({"a@DB", "/r/lost.sql", "x", LedgerResult::Succeeded}, 0);
        out << (ledger.Record(lost) ? "recorded" : "first: " + ledger.Error());
        // The first failure is handed over once for reporting.
        out << "take: " + ledger.TakeUnreportedError();
        out << (ledger.Record(lost) ? "recorded" : "second failed");
        // The repeated failure adds no new report, so a batch of failing runs is reported only
        // once.
        out << "take again: " + ledger.TakeUnreportedError();
        // Restoring the limit must let the same ledger write again without reopening.
        setrlimit(RLIMIT_FSIZE, &saved);
        const LedgerEntry kept = Entry({"a@DB", "/r/kept.sql", "x", LedgerResult::Succeeded}, 1);
        out << (ledger.Record(kept) ? "recorded" : "after: " + ledger.Error());
        return out;
    });
    QCOMPARE(said.size(), 5);
    const QString prefix = "无法写入执行历史文件" + path + "：";
    QVERIFY2(said[0].startsWith("first: " + prefix), qPrintable(said[0]));
    // mid(7) drops "first: ", 7 characters, leaving the error the first Record gave.
    QCOMPARE(said[1], "take: " + said[0].mid(7));
    QCOMPARE(said[2], QStringLiteral("second failed"));
    QCOMPARE(said[3], QStringLiteral("take again: "));
    QCOMPARE(said[4], QStringLiteral("recorded"));

    RunLedger ledger;
    QVERIFY2(ledger.Open(path), qPrintable(ledger.Error()));
    QList<LedgerEntry> rows;
    QVERIFY(ledger.History(RunLedger::HistoryQuery("a@DB"), rows));
    // Only the run recorded after recovery is stored; neither attempt at the lost run left a row.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].path, QStringLiteral("/r/kept.sql"));
}

QTEST_GUILESS_MAIN(TestLedger)
#include "tst_ledger.moc"
