/*
 * Runs the sqlplus client from temporary copies of a home against case files and two fixed
 * scenarios. Home builds bin and work folders, runs standin-admin to completion and starts the
 * client without waiting, merging its output channels. The scripts test writes a case's files,
 * runs an optional prepare client and compares normalized output, then the exit code. The
 * concurrency test reads the SQLite database file directly after parallel clients finish. The
 * interrupt test sends SIGINT once a script has printed a marker.
 */
#include "CaseFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <iconv.h>
#include <sqlite3.h>

namespace {

// How long one case may take: the longest cases run for a minute under the sanitizers on a busy
// machine.
constexpr int kCaseMs = 300000;

// A fresh Oracle home per test: the binaries are copied, so that their home resolves to the copy.
class Home
{
public:
    Home()
    {
        QDir(dir.path()).mkpath("bin");
        QDir(dir.path()).mkpath("work");
        for (const char* exe : {"sqlplus", "standin-admin"}) {
            QString target = bin(exe);
            QFile::copy(QString(STANDIN_BIN_DIR) + "/" + exe, target);
            // Adds owner-execute to whatever permissions the copy has, so the client can be
            // started from the copy.
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
        }
    }
    QString bin(const QString& exe) const { return dir.path() + "/bin/" + exe; }
    QString work() const { return dir.path() + "/work"; }
    QString root() const { return dir.path(); }

    int admin(const QStringList& args) const
    {
        QProcess p;
        p.start(bin("standin-admin"), args);
        p.waitForFinished(-1);
        // A crash returns -1, so callers comparing with 0 fail on it too.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // The caller owns the returned process. Without input, stdin is the null device; with input,
    // the text is written and the channel closed.
    QProcess* client(const QStringList& args, const QString& input, bool hasInput,
                     const QStringList& env = {}) const
    {
        auto* p = new QProcess;
        p->setWorkingDirectory(work());
        p->setProcessChannelMode(QProcess::MergedChannels);
        // The client's character set comes from NLS_LANG: only a case sets it.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("NLS_LANG");
        for (const QString& line : env)
            e.insert(line.section('=', 0, 0), line.section('=', 1));
        p->setProcessEnvironment(e);
        if (!hasInput)
            p->setStandardInputFile(QProcess::nullDevice());
        p->start(bin("sqlplus"), args);
        if (hasInput) {
            p->write(input.toUtf8());
            // Closing the write channel gives the client end of file, so it stops reading once the
            // input is used up.
            p->closeWriteChannel();
        }
        return p;
    }

    QTemporaryDir dir;
};

// text in an encoding iconv knows, for scripts written in another character set.
QByteArray encoded(const QString& text, const QString& encoding)
{
    const QByteArray utf8 = text.toUtf8();
    if (encoding.isEmpty())
        return utf8;
    iconv_t cd = iconv_open(encoding.toLatin1().constData(), "UTF-8");
    if (cd == iconv_t(-1))
        return {};
    // Each input byte gets four output bytes plus slack. An empty result means failure to the
    // caller, and a case file's text always ends in "\n", so a successful conversion is never
    // empty.
    QByteArray out(utf8.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size());
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    const bool ok = iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1);
    iconv_close(cd);
    if (!ok)
        return {};
    // Drops the unused tail of the buffer.
    out.resize(out.size() - qsizetype(outLeft));
    return out;
}

QString normalize(QString text, const Home& home)
{
    // Matches the banner's weekday, month, day, time and year, so output from any run compares
    // equal to "<date>" in a case.
    static const QRegularExpression date(
        "Production on [A-Z][a-z]{2} [A-Z][a-z]{2} \\d+ \\d\\d:\\d\\d:\\d\\d \\d{4}");
    text.replace(date, "Production on <date>");
    // The home is a fresh temporary folder each run, so its path becomes "<home>".
    text.replace(home.root(), "<home>");
    return text;
}

QString firstDifference(const QString& actual, const QString& expected)
{
    const QStringList a = actual.split('\n'), e = expected.split('\n');
    for (int i = 0; i < qMax(a.size(), e.size()); ++i) {
        QString x = i < a.size() ? a[i] : "<missing>", y = i < e.size() ? e[i] : "<missing>";
        if (x != y)
            return QString("line %1\n  actual:   [%2]\n  expected: [%3]").arg(i + 1).arg(x, y);
    }
    return {};
}

} // namespace

