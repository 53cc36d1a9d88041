/*
 * Runs the built tolmarsh-run as a child process and checks its exit status, console output, JUnit
 * report, run logs, data folder and the client starts it caused. initTestCase must run first: it
 * fills m_app, m_exe, m_home, m_spyHome, m_spyLog and m_scripts, creates the services and users,
 * and writes the script folders that every test uses. init then resets the saved accounts, the run
 * ledger, the spy log and the logs before each test. Tests start the tool through run() or their
 * own QProcess with environment(), whose ORACLE_HOME points at the spy home, so each client start
 * leaves a line that spyLines() reads. readJUnit, fileLines, linesAfter, newInvalidObjects and
 * runLogText turn the outputs back into lists to compare.
 */
#include "ProcessProbe.h"
#include "RunLogText.h"
#include "TestFiles.h"
#include "foundation/VisibleText.h"
#include "login/SavedConnectionFile.h"
#include "scripts/FolderLoader.h"
#include "scripts/TScriptGrid.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The result of one run. status is the exit code, or -1 when the process crashed or timed out; out
// and err are decoded as UTF-8.
struct Outcome
{
    int status = -1;
    QString out;
    QString err;
};

// One testcase as readJUnit returns it. suite is the name of the enclosing testsuite, which is the
// account.
struct JUnitCase
{
    QString suite;
    QString name;
    QString result; // "passed", "failure", "skipped", "error"
    QString message;
    QString text;
    QString out;
    // -1 when the time attribute is missing or is not a number.
    double time = -1;
};

// The passwords initTestCase gives the users. Tests check that none of them appears in the output,
// the logs or the starts the spy records.
const QString kOrclPassword = QStringLiteral("Tiger7xq");
const QString kTestPassword = QStringLiteral("Lion8yzw");
const QString kInvPassword = QStringLiteral("Puma9vbk");

} // namespace