class StandinClientTest : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data();
    void scripts();
    void concurrentClientsKeepTheDatabaseConsistent();
    void interruptCancelsTheCallAndEndsTheScripts_data();
    void interruptCancelsTheCallAndEndsTheScripts();
};

void StandinClientTest::scripts_data()
{
    QTest::addColumn<QString>("path");
    QDir dir(STANDIN_CASES_DIR);
    // Sorted by name, one row per .case file, named after the file.
    for (const QString& f : dir.entryList({"*.case"}, QDir::Files, QDir::Name))
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

void StandinClientTest::scripts()
{
    QFETCH(QString, path);
    QString error;
    CaseFile c = CaseFile::load(path, &error);
    // A broken case file fails before any home or process is made.
    QVERIFY2(error.isEmpty(), qPrintable(error));

    Home home;
    QVERIFY(home.dir.isValid());
    const QStringList setup =
        c.setup.isEmpty() ? QStringList{"create-service orcl", "create-user ORCL scott tiger"} : c.setup;
    for (const QString& line : setup)
        QCOMPARE(home.admin(QProcess::splitCommand(line)), 0); // "pass word" stays one argument
    for (const auto& file : c.files) {
        QFile f(home.work() + "/" + file.name);
        // Creates subfolders for file names that contain them.
        QDir().mkpath(QFileInfo(f).absolutePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray bytes = encoded(file.text, file.encoding);
        // Empty bytes mean iconv could not open the encoding or convert the text.
        QVERIFY2(!bytes.isEmpty(), qPrintable("cannot write " + file.name + " as " + file.encoding));
        f.write(bytes);
    }
    if (!c.prepare.isEmpty()) {
        // The prepare run uses the case's environment, and it must end with code 0 before the real
        // run starts.
        std::unique_ptr<QProcess> before(home.client({"-S", "scott/tiger@orcl"}, c.prepare, true, c.env));
        QVERIFY(before->waitForFinished(kCaseMs));
        QCOMPARE(before->exitCode(), 0);
    }
    std::unique_ptr<QProcess> p(home.client(c.args, c.stdinText, c.hasStdin, c.env));
    QVERIFY(p->waitForFinished(kCaseMs));
    // A crash fails here, before its partial output is compared.
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    const QString actual = normalize(QString::fromUtf8(p->readAll()), home);
    // Output is checked before the exit code, so a mismatch reports the text and the first
    // differing line.
    if (actual != c.output)
        QFAIL(qPrintable("output differs at " + firstDifference(actual, c.output) + "\n--- actual output:\n" +
                         actual));
    QCOMPARE(p->exitCode(), c.exitCode);
}

void StandinClientTest::concurrentClientsKeepTheDatabaseConsistent()
{
    Home home;
    QCOMPARE(home.admin({"create-service", "orcl"}), 0);
    QCOMPARE(home.admin({"create-user", "orcl", "scott", "tiger"}), 0);
    {
        std::unique_ptr<QProcess> p(
            home.client({"-S", "scott/tiger@orcl"},
                        "create table log_t (client number, n number, primary key (client, n));\n"
                        "create sequence log_s;\nexit\n",
                        true));
        QVERIFY(p->waitForFinished(kCaseMs));
        QCOMPARE(p->exitCode(), 0);
    }
    const int clients = 4, rows = 150;
    std::vector<std::unique_ptr<QProcess>> running;
    for (int c = 0; c < clients; ++c) {
        QString script = "whenever sqlerror exit failure\nset feedback off\n";
        for (int n = 0; n < rows; ++n) {
            script += QString("insert into log_t values (%1, %2);\n").arg(c).arg(n);
            // Commits after rows 9, 19, … 149, fifteen times per client.
            if (n % 10 == 9)
                script += "commit;\n";
            // Runs NEXTVAL at n = 0, 25, … 125, six times per client.
            if (n % 25 == 0)
                script += "select log_s.nextval from dual;\n";
        }
        script += "exit\n";
        running.emplace_back(home.client({"-S", "scott/tiger@orcl"}, script, true));
    }
    for (auto& p : running) {
        // A client that ends with a nonzero code fails the test, since the script exits on the
        // first SQL error.
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitCode(), 0);
    }
    sqlite3* db = nullptr;
    QCOMPARE(
        sqlite3_open_v2(qPrintable(home.root() + "/oradata/ORCL.db"), &db, SQLITE_OPEN_READONLY, nullptr),
        SQLITE_OK);
    auto scalar = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        // Returns the first column of the first row, or an empty string when there is no row.
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        QString r = sqlite3_step(st) == SQLITE_ROW
                        ? QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)))
                        : QString();
        sqlite3_finalize(st);
        return r;
    };
    QCOMPARE(scalar("PRAGMA integrity_check"), QString("ok"));
    // The primary key on (client, n) rejects duplicates, so 4 × 150 = 600 rows means every insert
    // landed exactly once.
    QCOMPARE(scalar("SELECT count(*) FROM LOG_T"), QString::number(clients * rows));
    QCOMPARE(scalar("SELECT count(DISTINCT client) FROM LOG_T"), QString::number(clients));
    // Every NEXTVAL handed out a distinct number.
    QCOMPARE(scalar("SELECT next_value FROM standin_sequences WHERE name = 'LOG_S'"),
             QString::number(1 + clients * ((rows + 24) / 25)));
    sqlite3_close(db);
}

void StandinClientTest::interruptCancelsTheCallAndEndsTheScripts_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("query that never ends")
        << "with r (n) as (select 1 from dual union all select n + 1 from r) select count(*) from r;";
    QTest::newRow("PL/SQL sleep") << "exec dbms_session.sleep(600)";
}

void StandinClientTest::interruptCancelsTheCallAndEndsTheScripts()
{
    // SIGINT while a call runs: ORA-01013 for it, the scripts stop, standard input is read on.
    QFETCH(QString, statement);
    Home home;
    QCOMPARE(home.admin({"create-service", "orcl"}), 0);
    QCOMPARE(home.admin({"create-user", "orcl", "scott", "tiger"}), 0);
    QFile inner(home.work() + "/inner.sql");
    QVERIFY(inner.open(QIODevice::WriteOnly));
    inner.write(("prompt READY\n" + statement + "\nprompt not reached\n").toUtf8());
    inner.close();
    QFile outer(home.work() + "/outer.sql");
    QVERIFY(outer.open(QIODevice::WriteOnly));
    outer.write("set feedback off\ncreate table t (x number);\ninsert into t values (1);\n@inner\n"
                "prompt not reached either\n");
    outer.close();
    std::unique_ptr<QProcess> p(home.client({"-S", "scott/tiger@orcl", "@outer"},
                                            "prompt from standard input\nselect count(*) from t;\n", true));
    QVERIFY(p->waitForStarted(kCaseMs));
    QByteArray seen;
    // Waits for READY so the signal arrives while the statement runs. It stops early on a timeout
    // or when the process ends.
    while (!seen.contains("READY\n") && p->state() == QProcess::Running)
        if (p->waitForReadyRead(kCaseMs))
            seen += p->readAll();
        else
            break;
    QVERIFY2(seen.contains("READY\n"), seen.constData());
    // Uses POSIX kill with the client's process id.
    QCOMPARE(::kill(pid_t(p->processId()), SIGINT), 0);
    QVERIFY(p->waitForFinished(kCaseMs));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    // Exit code 0: the scripts are abandoned, but the commands from standard input run and the
    // client ends normally.
    QCOMPARE(p->exitCode(), 0);
    const QString output = QString::fromUtf8(seen + p->readAll());
    // The PL/SQL call is shown wrapped in BEGIN/END; the query is shown without its trailing
    // semicolon.
    const QString shown =
        statement.startsWith("exec") ? "BEGIN dbms_session.sleep(600); END;" : statement.chopped(1);
    // Neither "not reached" prompt appears. The count of 1 shows the insert made before @inner is
    // still visible after the cancel.
    QCOMPARE(output, "READY\n" + shown +
                         "\n*\nERROR at line 1:\nORA-01013: user requested cancel of current operation\n\n\n"
                         "from standard input\n\n  COUNT(*)\n----------\n         1\n\n");
}

QTEST_GUILESS_MAIN(StandinClientTest)
#include "StandinClientTest.moc"