// tolmarsh-run end to end: the built executable, copied into an application folder of its own,
// against the stand-in client in a private Oracle home with two services. Every client start goes
// through a small spy that records its command line and environment, then runs the stand-in.
class TestCliRun : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;
    // The application folder, ending in '/', that holds the copied executable. With no data folder
    // named, set.xml, history.db, Logs and Temp are here.
    QString m_app;
    QString m_exe;
    // The client home with the real client. sql() uses it directly to prepare schemas without
    // going through the tool.
    QString m_home;
    // The ORACLE_HOME the tool is given. Its bin/sqlplus is the spy script.
    QString m_spyHome;
    // The spy's log, one line appended per client start.
    QString m_spyLog;
    // The root of the script folders written in initTestCase, ending in '/'.
    QString m_scripts;

    // Creates the parent folders, then writes the file. QVERIFY2 inside a helper only returns from
    // the helper; the calling test records the failure and goes on.
    static void write(const QString& path, const QByteArray& content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
        f.write(content);
    }

    // Runs the client directly, not the tool, with -S and a logon string and input on standard
    // input. It is true only if the client ends within 20 s with exit code 0. It sets up and
    // cleans objects for the invalid object tests.
    static bool sql(const QString& client, const QString& logon, const QByteArray& input)
    {
        QProcess p;
        p.start(client, {"-S", logon});
        p.write(input);
        p.closeWriteChannel();
        return p.waitForFinished(20000) && p.exitCode() == 0;
    }

    // Starts from the test's own environment and removes what could change the tool's choices:
    // display variables, TOLMARSH_DATA and every TOLMARSH_PASSWORD variable. After that, only what
    // a test inserts can count.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display of any kind: the tool must not need one.
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("QT_QPA_PLATFORM");
        env.remove("ORA_CRS_HOME");
        env.remove("TOLMARSH_DATA");
        // keys() is a list taken beforehand, so removing entries inside the loop does not disturb
        // the iteration.
        for (const QString& name : env.keys()) {
            if (name.startsWith("TOLMARSH_PASSWORD"))
                env.remove(name);
        }
        // Every client start goes through the spy home.
        env.insert("ORACLE_HOME", m_spyHome);
        // A fixed UTF-8 locale, which run() relies on when it decodes the output as UTF-8.
        env.insert("LC_ALL", "C.UTF-8");
        return env;
    }

    // Starts the tool with standard input at the null device, so standard input is never a
    // terminal, and waits up to timeoutMs. On a timeout it kills the tool and returns status -1
    // with err set to 'timed out'.
    Outcome run(const QStringList& args, const QProcessEnvironment& env, int timeoutMs = 120000) const
    {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(m_exe, args);
        Outcome o;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            o.err = "timed out";
            return o;
        }
        // A crash gives -1, which no expected status matches.
        o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        o.out = QString::fromUtf8(p.readAllStandardOutput());
        o.err = QString::fromUtf8(p.readAllStandardError());
        return o;
    }
    // The usual case: the clean environment from environment() and the default timeout.
    Outcome run(const QStringList& args) const { return run(args, environment()); }

    // Replaces the saved accounts beside the executable. The old set.xml is removed first so that
    // nothing of the previous list remains.
    void saveAccounts(const QList<TDBInfo>& list)
    {
        QFile::remove(m_app + "set.xml");
        SavedConnectionFile::Write(m_app, list);
    }

    // The spy log split into lines, empty when no client started since init removed the log. Each
    // line reads 'args=<arguments> env=<names>', where the names are those of any
    // TOLMARSH_PASSWORD variables the client saw.
    QStringList spyLines()
    {
        QFile f(m_spyLog);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // Parses the report into cases in document order. result stays 'passed' unless a failure,
    // skipped or error element follows inside the case. error becomes 'no report' when the file
    // cannot be opened and the parser's message on malformed XML; otherwise it is left as it was,
    // so callers pass an empty string.
    static QList<JUnitCase> readJUnit(const QString& path, QString& error)
    {
        QList<JUnitCase> cases;
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly)) {
            error = "no report";
            return cases;
        }
        QXmlStreamReader xml(&f);
        QString suite;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"testsuite") {
                suite = xml.attributes().value("name").toString();
            } else if (xml.name() == u"testcase") {
                JUnitCase c;
                c.suite = suite;
                c.name = xml.attributes().value("name").toString();
                bool ok = false;
                c.time = xml.attributes().value("time").toDouble(&ok);
                if (!ok)
                    c.time = -1;
                c.result = "passed";
                cases << c;
            } else if (!cases.isEmpty() && xml.name() == u"system-out") {
                cases.last().out = xml.readElementText();
            } else if (!cases.isEmpty() &&
                       (xml.name() == u"failure" || xml.name() == u"skipped" || xml.name() == u"error")) {
                cases.last().result = xml.name().toString();
                cases.last().message = xml.attributes().value("message").toString();
                // readElementText consumes the element up to its end tag, so message holds the
                // attribute and text holds the element's content.
                cases.last().text = xml.readElementText();
            }
        }
        if (xml.hasError())
            error = xml.errorString();
        return cases;
    }

    // Every name below folder, relative to it.
    static QStringList tree(const QString& folder)
    {
        QStringList names;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            names << QDir(folder).relativeFilePath(it.next());
        // Sorted, so two snapshots of the same folder compare equal whatever order the listing
        // returned.
        names.sort();
        return names;
    }

    // The permission bits of path itself (lstat), such as 0700 or 0600, or -1 when the name does
    // not exist.
    static int mode(const QString& path)
    {
        struct stat st = {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    }

    // Gives '(unreadable)' when the file cannot be opened. That text also appears in the failure
    // messages that print this result.
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }

    // The lines of out that start with prefix, the prefix taken off.
    static QStringList linesAfter(const QString& out, const QString& prefix)
    {
        QStringList found;
        for (const QString& line : out.split('\n')) {
            if (line.startsWith(prefix))
                found << line.mid(prefix.size());
        }
        return found;
    }

    // The "[k/N] account word path" lines of out, as "account word path".
    static QStringList fileLines(const QString& out)
    {
        // A run line '[2/3] scott@ORCL <word> 0.12s /path' gives 'scott@ORCL <word> 0.12s /path',
        // and a --plan line with no time gives the account, the word and the path. The last part
        // is .*, so paths with blanks are kept whole.
        static const QRegularExpression line("^\\[\\d+/\\d+\\] (\\S+ \\S+ .*)$");
        QStringList found;
        for (const QString& text : out.split('\n')) {
            const QRegularExpressionMatch m = line.match(text);
            if (m.hasMatch())
                found << m.captured(1);
        }
        return found;
    }

    // The objects the summary names as made invalid by the batch, as "TYPE NAME".
    static QStringList newInvalidObjects(const QString& out)
    {
        // An object line is indented eight blanks and holds the object's type and name, then
        // either a line and column clause or an opening full-width parenthesis. The lazy group
        // stops at the first of these.
        static const QRegularExpression object("^        (.*?)(?: 第 \\d+ 行第 \\d+ 列：|（)");
        QStringList found;
        bool inList = false;
        for (const QString& line : out.split('\n')) {
            // The list starts after its heading and ends at the first line that is not an object
            // line.
            if (line.startsWith("    失效对象检查：")) {
                inList = true;
                continue;
            }
            const QRegularExpressionMatch m = object.match(line);
            if (inList && m.hasMatch())
                found << m.captured(1);
            else
                inList = false;
        }
        return found;
    }

    // The text of the newest .log in Logs, because QDir::Time puts the most recently modified
    // first. It is empty when there is no log.
    QString runLogText()
    {
        const QStringList logs = QDir(m_app + "Logs").entryList({"*.log"}, QDir::Files, QDir::Time);
        if (logs.isEmpty())
            return {};
        QFile f(m_app + "Logs/" + logs.first());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // TOLMARSH_BUILD_DIR must name the build folder that holds tolmarsh-run. The copy in m_app
        // is what every test runs, so m_app is its application folder.
        const QString build = qEnvironmentVariable("TOLMARSH_BUILD_DIR");
        m_app = m_root.path() + "/app/";
        QDir().mkpath(m_app);
        m_exe = m_app + "tolmarsh-run";
        QVERIFY(QFile::copy(build + "/tolmarsh-run", m_exe));

        m_home = m_root.path() + "/home";
        // Comparing with an empty QString shows any error text CopyStandIn returns.
        QCOMPARE(CopyStandIn(m_home), QString());
        const QString admin = m_home + "/bin/standin-admin";
        for (const QString& service : {QStringLiteral("ORCL"), QStringLiteral("TEST")})
            QCOMPARE(QProcess::execute(admin, {"create-service", service}), 0);
        // scott exists on both services with different passwords, so using the wrong account's
        // password fails the logon.
        QCOMPARE(QProcess::execute(admin, {"create-user", "ORCL", "scott", kOrclPassword}), 0);
        QCOMPARE(QProcess::execute(admin, {"create-user", "TEST", "scott", kTestPassword}), 0);
        // An account of its own for the tests that leave objects invalid.
        QCOMPARE(QProcess::execute(admin, {"create-user", "ORCL", "inv", kInvPassword}), 0);

        // The spy: records each start's arguments and the names of the password variables that
        // reached it (none may), holds a script that says SLEEP far longer than any test waits
        // (noting its pid once it is ready to take an interrupt, which ends it as it ends the
        // client), then runs the stand-in.
        m_spyHome = m_root.path() + "/spy";
        // The spy appends to this file; init removes it before each test.
        m_spyLog = m_root.path() + "/spy.log";
        const QByteArray real = (m_home + "/bin/sqlplus").toUtf8();
        const QByteArray root = m_root.path().toUtf8();
        // The spy appends its arguments and the names, never the values, of any TOLMARSH_PASSWORD
        // variables to m_spyLog. A logon check (-L) goes straight to the real client. Otherwise
        // the second argument is '@wrapper', and sed takes the script path from the wrapper's line
        // of the form @ '<path>';. A script containing SLEEP or STUBBORN makes the spy sleep for
        // an hour after appending its pid to sleeping.pid or stubborn.pid; the first kind exits on
        // SIGINT, the second ignores both SIGINT and SIGTERM. Any other script execs the real
        // client with the same arguments.
        const QByteArray spy =
            "#!/bin/sh\n"
            R"sh(printf 'args=%s env=%s\n' "$*" )sh"
            R"sh("$(env | sed -n 's/^\(TOLMARSH_PASSWORD[^=]*\)=.*/\1/p' | tr '\n' ' ')" >> ')sh" +
            m_spyLog.toUtf8() +
            "'\n"
            "if [ \"$1\" != -L ]; then\n"
            "  script=$(sed -n \"s/^@ '\\(.*\\)';$/\\1/p\" \"${2#@}\")\n"
            "  if grep -q SLEEP \"$script\"; then\n"
            "    trap 'exit 1' INT; sleep 3600 & echo $$ >> '" +
            root +
            "/sleeping.pid'; wait; exit 1\n"
            "  fi\n"
            "  if grep -q STUBBORN \"$script\"; then\n"
            "    trap '' INT TERM; sleep 3600 & echo $$ >> '" +
            root +
            "/stubborn.pid'; wait; exit 1\n"
            "  fi\n"
            "fi\n"
            "exec '" +
            real + "' \"$@\"\n";
        write(m_spyHome + "/bin/sqlplus", spy);
        // Owner read, write and execute, so the tool can start the spy as its client.
        QFile(m_spyHome + "/bin/sqlplus")
            .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

        // 'a' holds a passing and a failing file, 'b' one more passing file, and 'good' three
        // passing files, one of them in a subfolder with another extension. 'slow' has a sleeping
        // second file, 'stubborn' a file that ignores signals, and 'empty' no script file at all.
        m_scripts = m_root.path() + "/scripts/";
        write(m_scripts + "a/01_ok.sql", "select 'one' from dual;\n");
        write(m_scripts + "a/02_bad.sql", "select * from no_such_table;\n");
        write(m_scripts + "b/03_ok.sql", "select 'three' from dual;\n");
        write(m_scripts + "good/1.sql", "select 1 from dual;\n");
        write(m_scripts + "good/2.sql", "select 2 from dual;\n");
        write(m_scripts + "good/sub/3.pck", "select 3 from dual;\n");
        write(m_scripts + "slow/1_first.sql", "select 1 from dual;\n");
        write(m_scripts + "slow/2_sleep.sql", "-- SLEEP\nselect 2 from dual;\n");
        write(m_scripts + "slow/3_never.sql", "select 3 from dual;\n");
        write(m_scripts + "stubborn/1.sql", "-- STUBBORN\nselect 1 from dual;\n");
        QDir().mkpath(m_scripts + "empty/sub");
        write(m_scripts + "empty/readme.md", "no scripts here\n");
    }

    void init()
    {
        // Only scott@ORCL with its right password, unless a test saves more. Below, history.db is
        // removed with its -journal, -wal and -shm files, where SQLite keeps state too.
        saveAccounts({{"ORCL", "scott", kOrclPassword}});
        // Each test starts with an empty run ledger: files it runs are new on every account.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"})
            QFile::remove(m_app + "history.db" + suffix);
        // spyLines() then sees only the client starts of this test.
        QFile::remove(m_spyLog);
        QDir(m_app + "Logs").removeRecursively();
    }

    void runsWithoutQtGui()
    {
        // A display-less CI box has no X libraries to speak of: nothing of QtGui may be linked.
        QProcess ldd;
        // ldd lists the shared libraries the dynamic linker loads for the executable.
        ldd.start("ldd", {m_exe});
        QVERIFY(ldd.waitForFinished());
        const QString libs = QString::fromUtf8(ldd.readAllStandardOutput());
        QVERIFY2(libs.contains("libQt6Core"), qPrintable(libs));
        QVERIFY2(!libs.contains("libQt6Gui") && !libs.contains("libQt6Widgets"), qPrintable(libs));
    }

    // lines are the per-file lines without their times. The 'stop' row ends at the failed file and
    // counts the third file as not run; 'ignore' runs all three.
    void oneAccountStopsAtTheFirstFailureOrIgnoresIt_data()
    {
        QTest::addColumn<bool>("ignore");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("summary");
        const QString a = m_scripts + "a/";
        const QString b = m_scripts + "b/";
        QTest::newRow("stop") << false
                              << QStringList{"[1/3] scott@ORCL 成功 " + a + "01_ok.sql",
                                             "[2/3] scott@ORCL 失败 " + a + "02_bad.sql"}
                              << "scott@ORCL  成功 1  失败 1  未执行 1";
        QTest::newRow("ignore") << true
                                << QStringList{"[1/3] scott@ORCL 成功 " + a + "01_ok.sql",
                                               "[2/3] scott@ORCL 失败 " + a + "02_bad.sql",
                                               "[3/3] scott@ORCL 成功 " + b + "03_ok.sql"}
                                << "scott@ORCL  成功 2  失败 1  未执行 0";
    }
    void oneAccountStopsAtTheFirstFailureOrIgnoresIt()
    {
        QFETCH(bool, ignore);
        QFETCH(QStringList, lines);
        QFETCH(QString, summary);
        // Two folders in one argument separated by ';'. '--sort name' fixes the file order.
        QStringList args{"--account", "scott@ORCL", "--sort", "name", m_scripts + "a;" + m_scripts + "b"};
        if (ignore)
            args.prepend("--ignore-errors");
        const Outcome o = run(args);
        // Status 1 means at least one file failed, whether or not the run went on after it.
        QCOMPARE(o.status, 1);
        // One line per file as it ends, the seconds between result and path.
        QStringList got;
        // Keeps '[k/N] account word' and the path, and drops the seconds, which have two decimals
        // and an 's'.
        static const QRegularExpression fileLine("^(\\[\\d+/\\d+\\] \\S+ \\S+) (\\d+\\.\\d\\d)s (.*)$");
        for (const QString& line : o.out.split('\n')) {
            const QRegularExpressionMatch m = fileLine.match(line);
            if (m.hasMatch())
                got << m.captured(1) + " " + m.captured(3);
        }
        QCOMPARE(got, lines);
        // The composed text of the failure, as the error dialog would show it.
        QVERIFY2(o.out.contains("ORA-00942: table or view does not exist"), qPrintable(o.out));
        // The composed text names the wrapper written in Temp for the failed file, Import_
        // followed by the script's name, as the logon would be shown.
        QVERIFY2(o.out.contains("命令: scott@ORCL @" + m_app + "Temp/Import_02_bad.sql"), qPrintable(o.out));
        QVERIFY2(o.out.contains(summary), qPrintable(o.out));
        // The window's run log, written by the same run.
        const QString text = runLogText();
        QVERIFY(!text.contains(kOrclPassword));
        // The run log is parsed into a head, entries and a summary. Entry(2, 3, path) is the entry
        // for file 2 of 3.
        const RunLogText log = RunLogText::Parse(text);
        QVERIFY2(log.head.contains("账号: scott@ORCL"), qPrintable(text));
        const QStringList bad = log.Entry(2, 3, m_scripts + "a/02_bad.sql");
        QVERIFY2(RunLogText::HasLineStarting(RunLogText::Quoted(bad), "ORA-00942: "), qPrintable(text));
    }

    void succeedsWithStatusZeroOnEveryAccount()
    {
        saveAccounts({{"ORCL", "scott", kOrclPassword}, {"TEST", "scott", kTestPassword}});
        // --all-accounts runs every saved account, here two of them, one after the other.
        const Outcome o = run({"--all-accounts", "--sort", "name", m_scripts + "good"});
        QCOMPARE(o.status, 0);
        // Every file on the first account, then every file on the next.
        QStringList order;
        for (const QString& line : o.out.split('\n')) {
            // The first three blank-separated words of each progress line are position, account
            // and result.
            if (line.startsWith('['))
                order << line.section(' ', 0, 2);
        }
        QCOMPARE(order,
                 QStringList({"[1/3] scott@ORCL 成功", "[2/3] scott@ORCL 成功", "[3/3] scott@ORCL 成功",
                              "[1/3] scott@TEST 成功", "[2/3] scott@TEST 成功", "[3/3] scott@TEST 成功"}));
        QVERIFY2(o.out.contains("合计：成功 6，失败 0，未执行 0"), qPrintable(o.out));
        // One run log per account.
        QCOMPARE(QDir(m_app + "Logs").entryList({"*.log"}, QDir::Files).size(), 2);
        // Temp is empty again after the run: nothing written for the clients was left there.
        QVERIFY(QDir(m_app + "Temp").entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void runsAccountsInParallel_data()
    {
        QTest::addColumn<int>("parallel");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("side by side") << 2;
    }
    // With --parallel 2 the console lines of both accounts may interleave. The report must still
    // list each account's files in order, and the accounts in the order given.
    void runsAccountsInParallel()
    {
        QFETCH(int, parallel);
        saveAccounts({{"ORCL", "scott", kOrclPassword}, {"TEST", "scott", kTestPassword}});
        const QString junit = m_root.path() + "/parallel.xml";
        const Outcome o = run({"--account", "scott@TEST", "--account", "scott@ORCL", "--parallel",
                               QString::number(parallel), "--ignore-errors", "--sort", "name", "--junit",
                               junit, m_scripts + "a;" + m_scripts + "b"});
        QCOMPARE(o.status, 1);
        QString error;
        const QList<JUnitCase> cases = readJUnit(junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Each account's files in order, whatever the interleaving on the console.
        QStringList got;
        for (const JUnitCase& c : cases)
            got << c.suite + " " + QFileInfo(c.name).fileName() + " " + c.result;
        // scott@TEST first because it was named first with --account, for either degree of
        // parallelism.
        QCOMPARE(got, QStringList({"scott@TEST 01_ok.sql passed", "scott@TEST 02_bad.sql failure",
                                   "scott@TEST 03_ok.sql passed", "scott@ORCL 01_ok.sql passed",
                                   "scott@ORCL 02_bad.sql failure", "scott@ORCL 03_ok.sql passed"}));
        for (const QString& account : {QStringLiteral("scott@ORCL"), QStringLiteral("scott@TEST")}) {
            QVERIFY2(o.out.contains("  " + account + "  成功 2  失败 1  未执行 0"), qPrintable(o.out));
            QRegularExpression order("\\[1/3\\] " + QRegularExpression::escape(account) +
                                     ".*\\n(.*\\n)*\\[2/3\\] " + QRegularExpression::escape(account) +
                                     ".*\\n(.*\\n)*\\[3/3\\] " + QRegularExpression::escape(account));
            QVERIFY2(order.match(o.out).hasMatch(), qPrintable(o.out));
        }
        // No folder is left in Temp, including any made for accounts that ran side by side.
        QVERIFY(QDir(m_app + "Temp").entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    }

    void refusedLogonRunsNothingOnThatAccount()
    {
        // scott@TEST is saved with a wrong password, so its logon check is refused.
        saveAccounts({{"ORCL", "scott", kOrclPassword}, {"TEST", "scott", "wrong"}});
        const QString junit = m_root.path() + "/refused.xml";
        const Outcome o =
            run({"--account", "scott@TEST", "--account", "scott@ORCL", "--junit", junit, m_scripts + "good"});
        // Status 2 for a refused account, even though scott@ORCL ran all its files.
        QCOMPARE(o.status, 2);
        // The client's own line, as the login dialog shows it.
        QVERIFY2(o.err.contains("scott@TEST 登录失败"), qPrintable(o.err));
        QVERIFY2(o.err.contains("ORA-01017: invalid username/password; logon denied"), qPrintable(o.err));
        // No file line for scott@TEST at all; its three files are counted as not run.
        QVERIFY2(!o.out.contains("] scott@TEST "), qPrintable(o.out));
        QVERIFY2(o.out.contains("  scott@ORCL  成功 3  失败 0  未执行 0"), qPrintable(o.out));
        QVERIFY2(o.out.contains("  scott@TEST  成功 0  失败 0  未执行 3"), qPrintable(o.out));
        // Only the logon check started a client for the refused account.
        for (const QString& line : spyLines())
            QVERIFY2(!line.contains("scott@TEST @"), qPrintable(line));
        QString error;
        const QList<JUnitCase> cases = readJUnit(junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Seven cases: the error case for scott@TEST's refused logon, its three skipped files,
        // then scott@ORCL's three passed files, in the order the accounts were named.
        QCOMPARE(cases.size(), 7);
        QCOMPARE(cases.first().result, QStringLiteral("error"));
        QVERIFY(cases.first().text.contains("ORA-01017"));
        QCOMPARE(cases.at(1).result, QStringLiteral("skipped"));
    }

    void unknownServiceIsARefusedAccount()
    {
        QProcessEnvironment env = environment();
        env.insert("TOLMARSH_PASSWORD", kOrclPassword);
        // scott@NOPE has no saved entry, so its password comes from TOLMARSH_PASSWORD, and the
        // logon then fails on the service name.
        const Outcome o = run({"--account", "scott@NOPE", m_scripts + "good"}, env);
        QCOMPARE(o.status, 2);
        QVERIFY2(o.err.contains("ORA-12154"), qPrintable(o.err));
    }

    void passwordFromEachSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("saved file") << "saved";
        QTest::newRow("environment before the saved file") << "environment-over-saved";
        QTest::newRow("accounts file") << "accounts-file";
        QTest::newRow("environment") << "environment";
        QTest::newRow("terminal") << "terminal";
    }
    void passwordFromEachSource()
    {
        QFETCH(QString, source);
        QProcessEnvironment env = environment();
        QStringList args{"--account", "scott@TEST", m_scripts + "good"};
        saveAccounts({{"ORCL", "scott", kOrclPassword}});
        if (source == "saved") {
            // Two saved entries for the same account. The run passes only if the second entry, the
            // one with the right password, is used.
            saveAccounts({{"TEST", "scott", "older"}, {"TEST", "scott", kTestPassword}});
        } else if (source == "environment-over-saved") {
            // The saved password is wrong and the variable is right, so success shows the variable
            // was preferred.
            saveAccounts({{"TEST", "scott", "wrong"}});
            env.insert("TOLMARSH_PASSWORD", kTestPassword);
        } else if (source == "accounts-file") {
            QTemporaryDir other;
            // Written in another folder and copied, so it is a file of its own and not m_app's
            // set.xml. The user name in it is in capitals, while the account is named in lower
            // case.
            SavedConnectionFile::Write(other.path(), {{"TEST", "SCOTT", kTestPassword}});
            const QString file = m_root.path() + "/accounts.xml";
            QFile::remove(file);
            QVERIFY(QFile::copy(other.path() + "/set.xml", file));
            args.prepend(file);
            args.prepend("--accounts-file");
        } else if (source == "environment") {
            env.insert("TOLMARSH_PASSWORD", kTestPassword);
        }

        Outcome o;
        QString echoed;
        if (source == "terminal") {
            // Standard input is a terminal: the tool asks, with the echo off.
            int master = -1;
            int slave = -1;
            // A pseudo-terminal. The child gets the slave side as standard input, after setsid
            // puts it in a new session; standard output and error stay pipes.
            QVERIFY(::openpty(&master, &slave, nullptr, nullptr, nullptr) == 0);
            QProcess p;
            p.setProcessEnvironment(env);
            p.setChildProcessModifier([slave] {
                ::setsid();
                ::dup2(slave, STDIN_FILENO);
            });
            p.start(m_exe, args);
            // Once the child has started, the parent's copy of the slave is closed.
            QVERIFY(p.waitForStarted());
            ::close(slave);
            // The prompt goes to standard error; once it is there, the echo is off.
            p.setReadChannel(QProcess::StandardError);
            // The run waits for the whole prompt before typing, because by then the echo is off.
            const QByteArray prompt = QStringLiteral("请输入 scott@TEST 的密码：").toUtf8();
            QByteArray prompted;
            QDeadlineTimer deadline(120000);
            while (!prompted.contains(prompt) && !deadline.hasExpired()) {
                p.waitForReadyRead(100);
                prompted += p.readAllStandardError();
            }
            QByteArray seen;
            const QByteArray line = kTestPassword.toUtf8() + "\n";
            // The password and a newline are typed on the master side, as a user would type them.
            QCOMPARE(::write(master, line.constData(), size_t(line.size())), ssize_t(line.size()));
            QVERIFY(p.waitForFinished(120000));
            QByteArray rest;
            ::fcntl(master, F_SETFL, O_NONBLOCK);
            // The master was set to non-blocking just above, so the loop ends when nothing more is
            // buffered. Anything the terminal echoed back would be in rest.
            char buf[256];
            ssize_t got = 0;
            while ((got = ::read(master, buf, sizeof buf)) > 0)
                rest.append(buf, got);
            ::close(master);
            // echoed must not contain the password: with the echo off, the terminal sends none of
            // it back.
            echoed = QString::fromUtf8(seen + rest);
            o.status = p.exitCode();
            o.out = QString::fromUtf8(p.readAllStandardOutput());
            o.err = QString::fromUtf8(prompted + p.readAllStandardError());
            QVERIFY2(prompted.contains(prompt), qPrintable(o.err));
        } else {
            o = run(args, env);
        }
        // Every source must lead to the same result: all three files succeed.
        QCOMPARE(o.status, 0);
        QVERIFY2(o.out.contains("合计：成功 3，失败 0，未执行 0"), qPrintable(o.out + o.err));
        QVERIFY(!echoed.contains(kTestPassword));
        QVERIFY(!o.out.contains(kTestPassword) && !o.err.contains(kTestPassword));
        // Never on a client's command line, never in a client's environment.
        const QStringList starts = spyLines();
        QCOMPARE(starts.size(), 6); // the logon check, the invalid objects before and after, three files
        for (const QString& start : starts) {
            QVERIFY2(!start.contains(kTestPassword), qPrintable(start));
            // A line ending in 'env=' means the spy found no password variable in the client's
            // environment.
            QVERIFY2(start.endsWith("env="), qPrintable(start));
        }
        QVERIFY(!runLogText().contains(kTestPassword));
    }

    void noPasswordSourceIsBadInput()
    {
        // Standard input is not a terminal, nothing saved, no variable: nobody can be asked.
        const Outcome o = run({"--account", "scott@TEST", m_scripts + "good"});
        QCOMPARE(o.status, 2);
        QVERIFY2(o.err.contains("TOLMARSH_PASSWORD"), qPrintable(o.err));
        // No client started at all, not even the logon check.
        QVERIFY(spyLines().isEmpty());
    }

    void listsTheFilesInTheWindowsOrder_data()
    {
        QTest::addColumn<bool>("sorted");
        QTest::newRow("as loaded") << false;
        QTest::newRow("sorted by name") << true;
    }
    void listsTheFilesInTheWindowsOrder()
    {
        QFETCH(bool, sorted);
        // Two items, the second reached again through the first: each file once, in load order.
        const QString list = m_scripts + "good;" + m_scripts + "a;" + m_scripts + "good/sub";
        // The window's rows for the same list, sorted by a click on the 文件名称 header.
        TScriptGrid grid;
        // The expected list comes from the window's own grid loaded with the same list, so the
        // command-line listing must match the window's rather than a fixed list.
        grid.AppendRows(FolderLoader::Load(list).files);
        if (sorted)
            grid.HeaderClick(colFileName);
        QStringList expected;
        for (int r = 0; r < grid.RowCount(); ++r)
            expected << grid.Row(r).fileName;
        // Five files: good's three, then a's two. good/sub was already reached through good and
        // adds nothing.
        QCOMPARE(expected.size(), 5);

        QStringList args{"--list", list};
        if (sorted)
            args.prepend("--sort=name");
        const Outcome o = run(args);
        QCOMPARE(o.status, 0);
        // Only the paths are printed, one per line, in the grid's order.
        QCOMPARE(o.out.split('\n', Qt::SkipEmptyParts), expected);
        // --list starts no client.
        QVERIFY(spyLines().isEmpty());
    }

    void listsEachFolderInNameOrder()
    {
        // Made in an order that is neither the name order nor its reverse; upper-cased names compared.
        const QString dir = m_scripts + "order/";
        // With the names upper-cased, '_' (0x5F) sorts after 'Z' (0x5A), and 'SUB/X.SQL' falls
        // between 'M.SQL' and 'Z.SQL'.
        for (const char* name : {"z.sql", "sub/x.sql", "_u.sql", "a.sql", "M.sql", "B.sql"})
            write(dir + name, "select 1 from dual;\n");
        const Outcome o = run({"--list", dir});
        QCOMPARE(o.status, 0);
        // Files of a subfolder are placed among the folder's own files by name.
        QCOMPARE(o.out.split('\n', Qt::SkipEmptyParts),
                 QStringList({dir + "a.sql", dir + "B.sql", dir + "M.sql", dir + "sub/x.sql", dir + "z.sql",
                              dir + "_u.sql"}));
    }

    void junitReportReadsBack()
    {
        const QString junit = m_root.path() + "/report.xml";
        // A control character in the client's error text: XML 1.0 cannot carry it as it is.
        write(m_scripts + "ctl/1_ctl.sql", "select * from \"bad\x01name\";\n");
        // A plain passing file after the one with the control character.
        write(m_scripts + "ctl/2_ok.sql", "select 1 from dual;\n");
        // Folders a then ctl without --ignore-errors, so the run stops at 02_bad and both ctl
        // files are skipped.
        const Outcome o = run({"--account", "scott@ORCL", "--junit", junit, "--sort", "name",
                               m_scripts + "a;" + m_scripts + "ctl"});
        QCOMPARE(o.status, 1);
        QString error;
        const QList<JUnitCase> cases = readJUnit(junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList got;
        for (const JUnitCase& c : cases) {
            got << QFileInfo(c.name).fileName() + " " + c.result;
            // Every case has a time, skipped ones included.
            QVERIFY(c.time >= 0);
            QCOMPARE(c.suite, QStringLiteral("scott@ORCL"));
        }
        QCOMPARE(got, QStringList({"01_ok.sql passed", "02_bad.sql failure", "1_ctl.sql skipped",
                                   "2_ok.sql skipped"}));
        QVERIFY2(cases.at(1).text.contains("ORA-00942: table or view does not exist"),
                 qPrintable(cases.at(1).text));
        // The file that ran took a measurable time.
        QVERIFY(cases.at(0).time > 0);
        // The client's own output, as it printed it.
        const QStringList printed = cases.at(0).out.split('\n');
        QVERIFY2(cases.at(0).out.contains("Connected to:") &&
                     std::any_of(printed.begin(), printed.end(),
                                 [](const QString& l) { return l.trimmed() == "one"; }),
                 qPrintable(cases.at(0).out));
        QVERIFY2(cases.at(1).out.contains("ORA-00942"), qPrintable(cases.at(1).out));
        // A skipped file has no output.
        QVERIFY(cases.at(2).out.isEmpty());

        // Ignoring the failure, the control character reaches the report.
        const Outcome again =
            run({"--account", "scott@ORCL", "--junit", junit, "--ignore-errors", m_scripts + "ctl"});
        // Only ctl this time, with --ignore-errors, so 1_ctl runs and its failure carries the
        // control character. One failure makes the status 1.
        QCOMPARE(again.status, 1);
        const QList<JUnitCase> ctl = readJUnit(junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // No cases from the previous run remain: the report is rewritten with the two ctl files
        // alone.
        QCOMPARE(ctl.size(), 2);
        for (const JUnitCase& c : ctl) {
            if (!c.name.endsWith(QStringLiteral("1_ctl.sql"))) {
                QCOMPARE(c.result, QStringLiteral("passed"));
                continue;
            }
            QCOMPARE(c.result, QStringLiteral("failure"));
            // XML cannot carry U+0001: it stands as U+FFFD, the rest of the name around it.
            QVERIFY2(c.text.contains(QStringLiteral("bad\uFFFDname")) ||
                         c.out.contains(QStringLiteral("bad\uFFFDname")),
                     qPrintable(c.text + c.out));
        }
    }

    void exitStatus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("oracleHome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString good = m_scripts + "good";
        const QStringList orcl{"--account", "scott@ORCL"};
        // Each row gives the arguments, an ORACLE_HOME that replaces the spy home when not empty,
        // the expected status and a text expected on standard output or error.
        QTest::newRow("help") << QStringList{"--help"} << "" << 0 << "用法: tolmarsh-run";
        QTest::newRow("all succeed") << orcl + QStringList{good} << "" << 0 << "";
        QTest::newRow("a failure") << orcl + QStringList{m_scripts + "a"} << "" << 1 << "";
        QTest::newRow("nothing") << QStringList{} << "" << 2 << "没有指定脚本文件夹";
        QTest::newRow("no account") << QStringList{good} << "" << 2 << "没有指定账户";
        QTest::newRow("unknown option")
            << orcl + QStringList{"--fast", good} << "" << 2 << "未知选项：--fast";
        QTest::newRow("password on the command line")
            << orcl + QStringList{"--password=x", good} << "" << 2 << "密码不能写在命令行上";
        QTest::newRow("parallel zero")
            << orcl + QStringList{"--parallel", "0", good} << "" << 2 << "--parallel";
        QTest::newRow("parallel text")
            << orcl + QStringList{"--parallel", "many", good} << "" << 2 << "--parallel";
        QTest::newRow("value missing") << QStringList{good, "--account"} << "" << 2 << "需要一个值";
        QTest::newRow("sort by size") << orcl + QStringList{"--sort", "size", good} << "" << 2 << "--sort";
        QTest::newRow("account without service")
            << QStringList{"--account", "scott", good} << "" << 2 << "用户名@服务名";
        QTest::newRow("account with a blank")
            << QStringList{"--account", "sc ott@ORCL", good} << "" << 2 << "不允许的字符";
        QTest::newRow("both account options")
            << orcl + QStringList{"--all-accounts", good} << "" << 2 << "不能同时使用";
        QTest::newRow("missing folder")
            << orcl + QStringList{m_scripts + "nowhere"} << "" << 2 << "文件夹路径不存在";
        QTest::newRow("no scripts") << orcl + QStringList{m_scripts + "empty"} << "" << 2
                                    << "不存在任何脚本文件";
        QTest::newRow("missing accounts file")
            << orcl + QStringList{"--accounts-file", m_scripts + "none.xml", good} << "" << 2
            << "账户文件不存在";
        QTest::newRow("damaged accounts file")
            << orcl + QStringList{"--accounts-file", m_scripts + "empty/readme.md", good} << "" << 2
            << "无法读取";
        QTest::newRow("report in a missing folder")
            << orcl + QStringList{"--junit", m_scripts + "nowhere/r.xml", good} << "" << 2
            << "JUnit 报告的位置无效";
        QTest::newRow("data folder the client cannot take")
            << orcl + QStringList{"--data-dir", m_scripts + "my data", good} << "" << 2
            << "包含空格或者括号，客户端的命令行无法使用它。请用 --data-dir 或环境变量 TOLMARSH_DATA "
               "另选一个文件夹。";
        // ORACLE_HOME names a folder that does not exist and PATH is cut to the system folders, so
        // no client is found in either place.
        QTest::newRow("no client") << orcl + QStringList{good} << "/nonexistent" << 2
                                   << "找不到 Oracle 客户端程序 sqlplus";
    }
    void exitStatus()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, oracleHome);
        QFETCH(int, status);
        QFETCH(QString, message);
        QProcessEnvironment env = environment();
        if (!oracleHome.isEmpty()) {
            env.insert("ORACLE_HOME", oracleHome);
            env.insert("PATH", "/usr/bin:/bin");
        }
        const Outcome o = run(args, env);
        QCOMPARE(o.status, status);
        QVERIFY2(o.out.contains(message) || o.err.contains(message), qPrintable(o.out + o.err));
        // Every refusal of bad input writes its reason to standard error.
        if (status == 2)
            QVERIFY2(!o.err.isEmpty(), "bad input says why");
    }

    void aReportThatCannotBeWrittenSaysWhyWithStatusTwo()
    {
        // A full disk. The device is made here when root may, so the system's own is never at stake.
        QString full = m_root.path() + "/full";
        // Creating a character device node needs root. Without it the system's /dev/full is used.
        if (::geteuid() != 0 ||
            ::mknod(QFile::encodeName(full).constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
            full = "/dev/full";
        const Outcome o = run({"--account", "scott@ORCL", "--junit", full, m_scripts + "good"});
        // A batch that succeeded still ends with status 2 when its report cannot be written.
        QCOMPARE(o.status, 2);
        QVERIFY2(o.err.contains("无法写入 JUnit 报告 " + full + "：" +
                                QString::fromLocal8Bit(std::strerror(ENOSPC))),
                 qPrintable(o.err));
        QVERIFY2(o.out.contains("合计：成功 3，失败 0，未执行 0"), qPrintable(o.out));
        // The device is neither replaced by a regular file nor turned into a link.
        QVERIFY(QFileInfo(full).exists() && !QFileInfo(full).isFile() && !QFileInfo(full).isSymLink());
    }

    void controlCharactersInFileNamesStayOnTheirLine()
    {
        // A name that would forge a line and a colour in a CI log, were it printed as it is.
        const QString folder = m_scripts + "ctlname";
        // ESC and '[31m' would set a colour in a terminal, and the newline would start a line
        // reading 'forged ok.sql'.
        const QString path = folder + "/1_\x1b[31mred\nforged ok.sql";
        write(path, "select 1 from dual;\n");
        // VisibleText gives the form the tool prints names in. It holds neither a line break nor
        // ESC.
        const QString shown = VisibleText(path);
        QVERIFY(!shown.contains('\n') && !shown.contains(QChar(0x1b)));

        const Outcome list = run({"--list", folder});
        QCOMPARE(list.status, 0);
        // --list prints exactly that form on one line.
        QCOMPARE(list.out, shown + "\n");

        const Outcome o = run({"--account", "scott@ORCL", "--ignore-errors", folder});
        QVERIFY2(!o.out.contains(QChar(0x1b)) && !o.err.contains(QChar(0x1b)), qPrintable(o.out + o.err));
        bool found = false;
        for (const QString& line : o.out.split('\n')) {
            // The file's line starts with its position and account and ends with the seconds
            // followed by the visible name.
            found = found || (line.startsWith("[1/1] scott@ORCL ") && line.endsWith("s " + shown));
            // A line starting with 'forged' would mean the newline in the name had split the
            // output.
            QVERIFY2(!line.startsWith("forged"), qPrintable(o.out));
        }
        QVERIFY2(found, qPrintable(o.out));
    }

    void damagedAccountsFileStaysWhereItIs()
    {
        const QString file = m_root.path() + "/damaged-accounts.xml";
        // XML cut off in the middle of an element, so the file cannot be read as accounts.
        const QByteArray broken = "<SetDB><SetInfo><username>cut";
        write(file, broken);
        const Outcome o = run({"--account", "scott@ORCL", "--accounts-file", file, m_scripts + "good"});
        QCOMPARE(o.status, 2);
        // Not "kept aside" in a folder that is gone when the run ends: left where it was named.
        QVERIFY2(o.err.contains("'" + file + "'") && o.err.contains("保持原样"), qPrintable(o.err));
        // The message says the file was left as it is, and names no other place it was saved to.
        QVERIFY2(!o.err.contains("另存为"), qPrintable(o.err));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), broken);
        // No other file starting with the same name was made beside it, and its bytes are
        // unchanged.
        QCOMPARE(QDir(m_root.path()).entryList({"damaged-accounts.xml*"}, QDir::Files),
                 QStringList{"damaged-accounts.xml"});
        QVERIFY(spyLines().isEmpty());
    }

    void passwordThatWouldBecomeClientCommandsStartsNoClient_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("password");
        // A line break in a saved password, or a quote in one from the environment, could end the
        // logon text and let the rest be read by the client as commands.
        QTest::newRow("saved, line break") << "saved" << kOrclPassword + "\nprompt INJECTED";
        QTest::newRow("environment, quote") << "environment" << kOrclPassword + "\"";
    }
    void passwordThatWouldBecomeClientCommandsStartsNoClient()
    {
        QFETCH(QString, source);
        QFETCH(QString, password);
        QProcessEnvironment env = environment();
        if (source == "saved") {
            saveAccounts({{"ORCL", "scott", password}});
        } else {
            saveAccounts({});
            env.insert("TOLMARSH_PASSWORD", password);
        }
        const Outcome o = run({"--account", "scott@ORCL", m_scripts + "good"}, env);
        QCOMPARE(o.status, 2);
        // Refused with a message naming the account and the character, before any client starts.
        QVERIFY2(o.err.contains("账户 scott@ORCL 的密码") && o.err.contains("密码中含有"), qPrintable(o.err));
        QVERIFY2(!o.out.contains("INJECTED") && !o.err.contains("INJECTED"), qPrintable(o.out + o.err));
        // Not even the logon check started.
        QCOMPARE(spyLines(), QStringList());
    }

    void bundledDemoEndsWithItsTwoFailures()
    {
        // What a new user types from a plain terminal: a private demo database, then the batch.
        const QString source = QStringLiteral(TOLMARSH_SOURCE_DIR);
        // A home of its own, made by the demo's preparation script from the same build.
        const QString home = m_root.path() + "/demo-home";
        QProcess prepare;
        // TOLMARSH_SOURCE_DIR is a compile-time path to the source tree, where the demo's scripts
        // live.
        prepare.start(source + "/demo/prepare.sh",
                      {"--build", qEnvironmentVariable("TOLMARSH_BUILD_DIR"), "--home", home});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);
        QProcessEnvironment env = environment();
        env.insert("ORACLE_HOME", home);
        env.insert("TOLMARSH_PASSWORD", "demo");
        // As the demo's preparation says to: its scripts are UTF-8 with Chinese text.
        env.insert("NLS_LANG", "AMERICAN_AMERICA.AL32UTF8");
        // Standard input is the null device here too; the password comes from TOLMARSH_PASSWORD.
        const Outcome o = run(
            {"--account", "demo@DEMO", "--sort", "name", "--ignore-errors", source + "/demo/scripts"}, env);
        QCOMPARE(o.status, 1);
        QStringList failed;
        for (const QString& line : o.out.split('\n')) {
            // A run line reads '[k/N] account word 0.12s path': section 2 is the result word and
            // section 4 onward is the path.
            if (line.startsWith('[') && line.section(' ', 2, 2) == QStringLiteral("失败"))
                failed << QFileInfo(line.section(' ', 4)).fileName();
        }
        // The two failures, in the order the run reached them.
        QCOMPARE(failed, QStringList({"03_late_hires.sql", "01_raise_salary.prc"}));
        // With --ignore-errors every file runs: 8 succeed, 2 fail, and none is left not run.
        QVERIFY2(o.out.contains("demo@DEMO  成功 8  失败 2  未执行 0"), qPrintable(o.out));
        // The procedure that failed to compile is left invalid, and said so after the batch.
        QCOMPARE(newInvalidObjects(o.out), QStringList{"PROCEDURE RAISE_SALARY"});
        // The same release again: refused before anything runs.
        const Outcome again =
            run({"--account", "demo@DEMO", "--sort", "name", source + "/demo/scripts"}, env);
        // Without --rerun or --skip-applied the already run release refuses the account before any
        // file, so no file line is printed.
        QCOMPARE(again.status, 2);
        QCOMPARE(fileLines(again.out), QStringList());
        // The Chinese report saved as GBK, as a Windows editor would, is caught before it runs
        // under the demo's UTF-8 client.
        QFile report(source + QStringLiteral("/demo/scripts/06_reports/部门人数统计.sql"));
        // The report script is read as UTF-8 from the demo's source.
        QVERIFY(report.open(QIODevice::ReadOnly));
        // GB18030 encodes these common Chinese characters with the same bytes as GBK, so the
        // result is what a GBK editor would save.
        QStringEncoder toGbk("GB18030");
        QVERIFY(toGbk.isValid());
        const QString gbkFolder = m_root.path() + QStringLiteral("/demo-gbk/");
        write(gbkFolder + QStringLiteral("部门人数统计.sql"), toGbk(QString::fromUtf8(report.readAll())));
        // --rerun, so the refusal can only come from the encoding check and not from the run
        // ledger.
        const Outcome gbk = run({"--account", "demo@DEMO", "--rerun", gbkFolder}, env);
        QCOMPARE(gbk.status, 2);
        // The file is named under the GBK heading on standard error, indented four blanks.
        QCOMPARE(linesAfter(gbk.err, "    GBK "),
                 QStringList{gbkFolder + QStringLiteral("部门人数统计.sql")});
        QCOMPARE(fileLines(gbk.out), QStringList());
    }

    void interruptedRunEndsTheClientsAndCompletesTheReport_data()
    {
        QTest::addColumn<int>("signal");
        QTest::addColumn<int>("parallel");
        QTest::addColumn<QStringList>("cases");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("notice");
        const QString ending = QStringLiteral("正在结束运行中的客户端，记录已执行的结果……");
        // The full notice each signal must print on standard error, with what a further signal
        // would do.
        const QString onInt =
            "tolmarsh-run：收到中断信号（SIGINT）：" + ending + "（再按一次 Ctrl+C 立即退出）";
        const QString onTerm =
            "tolmarsh-run：收到终止信号（SIGTERM）：" + ending + "（再收到 SIGTERM 或 SIGINT 时立即退出）";
        const QString onHup =
            "tolmarsh-run：收到挂断信号（SIGHUP）：" + ending + "（收到 SIGTERM 或 SIGINT 时立即退出）";
        // One at a time: ORCL's sleeping file is interrupted, so its third file and every file of
        // scott@TEST are skipped. Side by side, both accounts were inside their second file.
        const QStringList oneAtATime{"scott@ORCL 1_first.sql passed",  "scott@ORCL 2_sleep.sql failure",
                                     "scott@ORCL 3_never.sql skipped", "scott@TEST 1_first.sql skipped",
                                     "scott@TEST 2_sleep.sql skipped", "scott@TEST 3_never.sql skipped"};
        const QStringList sideBySide{"scott@ORCL 1_first.sql passed",  "scott@ORCL 2_sleep.sql failure",
                                     "scott@ORCL 3_never.sql skipped", "scott@TEST 1_first.sql passed",
                                     "scott@TEST 2_sleep.sql failure", "scott@TEST 3_never.sql skipped"};
        // The exit status is 128 plus the signal number: 143 for SIGTERM (15), 129 for SIGHUP (1)
        // and 130 for SIGINT (2).
        QTest::newRow("one account at a time")
            << SIGTERM << 1 << oneAtATime << "  scott@TEST  成功 0  失败 0  未执行 3" << 143 << onTerm;
        QTest::newRow("side by side")
            << SIGTERM << 2 << sideBySide << "  scott@TEST  成功 1  失败 1  未执行 1" << 143 << onTerm;
        // A closed terminal or ssh session: the job gets a HUP, and its shell sends one more.
        QTest::newRow("hang-up, one account at a time")
            << SIGHUP << 1 << oneAtATime << "  scott@TEST  成功 0  失败 0  未执行 3" << 129 << onHup;
        QTest::newRow("hang-up, side by side")
            << SIGHUP << 2 << sideBySide << "  scott@TEST  成功 1  失败 1  未执行 1" << 129 << onHup;
        QTest::newRow("Ctrl+C, one account at a time")
            << SIGINT << 1 << oneAtATime << "  scott@TEST  成功 0  失败 0  未执行 3" << 130 << onInt;
        QTest::newRow("Ctrl+C, side by side")
            << SIGINT << 2 << sideBySide << "  scott@TEST  成功 1  失败 1  未执行 1" << 130 << onInt;
    }
    void interruptedRunEndsTheClientsAndCompletesTheReport()
    {
        QFETCH(int, signal);
        QFETCH(int, parallel);
        QFETCH(QStringList, cases);
        QFETCH(QString, second);
        QFETCH(int, status);
        QFETCH(QString, notice);
        saveAccounts({{"ORCL", "scott", kOrclPassword}, {"TEST", "scott", kTestPassword}});
        const QString junit = m_root.path() + "/interrupted.xml";
        // No report or pid file from an earlier row may be mistaken for this one's.
        QFile::remove(junit);
        const QString pidFile = m_root.path() + "/sleeping.pid";
        QFile::remove(pidFile);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(m_exe, {"--all-accounts", "--parallel", QString::number(parallel), "--sort", "name",
                        "--junit", junit, m_scripts + "slow"});
        QVERIFY(p.waitForStarted());
        // Every account that runs side by side is inside its sleeping client.
        const auto clients = [&] {
            // The pids the spy appended, one per line; blank or partial lines are skipped.
            QFile f(pidFile);
            QList<pid_t> pids;
            if (f.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : f.readAll().split('\n')) {
                    if (line.trimmed().toInt() > 0)
                        pids << pid_t(line.trimmed().toInt());
                }
            }
            return pids;
        };
        // Whatever the outcome, no sleeping client outlives the test.
        const auto reap = qScopeGuard([&] {
            // A negative pid signals the whole process group, so the spy's own sleep ends with it.
            for (const pid_t client : clients()) {
                if (!probe::Gone(client))
                    ::kill(-client, SIGKILL);
            }
        });
        // The signal is sent only once as many spies are asleep as accounts run at once, 1 or 2,
        // so every running account is inside a client when it arrives.
        QTRY_COMPARE_WITH_TIMEOUT(clients().size(), parallel, 120000);
        ::kill(pid_t(p.processId()), signal);
        // Standard error read while waiting for the first notice is kept and added to the rest.
        QByteArray err;
        if (signal == SIGHUP) {
            // The second one once the first is being handled: it must not cut the ending short.
            QDeadlineTimer deadline(120000);
            while (!err.contains("收到挂断信号") && !deadline.hasExpired() &&
                   p.state() == QProcess::Running) {
                p.waitForReadyRead(100);
                err += p.readAllStandardError();
            }
            // The second SIGHUP follows only after the notice, so it arrives while the ending is
            // under way.
            QVERIFY2(err.contains("收到挂断信号"), err.constData());
            ::kill(pid_t(p.processId()), SIGHUP);
        }
        // The clients sleep for an hour: the run ends only because it ends them.
        QVERIFY(p.waitForFinished(120000));
        // NormalExit: after the first signal the tool ends with a status of its own instead of
        // being killed by it.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // A pipeline tells the signal from a failure.
        QCOMPARE(p.exitCode(), status);
        err += p.readAllStandardError();
        const QStringList errLines = QString::fromUtf8(err).split('\n');
        QVERIFY2(errLines.contains(notice), qPrintable(errLines.join('\n')));
        // The Ctrl+C hint belongs to SIGINT alone.
        if (signal != SIGINT)
            QVERIFY2(!err.contains("Ctrl+C"), err.constData());
        // Each client's whole process group ends: the sleep its script started too.
        for (const pid_t client : clients())
            QTRY_VERIFY_WITH_TIMEOUT(!probe::GroupAlive(client), 60000);

        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        // ORCL's first file passed, the interrupted second counts as failed, and the third was not
        // run.
        QVERIFY2(out.contains("[1/3] scott@ORCL 成功"), qPrintable(out));
        QVERIFY2(out.contains("[2/3] scott@ORCL 失败"), qPrintable(out));
        QVERIFY2(out.contains("  scott@ORCL  成功 1  失败 1  未执行 1"), qPrintable(out));
        QVERIFY2(out.contains(second), qPrintable(out));
        QString error;
        const QList<JUnitCase> got = readJUnit(junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList results;
        for (const JUnitCase& c : got)
            results << c.suite + " " + QFileInfo(c.name).fileName() + " " + c.result;
        // The report is complete, with every file of every account, including those never started.
        QCOMPARE(results, cases);
        // The log of the interrupted batch tells the whole story, summary included.
        QDir logs(m_app + "Logs");
        bool found = false;
        for (const QString& name : logs.entryList({"*.log"}, QDir::Files)) {
            QFile f(logs.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString text = QString::fromUtf8(f.readAll());
            const RunLogText log = RunLogText::Parse(text);
            // Only the log of scott@ORCL is checked; it must exist.
            if (!log.head.contains("账号: scott@ORCL"))
                continue;
            found = true;
            const QStringList entry = log.Entry(2, 3, m_scripts + "slow/2_sleep.sql");
            QVERIFY2(!entry.isEmpty(), qPrintable(text));
            // The client took the interrupt: the gentle first step ended it.
            QVERIFY2(entry.contains("结束方式: 中断信号（SIGINT）"), qPrintable(text));
            QVERIFY2(log.summary.contains("停止: 是（收到中断信号，运行中的客户端已结束）"),
                     qPrintable(text));
        }
        QVERIFY(found);
        // No wrapper left, in Temp/ or in the folders of accounts run side by side.
        QDirIterator left(m_app + "Temp", QDir::Files | QDir::Hidden | QDir::System,
                          QDirIterator::Subdirectories);
        // Shows the first leftover file, if any, in the failure message.
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
    }

    void quietVerboseAndTheRunLogsPath_data()
    {
        QTest::addColumn<QString>("option");
        QTest::newRow("quiet") << "--quiet";
        QTest::newRow("normal") << "";
        QTest::newRow("verbose") << "--verbose";
    }
    void quietVerboseAndTheRunLogsPath()
    {
        QFETCH(QString, option);
        QStringList args{"--account", "scott@ORCL",      "--sort",
                         "name",      "--ignore-errors", m_scripts + "a;" + m_scripts + "b"};
        // The option is placed in front, and an empty option means the default verbosity.
        if (!option.isEmpty())
            args.prepend(option);
        const Outcome o = run(args);
        QCOMPARE(o.status, 1);
        const QStringList out = o.out.split('\n', Qt::SkipEmptyParts);
        const QString a = m_scripts + "a/";
        const QString b = m_scripts + "b/";

        // The summary names the account's run log, whatever the verbosity; the start names it
        // too, unless quiet.
        const QStringList logs = QDir(m_app + "Logs").entryList({"*.log"}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        const QString log = m_app + "Logs/" + logs.first();
        // The summary names the account's run log in every verbosity, by its full path.
        QCOMPARE(linesAfter(o.out, "    运行日志："), QStringList{log});
        // The start of the account names the log too, except with --quiet.
        QCOMPARE(linesAfter(o.out, "scott@ORCL 运行日志："),
                 option == "--quiet" ? QStringList() : QStringList{log});

        // The files' lines, without their times.
        QStringList files;
        static const QRegularExpression timed("^(\\[\\d+/\\d+\\] \\S+ \\S+) \\d+\\.\\d\\ds (.*)$");
        // Lines matching the timed form lose their seconds. Untimed '[k/N]' lines, such as the
        // verbose start lines, and the client output lines starting with '  | ' are kept as they
        // are.
        for (const QString& line : out) {
            const QRegularExpressionMatch m = timed.match(line);
            if (m.hasMatch())
                files << m.captured(1) + " " + m.captured(2);
            else if (line.startsWith("[") || line.startsWith("  | "))
                files << line;
        }
        QStringList expected;
        // --quiet keeps the failed file's line alone; the default prints one line per file;
        // --verbose falls through to the block checks.
        if (option == "--quiet") {
            expected = QStringList{"[2/3] scott@ORCL 失败 " + a + "02_bad.sql"};
        } else if (option.isEmpty()) {
            expected = QStringList{"[1/3] scott@ORCL 成功 " + a + "01_ok.sql",
                                   "[2/3] scott@ORCL 失败 " + a + "02_bad.sql",
                                   "[3/3] scott@ORCL 成功 " + b + "03_ok.sql"};
        }
        if (!expected.isEmpty()) {
            QCOMPARE(files, expected);
        } else {
            // Each file's start, then what the client printed, then its result.
            const auto block = [&](const QString& k, const QString& path) {
                // A block runs from the start line of file k through the '  | ' lines after it,
                // plus the next line, which must be the file's result line.
                const qsizetype from = files.indexOf(k + " scott@ORCL 开始 " + path);
                qsizetype to = from + 1;
                while (to < files.size() && files.at(to).startsWith("  | "))
                    ++to;
                return files.mid(from, to - from + 1);
            };
            const QStringList one = block("[1/3]", a + "01_ok.sql");
            QVERIFY2(one.size() > 2 && one.contains("  | one") &&
                         one.last() == "[1/3] scott@ORCL 成功 " + a + "01_ok.sql",
                     qPrintable(one.join('\n')));
            const QStringList two = block("[2/3]", a + "02_bad.sql");
            QVERIFY2(two.contains("  | ORA-00942: table or view does not exist") &&
                         two.last() == "[2/3] scott@ORCL 失败 " + a + "02_bad.sql",
                     qPrintable(two.join('\n')));
            // The three blocks cover every kept line, so nothing else was printed between them.
            QCOMPARE(files.size(), one.size() + two.size() + block("[3/3]", b + "03_ok.sql").size());
            // Where the files are kept, and where the password came from, never the password.
            QVERIFY2(out.contains("数据文件夹：" + m_app + "（程序所在的文件夹（便携使用））"),
                     qPrintable(o.out));
            QVERIFY2(out.contains("已保存的账户取自：" + m_app + "set.xml"), qPrintable(o.out));
            QVERIFY2(out.contains("scott@ORCL 的密码来自已保存的账户（set.xml）"), qPrintable(o.out));
        }
        // The failure's text and the summary in every verbosity.
        QVERIFY2(o.out.contains("ORA-00942: table or view does not exist"), qPrintable(o.out));
        // The summary line is compared with a copy of itself built with the duration taken from
        // the output, so the counts must match exactly while the time may be anything.
        QVERIFY2(
            out.contains("  scott@ORCL  成功 2  失败 1  未执行 0  用时 " +
                         out.value(out.indexOf(QRegularExpression("^  scott@ORCL  .*"))).section("用时 ", 1)),
            qPrintable(o.out));
        QVERIFY(!o.out.contains(kOrclPassword) && !o.err.contains(kOrclPassword));
        // Nothing on standard error when nothing was refused.
        QCOMPARE(o.err, QString());
    }

    void heartbeatWhileAFileRunsWithoutATerminal()
    {
        const QString pidFile = m_root.path() + "/sleeping.pid";
        QFile::remove(pidFile);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(m_exe, {"--account", "scott@ORCL", "--sort", "name", m_scripts + "slow"});
        QVERIFY(p.waitForStarted());
        // On any exit, sleeping spies are killed with their groups and the tool is killed if it
        // still runs.
        const auto reap = qScopeGuard([&] {
            QFile f(pidFile);
            if (f.open(QIODevice::ReadOnly)) {
                for (const QByteArray& line : f.readAll().split('\n')) {
                    if (line.trimmed().toInt() > 0 && !probe::Gone(pid_t(line.trimmed().toInt())))
                        ::kill(-pid_t(line.trimmed().toInt()), SIGKILL);
                }
            }
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
            }
        });
        // Standard output is a pipe: half a minute into the sleeping file, a line says it still runs.
        static const QRegularExpression beat("^仍在执行 (.*) 已用 (\\d+):(\\d\\d)$");
        // Standard output is a pipe, so the progress cannot overwrite a line and a separate line
        // must be printed instead.
        QByteArray out;
        QRegularExpressionMatch m;
        QDeadlineTimer deadline(120000);
        // Stops at the first heartbeat line, when time runs out, or when the tool ends.
        while (!m.hasMatch() && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
            for (const QString& line : QString::fromUtf8(out).split('\n')) {
                m = beat.match(line);
                if (m.hasMatch())
                    break;
            }
        }
        QVERIFY2(m.hasMatch(), out.constData());
        QCOMPARE(m.captured(1), VisibleText(m_scripts + "slow/2_sleep.sql"));
        // At least 30 seconds: minutes times 60 plus seconds, so 0:31 gives 31.
        QVERIFY2(m.captured(2).toInt() * 60 + m.captured(3).toInt() >= 30, qPrintable(m.captured(0)));
        // The seconds field wraps at 60, so 1:05 and never 0:65.
        QVERIFY(m.captured(3).toInt() < 60);
        // The file that ran before it is done and is not told of.
        QVERIFY2(!out.contains(QStringLiteral("仍在执行 %1").arg(m_scripts + "slow/1_first.sql").toUtf8()),
                 out.constData());
        ::kill(pid_t(p.processId()), SIGTERM);
        // SIGTERM ends the run; reap deals with whatever is left.
        QVERIFY(p.waitForFinished(120000));
    }

    void includeAndExcludeChooseTheFiles_data()
    {
        QTest::addColumn<QStringList>("filters");
        QTest::addColumn<QStringList>("listed");
        // '*' stays within one folder level.
        QTest::newRow("include, * stays in its folder")
            << QStringList{"--include", "*.sql"} << QStringList{"1.sql", "2.sql"};
        QTest::newRow("include, ** goes below")
            << QStringList{"--include", "**/*.pck"} << QStringList{"sub/3.pck"};
        QTest::newRow("exclude a folder")
            << QStringList{"--exclude", "sub/**"} << QStringList{"1.sql", "2.sql"};
        // The includes keep 1.sql, 2.sql and sub/3.pck, and the exclude then drops 2.sql.
        QTest::newRow("include, then exclude")
            << QStringList{"--include", "*.sql", "--include=sub/*", "--exclude", "2.sql"}
            << QStringList{"1.sql", "sub/3.pck"};
        // '**' excludes every file, so the listing is refused.
        QTest::newRow("nothing left") << QStringList{"--exclude", "**"} << QStringList{};
    }
    void includeAndExcludeChooseTheFiles()
    {
        QFETCH(QStringList, filters);
        QFETCH(QStringList, listed);
        const QString good = m_scripts + "good/";
        // --list with the filters, sorted by name, over good.
        const Outcome o = run(filters + QStringList{"--list", "--sort", "name", good});
        if (listed.isEmpty()) {
            QCOMPARE(o.status, 2);
            // The exact refusal text on standard error, and nothing on standard output.
            QCOMPARE(o.err, QStringLiteral("tolmarsh-run：当前文件夹下面不存在任何脚本文件!\n"));
            QCOMPARE(o.out, QString());
            return;
        }
        QCOMPARE(o.status, 0);
        QStringList expected;
        for (const QString& name : listed)
            expected << good + name;
        QCOMPARE(o.out.split('\n', Qt::SkipEmptyParts), expected);
    }

    void filtersApplyToTheRunToo()
    {
        // The failing file left out: the run succeeds, and no client saw it.
        const Outcome o = run({"--account", "scott@ORCL", "--exclude", "0[2-9]_*", m_scripts + "a"});
        // '0[2-9]_*' matches 02_bad.sql but not 01_ok.sql, so only the passing file runs.
        QCOMPARE(o.status, 0);
        QVERIFY2(o.out.contains("合计：成功 1，失败 0，未执行 0"), qPrintable(o.out));
        for (const QString& line : spyLines())
            QVERIFY2(!line.contains("02_bad"), qPrintable(line));
        // Nothing left to run: no client starts at all.
        QFile::remove(m_spyLog);
        // '*.none' matches no file, so the run is refused before any logon check.
        const Outcome none = run({"--account", "scott@ORCL", "--include", "*.none", m_scripts + "a"});
        QCOMPARE(none.status, 2);
        QVERIFY2(none.err.contains("当前文件夹下面不存在任何脚本文件!"), qPrintable(none.err));
        QCOMPARE(spyLines(), QStringList());
    }

    void verboseSaysWhereEachPasswordCameFrom_data()
    {
        QTest::addColumn<QStringList>("variables"); // NAME=VALUE
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("source");
        // The variable of scott@TEST's own, upper-cased as TOLMARSH_PASSWORD_<USER>_<SERVICE>.
        const QString own = "TOLMARSH_PASSWORD_SCOTT_TEST";
        QTest::newRow("the account's own variable first")
            << QStringList{own + "=" + kTestPassword, "TOLMARSH_PASSWORD=wrong"} << "wrong"
            << "环境变量 " + own;
        QTest::newRow("then TOLMARSH_PASSWORD, before the saved file")
            << QStringList{"TOLMARSH_PASSWORD=" + kTestPassword} << "wrong"
            << "环境变量 TOLMARSH_PASSWORD";
        // An empty own variable does not win over TOLMARSH_PASSWORD.
        QTest::newRow("an empty variable counts as unset")
            << QStringList{own + "=", "TOLMARSH_PASSWORD=" + kTestPassword} << "wrong"
            << "环境变量 TOLMARSH_PASSWORD";
        // scott@ORCL's variable is ignored, and the saved password is used.
        QTest::newRow("another account's variable is not this one's")
            << QStringList{"TOLMARSH_PASSWORD_SCOTT_ORCL=" + kOrclPassword} << kTestPassword
            << "已保存的账户（set.xml）";
    }
    void verboseSaysWhereEachPasswordCameFrom()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, saved);
        QFETCH(QString, source);
        saveAccounts({{"TEST", "scott", saved}});
        QProcessEnvironment env = environment();
        // section('=', 1) takes everything after the first '=', so 'NAME=' inserts an empty
        // variable.
        for (const QString& v : variables)
            env.insert(v.section('=', 0, 0), v.section('=', 1));
        const Outcome o = run({"--verbose", "--account", "scott@TEST", m_scripts + "good"}, env);
        QCOMPARE(o.status, 0);
        QCOMPARE(linesAfter(o.out, "scott@TEST 的密码来自"), QStringList{source});
        for (const QString& secret : {kTestPassword, kOrclPassword})
            QVERIFY(!o.out.contains(secret) && !o.err.contains(secret));
        // No password variable reaches any client, whichever was used.
        const QStringList starts = spyLines();
        // The same six client starts as any plain run of good.
        QCOMPARE(starts.size(), 6);
        for (const QString& start : starts)
            QVERIFY2(start.endsWith("env="), qPrintable(start));
    }

    void dataFolderNamedOnTheCommandLineOrInTheEnvironment_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("--data-dir") << "option";
        QTest::newRow("TOLMARSH_DATA") << "environment";
        QTest::newRow("--data-dir over TOLMARSH_DATA") << "both";
    }
    void dataFolderNamedOnTheCommandLineOrInTheEnvironment()
    {
        QFETCH(QString, how);
        // Beside the executable a wrong password: the accounts come from the named folder alone.
        saveAccounts({{"ORCL", "scott", "wrong"}});
        // A base folder per row, so rows do not see each other's folders.
        const QString base = m_root.path() + "/named-" + how;
        const QString data = base + "/data/";
        const QString other = base + "/other/";
        QVERIFY(QDir().mkpath(data));
        // The named data folder is made owner-only before use.
        QVERIFY(QFile::setPermissions(data, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner));
        SavedConnectionFile::Write(data, {{"ORCL", "scott", kOrclPassword}});
        // A snapshot of m_app, to show afterwards that the run wrote nothing there.
        const QStringList appBefore = tree(m_app);

        QProcessEnvironment env = environment();
        QStringList args{"--account", "scott@ORCL", m_scripts + "good"};
        if (how != "environment")
            args = QStringList{"--data-dir", data} + args;
        // For 'both', TOLMARSH_DATA names other while --data-dir names data, and the option wins.
        if (how != "option")
            env.insert("TOLMARSH_DATA", how == "both" ? other : data);
        const Outcome o = run(args, env);
        QCOMPARE(o.status, 0);
        QCOMPARE(linesAfter(o.out, "    运行日志：").size(), 1);
        const QString log = linesAfter(o.out, "    运行日志：").first();
        // The run log is under the named folder's Logs.
        QCOMPARE(QFileInfo(log).absolutePath(), data + "Logs");
        QVERIFY2(RunLogText::Parse(QString::fromUtf8(readAll(log))).head.contains("数据文件夹: " + data),
                 readAll(log).constData());
        // Logs and Temp are 0700 and the log file is 0600.
        QCOMPARE(mode(data + "Logs"), 0700);
        QCOMPARE(mode(log), 0600);
        QCOMPARE(mode(data + "Temp"), 0700);
        QVERIFY(QDir(data + "Temp").isEmpty());
        // Nothing new beside the executable, and a folder named in the environment but overridden
        // is never made.
        QCOMPARE(tree(m_app), appBefore);
        // The overridden folder named in the environment was never created.
        QVERIFY(!QFileInfo::exists(other));

        // --version names the same folder.
        const Outcome version =
            run(QStringList{"--version"} +
                    (how == "environment" ? QStringList() : QStringList{"--data-dir", data}),
                env);
        QCOMPARE(version.status, 0);
        // The second line of the --version output names the data folder.
        QCOMPARE(version.out.split('\n').value(1), "数据文件夹: " + data);
    }

    void namedDataFolderIsMadePrivate()
    {
        // Three levels, none of which exists yet.
        const QString data = m_root.path() + "/made/deeper/data";
        QProcessEnvironment env = environment();
        env.insert("TOLMARSH_PASSWORD", kOrclPassword);
        env.insert("TOLMARSH_DATA", data);
        const Outcome o = run({"--account", "scott@ORCL", m_scripts + "good"}, env);
        QCOMPARE(o.status, 0);
        // Each folder made on the way gets 0700, not only the last one.
        for (const QString& made : {m_root.path() + "/made", m_root.path() + "/made/deeper", data})
            QCOMPARE(mode(made), 0700);
        // Logs and Temp are made inside the named folder.
        QCOMPARE(tree(data).filter(QRegularExpression("^(Logs|Temp)$")), QStringList({"Logs", "Temp"}));

        // A path the client's command line cannot take is refused before anything is made.
        env.insert("TOLMARSH_DATA", m_root.path() + "/made/with blank");
        // A blank in the path cannot be passed on the client's command line, so the run is
        // refused.
        const Outcome refused = run({"--account", "scott@ORCL", m_scripts + "good"}, env);
        QCOMPARE(refused.status, 2);
        // The message shows the folder with a trailing '/'.
        QVERIFY2(refused.err.contains("数据文件夹'" + m_root.path() + "/made/with blank/'包含空格或者括号") &&
                     refused.err.contains("--data-dir"),
                 qPrintable(refused.err));
        // The refused folder was not created.
        QVERIFY(!QFileInfo::exists(m_root.path() + "/made/with blank"));
    }

    void installedCopyKeepsItsFilesInTheUsersDataFolder_data()
    {
        QTest::addColumn<bool>("xdg");
        QTest::newRow("XDG_DATA_HOME") << true;
        QTest::newRow("~/.local/share") << false;
    }
    void installedCopyKeepsItsFilesInTheUsersDataFolder()
    {
        QFETCH(bool, xdg);
        // A copy the package installed: marked, with the starting accounts beside it.
        const QString base = m_root.path() + (xdg ? "/inst-xdg" : "/inst-home");
        const QString app = base + "/opt/tolmarsh/";
        QVERIFY(QDir().mkpath(app));
        QVERIFY(QFile::copy(m_exe, app + "tolmarsh-run"));
        // An empty tolmarsh.installed beside the executable marks the copy as installed.
        QFile marker(app + "tolmarsh.installed");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.close();
        SavedConnectionFile::Write(app, {{"ORCL", "scott", kOrclPassword}});
        const QByteArray starting = readAll(app + "set.xml");
        const QStringList appBefore = tree(app);

        QProcessEnvironment env = environment();
        // HOME is moved under base so the default data folder lands there.
        env.insert("HOME", base + "/home");
        // Without XDG_DATA_HOME the folder falls back to ~/.local/share, as the XDG base directory
        // rules say.
        if (xdg)
            env.insert("XDG_DATA_HOME", base + "/xdg");
        else
            env.remove("XDG_DATA_HOME");
        // The folder the tool must pick in each case.
        const QString data = xdg ? base + "/xdg/tolmarsh/" : base + "/home/.local/share/tolmarsh/";
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(app + "tolmarsh-run", {"--verbose", "--account", "scott@ORCL", m_scripts + "good"});
        QVERIFY(p.waitForFinished(120000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains("合计：成功 3，失败 0，未执行 0"), qPrintable(out));
        // The initial accounts are read from beside the program and marked read-only.
        QCOMPARE(linesAfter(out, "已保存的账户取自："),
                 QStringList{app + "set.xml（程序所在文件夹中的初始账户，只读）"});
        QVERIFY2(linesAfter(out, "数据文件夹：").value(0).startsWith(data + "（用户的数据文件夹（"),
                 qPrintable(out));

        // Everything written went to the user's data folder, private; nothing beside the program.
        QCOMPARE(tree(app), appBefore);
        // set.xml beside the program is unchanged byte for byte.
        QCOMPARE(readAll(app + "set.xml"), starting);
        QCOMPARE(mode(data), 0700);
        const QStringList written = tree(data);
        // The run ledger too: the user's own, private like the rest.
        QCOMPARE(written.filter(QRegularExpression("^[^/]*$")), QStringList({"Logs", "Temp", "history.db"}));
        // Folders 0700 and files 0600 throughout the data folder; the top level holds exactly
        // Logs, Temp and history.db.
        for (const QString& name : written)
            QCOMPARE(mode(data + name), QFileInfo(data + name).isDir() ? 0700 : 0600);
        // One run log.
        QCOMPARE(written.filter(QRegularExpression("^Logs/.*\\.log$")).size(), 1);

        // The same QProcess starts again for --version, in the same environment.
        p.start(app + "tolmarsh-run", {"--version"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split('\n').value(1), "数据文件夹: " + data);
    }

    void secondSignalEndsTheRunAtOnce()
    {
        // A client deaf to the interrupt and the terminate signal would hold the ending for
        // seconds; a second TERM does not wait for it, and takes its group and wrapper along.
        const QString pidFile = m_root.path() + "/stubborn.pid";
        // A pid file left over must not be taken for this run's client.
        QFile::remove(pidFile);
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(m_exe, {"--account", "scott@ORCL", m_scripts + "stubborn"});
        QVERIFY(p.waitForStarted());
        // Waits until the spy has written its pid, so it is inside the signal-ignoring script.
        QTRY_VERIFY_WITH_TIMEOUT(probe::ReadAll(pidFile).trimmed().toInt() > 0, 120000);
        const pid_t client = pid_t(probe::ReadAll(pidFile).trimmed().toInt());
        // Kills the spy's group if it outlives the test.
        const auto reap = qScopeGuard([&] {
            if (!probe::Gone(client))
                ::kill(-client, SIGKILL);
        });
        ::kill(pid_t(p.processId()), SIGTERM);
        // The second TERM is sent only after the first one's notice, so it arrives during the
        // ending.
        QByteArray err;
        QDeadlineTimer deadline(120000);
        while (!err.contains("收到终止信号") && !deadline.hasExpired() && p.state() == QProcess::Running) {
            p.waitForReadyRead(100);
            err += p.readAllStandardError();
        }
        QVERIFY2(err.contains("收到终止信号"), err.constData());
        ::kill(pid_t(p.processId()), SIGTERM);
        // The spy ignores both signals and sleeps for an hour, so the tool can only finish this
        // quickly by not waiting for it.
        QVERIFY(p.waitForFinished(120000));
        // The second TERM kills the tool by the signal itself: CrashExit, with QProcess reporting
        // the signal's number as the exit code.
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
        QCOMPARE(p.exitCode(), SIGTERM);
        // The spy's group ends too, its sleep included.
        QTRY_VERIFY_WITH_TIMEOUT(!probe::GroupAlive(client), 60000);
        // The files written for the client do not outlive the run.
        QDirIterator left(m_app + "Temp", QDir::Files | QDir::Hidden | QDir::System);
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));
    }

    void runningTwiceRefusesTheSecondUnlessTold_data()
    {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("junitResult");
        // Running the same folder again with no flag refuses the account: status 2, all three
        // files not run, and each reported as skipped.
        QTest::newRow("refused") << QStringList() << 2 << "  scott@ORCL  成功 0  失败 0  未执行 3"
                                 << "skipped";
        // --skip-applied skips the three files that already ran, and the run succeeds with nothing
        // run.
        QTest::newRow("--skip-applied")
            << QStringList{"--skip-applied"} << 0 << "  scott@ORCL  成功 0  失败 0  未执行 0  跳过 3"
            << "skipped";
        // --rerun runs them all again.
        QTest::newRow("--rerun") << QStringList{"--rerun"} << 0 << "  scott@ORCL  成功 3  失败 0  未执行 0"
                                 << "passed";
    }
    void runningTwiceRefusesTheSecondUnlessTold()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, status);
        QFETCH(QString, summary);
        QFETCH(QString, junitResult);
        // The first run records the three files in the ledger.
        const Outcome first = run({"--account", "scott@ORCL", m_scripts + "good"});
        QCOMPARE(first.status, 0);
        QStringList paths;
        // A run line reads 'account word seconds path', so section 3 is the path.
        for (const QString& line : fileLines(first.out))
            paths << line.section(' ', 3);
        QCOMPARE(paths.size(), 3);

        QFile::remove(m_spyLog);
        const QString junit = m_root.path() + "/twice.xml";
        const Outcome second = run(QStringList{"--account", "scott@ORCL", "--junit", junit} + flags +
                                   QStringList{m_scripts + "good"});
        QCOMPARE(second.status, status);
        // Exactly one summary line for the account.
        QVERIFY2(linesAfter(second.out, "  scott@ORCL  ").size() == 1, qPrintable(second.out));
        // The expected counts followed by two blanks, where the duration begins.
        QCOMPARE(linesAfter(second.out, summary + "  ").size(), 1);
        // Refused: every file that ran before listed, and no script started.
        QCOMPARE(linesAfter(second.err, "    已执行 "), status == 2 ? paths : QStringList());
        // A refusal starts no script for the account; only its logon check may appear.
        if (flags.isEmpty()) {
            for (const QString& line : spyLines())
                QVERIFY2(!line.contains("scott@ORCL @"), qPrintable(line));
        }
        QString error;
        const QList<JUnitCase> cases = readJUnit(junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList results;
        for (const JUnitCase& c : cases)
            results << c.result;
        QStringList expected(3, junitResult);
        // The refusal is a case of its own, named after the pre-run check, placed before the three
        // files.
        if (status == 2) {
            // The refusal is the account's error; the files are skipped for it.
            QCOMPARE(cases.first().name, QStringLiteral("执行前检查"));
            expected.prepend("error");
        }
        QCOMPARE(results, expected);
        // The skip message begins with the same text before its full-width colon for each file.
        if (flags == QStringList{"--skip-applied"}) {
            for (const JUnitCase& c : cases)
                QCOMPARE(c.message.section("：", 0, 0), QStringLiteral("已执行，按 --skip-applied 跳过"));
        }
    }

    void planShowsEachStateAndAnEditedFileRefusesEvenWhenSkipping()
    {
        saveAccounts({{"ORCL", "scott", kOrclPassword}, {"TEST", "scott", kTestPassword}});
        // Emptied first, so the files of an earlier run cannot change the plan.
        const QString folder = m_root.path() + "/plan/";
        QDir(folder).removeRecursively();
        write(folder + "1_same.sql", "select 1 from dual;\n");
        write(folder + "2_edited.sql", "select 2 from dual;\n");
        write(folder + "3_bad.sql", "select * from no_such_table;\n");
        const Outcome first = run({"--account", "scott@ORCL", "--ignore-errors", folder});
        QCOMPARE(first.status, 1);

        // After the first run 2_edited changes and 4_new is added: four different states on ORCL,
        // while every file is new on TEST, which never ran.
        write(folder + "2_edited.sql", "select 22 from dual;\n");
        write(folder + "4_new.sql", "select 4 from dual;\n");
        QFile::remove(m_spyLog);
        // --plan over both accounts.
        const Outcome plan = run({"--plan", "--all-accounts", folder});
        QCOMPARE(plan.status, 0);
        QCOMPARE(fileLines(plan.out), QStringList({
                                          "scott@ORCL 已执行 " + folder + "1_same.sql",
                                          "scott@ORCL 已修改 " + folder + "2_edited.sql",
                                          "scott@ORCL 上次失败 " + folder + "3_bad.sql",
                                          "scott@ORCL 新 " + folder + "4_new.sql",
                                          "scott@TEST 新 " + folder + "1_same.sql",
                                          "scott@TEST 新 " + folder + "2_edited.sql",
                                          "scott@TEST 新 " + folder + "3_bad.sql",
                                          "scott@TEST 新 " + folder + "4_new.sql",
                                      }));
        // Each logon was checked, and nothing ran.
        QStringList starts = spyLines();
        // --plan starts only the logon checks, one per account, each with '-L'.
        QCOMPARE(starts.size(), 2);
        for (const QString& line : starts)
            QVERIFY2(line.startsWith("args=-L "), qPrintable(line));

        // The edited file refuses the account although the applied one would be skipped.
        const Outcome skipping = run({"--account", "scott@ORCL", "--skip-applied", folder});
        QCOMPARE(skipping.status, 2);
        // The edited file is named as the reason for the refusal.
        QCOMPARE(linesAfter(skipping.err, "    已修改 "), QStringList{folder + "2_edited.sql"});
        // The applied files are not listed as reasons, because --skip-applied would skip them.
        QCOMPARE(linesAfter(skipping.err, "    已执行 "), QStringList());
        QCOMPARE(fileLines(skipping.out), QStringList());
    }

    void encodingAgainstTheClientsCharacterSet_data()
    {
        QTest::addColumn<QString>("nlsLang"); // null: not set
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("client");
        const QString utf8 = "AMERICAN_AMERICA.AL32UTF8";
        const QString gbk = "AMERICAN_AMERICA.ZHS16GBK";
        // client is the character set as the tool names it in the refusal and in the run log's
        // head.
        QTest::newRow("UTF-8 client refuses") << utf8 << QStringList() << 2 << "AL32UTF8（UTF-8）";
        // Without NLS_LANG the client falls back to its default character set.
        QTest::newRow("no NLS_LANG refuses")
            << QString() << QStringList() << 2 << "US7ASCII（NLS_LANG未指定字符集时客户端的默认值）";
        // The mismatch is allowed, so both files run under the UTF-8 client.
        QTest::newRow("mismatch allowed")
            << utf8 << QStringList{"--allow-encoding-mismatch"} << 0 << "AL32UTF8（UTF-8）";
        // --nls-lang overrides the environment's UTF-8 setting with GBK.
        QTest::newRow("GBK client from --nls-lang")
            << utf8 << QStringList{"--nls-lang", gbk} << 0 << "ZHS16GBK（GBK）";
        QTest::newRow("GBK client from the environment") << gbk << QStringList() << 0 << "ZHS16GBK（GBK）";
    }
    void encodingAgainstTheClientsCharacterSet()
    {
        QFETCH(QString, nlsLang);
        QFETCH(QStringList, flags);
        QFETCH(int, status);
        QFETCH(QString, client);
        const QString folder = m_root.path() + "/encoding/";
        // Chinese text in GBK ("部门人数"), and a file of ASCII alone that suits every client.
        write(folder + "1_gbk.sql", "-- \xb2\xbf\xc3\xc5\xc8\xcb\xca\xfd\nselect 1 from dual;\n");
        // A file of ASCII alone, which no client character set refuses.
        write(folder + "2_ascii.sql", "select 2 from dual;\n");
        QProcessEnvironment env = environment();
        // Removed first, so only the row decides whether NLS_LANG is set.
        env.remove("NLS_LANG");
        if (!nlsLang.isNull())
            env.insert("NLS_LANG", nlsLang);
        const Outcome o =
            run(QStringList{"--account", "scott@ORCL", "--sort", "name"} + flags + QStringList{folder}, env);
        QCOMPARE(o.status, status);
        if (status == 2) {
            // Only the GBK file is named under the GBK heading; the ASCII one is not.
            QCOMPARE(linesAfter(o.err, "    GBK "), QStringList{folder + "1_gbk.sql"});
            // The first blank-separated word after the heading is the client's character set.
            QCOMPARE(linesAfter(o.err, "以下脚本的编码与客户端字符集 ").value(0).section(' ', 0, 0), client);
            QCOMPARE(fileLines(o.out), QStringList());
            return;
        }
        QVERIFY2(o.out.contains("  scott@ORCL  成功 2  失败 0  未执行 0"), qPrintable(o.out + o.err));
        // The run log names the client's character set and each file's encoding.
        const QString text = runLogText();
        const RunLogText log = RunLogText::Parse(text);
        QVERIFY2(log.head.contains("客户端字符集: " + client), qPrintable(text));
        // With --nls-lang the log head records the value that was used.
        if (flags.contains("--nls-lang"))
            QVERIFY2(log.head.contains("NLS_LANG: " + flags.last()), qPrintable(text));
        // Both files have an entry in the run log.
        QCOMPARE(log.entries.size(), 2);
    }

    void invalidObjectsAfterTheBatch_data()
    {
        QTest::addColumn<QByteArray>("before"); // run on the account before the batch
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("blamed");
        QTest::addColumn<QString>("junitResult"); // of the case 失效对象检查; empty: none
        QTest::addColumn<bool>("invalidBefore");
        // A package body with no package spec fails to compile and stays invalid; the output then
        // shows PLS-00201.
        QTest::newRow("package body with an error")
            << QByteArray()
            << QByteArray("create or replace package body pkg_orphan_a as\n  procedure p is\n  begin\n"
                          "    null;\n  end;\nend pkg_orphan_a;\n/\n")
            << QStringList{"--ignore-errors"} << 1 << QStringList{"PACKAGE BODY PKG_ORPHAN_A"} << "failure"
            << false;
        // The view's table is made beforehand and dropped by the batch, so the view becomes
        // invalid.
        QTest::newRow("view of a dropped table")
            << QByteArray("create table t_b (x number);\ncreate view v_b as select x from t_b;\n")
            << QByteArray("drop table t_b;\n") << QStringList() << 1 << QStringList{"VIEW V_B"} << "failure"
            << false;
        // 'warn' still names the object, but the status stays 0 and the check's case passes.
        QTest::newRow("warn keeps the status")
            << QByteArray("create table t_c (x number);\ncreate view v_c as select x from t_c;\n")
            << QByteArray("drop table t_c;\n") << QStringList{"--invalid-objects", "warn"} << 0
            << QStringList{"VIEW V_C"} << "passed" << false;
        // 'off' names nothing and adds no check case.
        QTest::newRow("off looks at nothing")
            << QByteArray("create table t_d (x number);\ncreate view v_d as select x from t_d;\n")
            << QByteArray("drop table t_d;\n") << QStringList{"--invalid-objects", "off"} << 0
            << QStringList() << QString() << false;
        // v_e is already invalid before the batch, and a batch that changes nothing is not blamed
        // for it.
        QTest::newRow("invalid before is not blamed")
            << QByteArray(
                   "create table t_e (x number);\ncreate view v_e as select x from t_e;\ndrop table t_e;\n")
            << QByteArray("select 1 from dual;\n") << QStringList() << 0 << QStringList() << QString()
            << true;
        // v_f was invalid before and v_g becomes invalid; only v_g is blamed.
        QTest::newRow("only the new one is blamed")
            << QByteArray(
                   "create table t_f (x number);\ncreate view v_f as select x from t_f;\ndrop table t_f;\n"
                   "create table t_g (x number);\ncreate view v_g as select x from t_g;\n")
            << QByteArray("drop table t_g;\n") << QStringList() << 1 << QStringList{"VIEW V_G"} << "failure"
            << true;
    }
    void invalidObjectsAfterTheBatch()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, script);
        QFETCH(QStringList, flags);
        QFETCH(int, status);
        QFETCH(QStringList, blamed);
        QFETCH(QString, junitResult);
        QFETCH(bool, invalidBefore);
        // The logon string sql() passes to the client: user/password@service.
        const QString logon = "inv/" + kInvPassword + "@ORCL";
        // What earlier rows left invalid goes: each row starts with no invalid object.
        QVERIFY(sql(m_home + "/bin/sqlplus", logon,
                    "drop package body pkg_orphan_a;\ndrop view v_b;\ndrop view v_c;\ndrop view v_d;\n"
                    "drop view v_e;\ndrop view v_f;\ndrop view v_g;\n"));
        // The setup of this row, run directly through the client.
        if (!before.isEmpty())
            QVERIFY(sql(m_home + "/bin/sqlplus", logon, before));
        // A folder per row, named after the row's tag.
        const QString folder = m_root.path() + "/invalid/" + QTest::currentDataTag() + "/";
        write(folder + "1.sql", script);
        QProcessEnvironment env = environment();
        // No saved account for inv, so the password comes from the variable.
        env.insert("TOLMARSH_PASSWORD", kInvPassword);
        const QString junit = m_root.path() + "/invalid.xml";
        const Outcome o =
            run(QStringList{"--account", "inv@ORCL", "--junit", junit} + flags + QStringList{folder}, env);
        QCOMPARE(o.status, status);
        // The objects named in the summary as made invalid by the batch.
        QCOMPARE(newInvalidObjects(o.out), blamed);
        // Named as invalid before the batch, never among the batch's.
        QCOMPARE(linesAfter(o.out, "    另有 1 个对象在执行前就已失效，不是本次执行造成的：").size(),
                 invalidBefore ? 1 : 0);
        // A report each row, to count the check's case.
        QString error;
        const QList<JUnitCase> cases = readJUnit(junit, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QStringList checks;
        for (const JUnitCase& c : cases) {
            if (c.name == QStringLiteral("失效对象检查"))
                checks << c.result;
        }
        // At most one invalid object check case; none when the check is off or nothing new became
        // invalid.
        QCOMPARE(checks, junitResult.isEmpty() ? QStringList() : QStringList{junitResult});
        // The package body row also shows the compile error in the output.
        if (blamed.value(0).startsWith("PACKAGE BODY"))
            QVERIFY2(o.out.contains("PLS-00201"), qPrintable(o.out));
    }
};

// Runs the tests under a QCoreApplication; the tool under test needs no display either.
QTEST_GUILESS_MAIN(TestCliRun)
#include "tst_cli_run.moc"
