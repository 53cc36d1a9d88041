#include "ProcessProbe.h"
#include "RefusedRun.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "exec/ScriptRunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

// What a careless or hostile environment must not get out of a script run: SQL smuggled in
// through a file name, a wrapper another instance wrote, a password where other users can read
// it, a client that outlives the tool.
namespace {

using probe::Gone;
using probe::GroupAlive;
using probe::ReadAll;

QStringList TempEntries(const QString& app)
{
    return QDir(app + "Temp").entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

class TestExecSafety : public QObject
{
    Q_OBJECT

    // The real client, locator and cursor for every test; a test replaces what it scripts.
    TestSeams m_defaults;

private slots:
    void unsafePaths_data();
    void unsafePaths();
    void quotedPaths_data();
    void quotedPaths();
    void passwordThatWouldBecomeCommands_data();
    void passwordThatWouldBecomeCommands();
    void passwordOnlyOnStandardInput_data();
    void passwordOnlyOnStandardInput();
    void twoInstancesShareAWrapperName();
    void namesTheLocaleCannotSpell();
    void toolKilledWhileClientRuns_data();
    void toolKilledWhileClientRuns();
    void toolKilledWhileTwoClientsRun();
    void signalWhileAClientStarts_data();
    void signalWhileAClientStarts();
};

void TestExecSafety::unsafePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("reason");

    QTest::newRow("line feeds smuggle a statement") << "/d/setup.sql\nDROP TABLE pwned;\n--.sql"
                                                    << "/d/setup.sql\\nDROP TABLE pwned;\\n--.sql"
                                                    << "换行符";
    QTest::newRow("carriage return in a folder name") << "/d/rel\r1/a.sql"
                                                      << "/d/rel\\r1/a.sql"
                                                      << "换行符";
    // Either quote alone picks the other to stand around the path; both would end it early.
    QTest::newRow("both quotes end the path") << "/d/x';DROP TABLE \"t\";--.sql"
                                              << "/d/x';DROP TABLE \"t\";--.sql"
                                              << "单引号（'）和双引号（\"）";
    QTest::newRow("tab") << "/d/a\tb.sql"
                         << "/d/a\\tb.sql"
                         << "控制字符";
    QTest::newRow("escape") << "/d/a\x1b[2Jb.sql"
                            << "/d/a<U+001B>[2Jb.sql"
                            << "控制字符";
    QTest::newRow("delete") << "/d/a\x7f.sql"
                            << "/d/a<U+007F>.sql"
                            << "控制字符";
}

void TestExecSafety::unsafePaths()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);
    QFETCH(QString, reason);

    RefusedRun run;
    seams().findOracleHome = [] { return QString(); };

    const ScriptOutcome outcome = RunScriptToEnd(run.appFolder, path, ScriptAccount{"u", "p", "s"});
    const QString& message = outcome.message;
    QCOMPARE(outcome.result, RunResult::Failed);
    QVERIFY(!outcome.fatal);
    QVERIFY(!run.ran);
    QVERIFY2(message.contains(shown) && message.contains(reason), qPrintable(message));
    QVERIFY(!message.contains(QLatin1Char('\n') + QStringLiteral("DROP")));
    QVERIFY(TempEntries(run.appFolder).isEmpty());
}

void TestExecSafety::passwordThatWouldBecomeCommands_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");

    QTest::newRow("line feed") << "pw\nhost rm -rf ~"
                               << "换行符";
    QTest::newRow("carriage return") << "pw\rspool /tmp/x"
                                     << "回车符";
    QTest::newRow("double quote") << "pw\"x"
                                  << "双引号";
    QTest::newRow("escape") << "pw\x1b"
                            << "控制字符";
}

// The script run hands the password to the client as one line of its input: whatever came in
// past the other checks, a password that would end that line never reaches a client.
void TestExecSafety::passwordThatWouldBecomeCommands()
{
    QFETCH(QString, password);
    QFETCH(QString, reason);

    RefusedRun run;
    seams().findOracleHome = [] { return QString(); };

    const ScriptOutcome outcome =
        RunScriptToEnd(run.appFolder, QStringLiteral("/d/a.sql"), ScriptAccount{"u", password, "s"});
    const QString& message = outcome.message;
    QCOMPARE(outcome.result, RunResult::Failed);
    QVERIFY(!run.ran);
    QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(!message.contains(password));
    QVERIFY(TempEntries(run.appFolder).isEmpty());
}

void TestExecSafety::quotedPaths_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QByteArray>("startLine");

    QTest::newRow("single quote: between double quotes") << "it's here" << QByteArray("@ \"%1\";");
    QTest::newRow("double quote: between single quotes") << "say \"hi\"" << QByteArray("@ '%1';");
    QTest::newRow("neither") << "plain" << QByteArray("@ '%1';");
}

void TestExecSafety::quotedPaths()
{
    // The stand-in client runs the script whose path holds a quote, from the wrapper's start line.
    QFETCH(QString, folder);
    QFETCH(QByteArray, startLine);

    TestSeams seam;
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString client = home + "/bin/sqlplus";
    const QString built = qEnvironmentVariable("TOLMARSH_BUILD_DIR") + "/oracle-home/bin/";
    QDir().mkpath(home + "/bin");
    QVERIFY(QFile::copy(built + "sqlplus", client + ".real"));
    QVERIFY(QFile::copy(built + "standin-admin", home + "/bin/standin-admin"));
    // The wrapper is kept for a look at its start line.
    WriteTestFile(client, "#!/bin/sh\ncp \"${2#@}\" \"$0.wrapper\"\nexec \"$0.real\" \"$@\"\n", true);
    QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-service", "ORCL"}), 0);
    QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-user", "ORCL", "scott", "tiger"}), 0);
    const QString script = WriteTestFile(dir.filePath(folder + "/01 hello.sql"), "PROMPT ran the script\n");

    seams().findOracleHome = [&] { return home; };
    QByteArray output;
    const ScriptOutcome outcome =
        RunScriptToEnd(dir.path() + "/", script, ScriptAccount{"scott", "tiger", "ORCL"},
                       [&](QByteArrayView bytes) { output += bytes.toByteArray(); });
    QVERIFY2(outcome.result == RunResult::Succeeded, qPrintable(outcome.message));
    QVERIFY2(output.split('\n').contains("ran the script"), output.constData());
    const QList<QByteArray> wrapper = ReadAll(client + ".wrapper").split('\n');
    QCOMPARE(wrapper.value(1), QString::fromLatin1(startLine).arg(script).toUtf8());
}

void TestExecSafety::passwordOnlyOnStandardInput_data()
{
    QTest::addColumn<bool>("standIn");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");

    // The account's password holds a blank, which the command line split into two arguments.
    QTest::newRow("small client, right password") << false << "ti ger" << true;
    QTest::newRow("small client, wrong password") << false << "wrong one" << false;
    QTest::newRow("stand-in, right password") << true << "ti ger" << true;
    QTest::newRow("stand-in, wrong password") << true << "wrong one" << false;
}

void TestExecSafety::passwordOnlyOnStandardInput()
{
    QFETCH(bool, standIn);
    QFETCH(QString, password);
    QFETCH(bool, ok);

    TestSeams seam;
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    const QString client = home + "/bin/sqlplus";
    // Whatever runs, the client's command line as every local user sees it is kept.
    const QByteArray dump = "tr '\\000' ' ' < /proc/$$/cmdline > \"$0.cmdline\"\n";
    if (standIn) {
        const QString built = qEnvironmentVariable("TOLMARSH_BUILD_DIR") + "/oracle-home/bin/";
        QDir().mkpath(home + "/bin");
        QVERIFY(QFile::copy(built + "sqlplus", client + ".real"));
        QVERIFY(QFile::copy(built + "standin-admin", home + "/bin/standin-admin"));
        // The stand-in's output reaches the tool in one piece: the error text comes from the last
        // read that shows a marker, and on a busy machine the logon error and the client's last
        // line can come in two reads.
        WriteTestFile(client,
                      "#!/bin/sh\n" + dump +
                          "out=$(\"$0.real\" \"$@\"); rc=$?\nprintf '%s\\n' \"$out\"\nexit $rc\n",
                      true);
        QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-service", "ORCL"}), 0);
        QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-user", "ORCL", "scott", "ti ger"}),
                 0);
    } else {
        WriteTestFile(
            client,
            "#!/bin/sh\n" + dump +
                "IFS= read -r pw; printf '%s' \"$pw\" > \"$0.stdin\"\n"
                "if read -r more; then exit 9; fi\n"
                "[ \"$1\" = scott@ORCL ] && [ \"$pw\" = 'ti ger' ] || "
                "{ printf 'ERROR:\\nORA-01017: invalid username/password; logon denied\\n'; exit 1; }\n"
                "printf 'hello\\n'\n",
            true);
    }
    const QString script = WriteTestFile(dir.filePath("scripts/01 hello.sql"), "PROMPT hello\n");

    seams().findOracleHome = [&] { return home; };
    const ScriptOutcome outcome =
        RunScriptToEnd(dir.path() + "/", script, ScriptAccount{"scott", password, "ORCL"});
    const QString& message = outcome.message;
    QCOMPARE(outcome.result == RunResult::Succeeded, ok);

    const QString wrapper = dir.path() + "/Temp/Import_01hello.sql";
    const QByteArray cmdline = ReadAll(client + ".cmdline");
    QVERIFY2(cmdline.contains(("scott@ORCL @" + wrapper).toUtf8()), cmdline.constData());
    QVERIFY2(!cmdline.contains(password.toUtf8()) && !cmdline.contains(password.section(' ', 0, 0).toUtf8()),
             cmdline.constData());
    if (!standIn)
        QCOMPARE(ReadAll(client + ".stdin"), password.toUtf8());
    if (ok) {
        QCOMPARE(message, QString());
    } else {
        QVERIFY2(message.startsWith("命令: scott@ORCL @" + wrapper + " \r\n"), qPrintable(message));
        QVERIFY2(message.contains("ORA-01017"), qPrintable(message));
        QVERIFY(!message.contains(password.section(' ', 0, 0)));
    }
}

void TestExecSafety::twoInstancesShareAWrapperName()
{
    // Two instances in one application folder run scripts of the same wrapper name at once. The
    // client fails every run whose wrapper names another script than its instance is running;
    // the pause gives the other instance time to get at the wrapper.
    QTemporaryDir dir;
    const QString app = dir.path() + "/app/";
    const QString home = dir.filePath("home");
    WriteTestFile(home + "/bin/sqlplus",
                  "#!/bin/sh\n"
                  "IFS= read -r pw\n"
                  "w=${2#@}\n"
                  "sleep 0.05\n"
                  "s=$(sed -n \"s/^@ '\\(.*\\)';$/\\1/p\" \"$w\")\n"
                  "[ \"$s\" = \"$EXPECT_SCRIPT\" ] || { printf 'ORA-20000: ran [%s]\\n' \"$s\"; exit 1; }\n",
                  true);
    QDir().mkpath(app);
    const QString first = WriteTestFile(dir.filePath("a/patch.sql"), "PROMPT a\n");
    const QString second = WriteTestFile(dir.filePath("b/patch.sql"), "PROMPT b\n");

    const int runs = 25;
    QProcess one;
    QProcess two;
    for (QProcess* p : {&one, &two})
        p->setProcessChannelMode(QProcess::MergedChannels);
    one.start(EXEC_RUN_HELPER, {"run", app, home, first, QString::number(runs)});
    two.start(EXEC_RUN_HELPER, {"run", app, home, second, QString::number(runs)});
    for (QProcess* p : {&one, &two}) {
        QVERIFY(p->waitForFinished(120000));
        QVERIFY2(p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0, p->readAll().constData());
    }
    QVERIFY(TempEntries(app).isEmpty());
}

void TestExecSafety::namesTheLocaleCannotSpell()
{
    // A Chinese file name under the C locale, whose character set has no Chinese: the client
    // finds the script by the bytes of its name on disk. The tool runs in a process of its own,
    // since the locale is taken when a program starts.
    QTemporaryDir dir;
    const QString app = dir.path() + "/app/";
    const QString home = dir.filePath("home");
    const QString client = home + "/bin/sqlplus";
    const QString built = qEnvironmentVariable("TOLMARSH_BUILD_DIR") + "/oracle-home/bin/";
    QDir().mkpath(home + "/bin");
    QDir().mkpath(app);
    QVERIFY(QFile::copy(built + "sqlplus", client + ".real"));
    QVERIFY(QFile::copy(built + "standin-admin", home + "/bin/standin-admin"));
    // The wrapper is kept for a look at its start line, and the client's arguments with it.
    WriteTestFile(client,
                  "#!/bin/sh\n"
                  "cp \"${2#@}\" \"$0.wrapper\"\n"
                  "printf '%s\\n' \"$2\" > \"$0.argument\"\n"
                  "exec \"$0.real\" \"$@\"\n",
                  true);
    QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-service", "ORCL"}), 0);
    QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-user", "ORCL", "scott", "tiger"}), 0);
    const QString script =
        WriteTestFile(dir.filePath(QStringLiteral("发布/建表.sql")), "create table t1 (id number);\n");

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(EXEC_RUN_HELPER, {"run", app, home, script, "1"});
    QVERIFY(tool.waitForFinished(120000));
    const QByteArray said = tool.readAll();
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0, said.constData());
    QCOMPARE(ReadAll(client + ".wrapper").split('\n').value(1), "@ '" + QFile::encodeName(script) + "';");
    QCOMPARE(ReadAll(client + ".argument"),
             "@" + QFile::encodeName(app + QStringLiteral("Temp/Import_建表.sql")) + "\n");
    // The table exists: the script ran, not just a wrapper that found nothing.
    QProcess check;
    check.setProcessEnvironment(env);
    check.start(client + ".real", {"-S", "scott/tiger@ORCL"});
    check.write("select count(*) as n from t1;\nexit\n");
    check.closeWriteChannel();
    QVERIFY(check.waitForFinished(60000));
    const QByteArray answer = check.readAll();
    QVERIFY2(check.exitCode() == 0 && !answer.contains("ORA-"), answer.constData());
}

void TestExecSafety::toolKilledWhileClientRuns_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("TERM") << int(SIGTERM);
    QTest::newRow("HUP") << int(SIGHUP);
    QTest::newRow("INT") << int(SIGINT);
    QTest::newRow("KILL") << int(SIGKILL);
}

void TestExecSafety::toolKilledWhileClientRuns()
{
    QFETCH(int, signal);

    QTemporaryDir dir;
    const QString app = dir.path() + "/app/";
    const QString home = dir.filePath("home");
    const QString mark = dir.filePath("client");
    // A client that never ends. A handled signal ends its whole process group, so it leaves a
    // process of its own behind as well; KILL leaves the tool no say, and only the client
    // itself is bound to the tool's life. The client notes its pid once the tool reads its
    // output: more than a pipe holds is written only then, and by then the tool knows the
    // client's group.
    const QByteArray sleeper =
        signal == SIGKILL ? QByteArray()
                          : QByteArray("sleep 100000 & echo $! > \"" + mark.toUtf8() + ".sleeper\"\n");
    WriteTestFile(home + "/bin/sqlplus",
                  "#!/bin/sh\n" + sleeper +
                      "head -c 1048576 /dev/zero\n"
                      "echo $$ > \"" +
                      mark.toUtf8() +
                      ".pid\"\n"
                      "while :; do sleep 0.1; done\n",
                  true);
    QDir().mkpath(app);
    const QString script = WriteTestFile(dir.filePath("scripts/hang.sql"), "PROMPT x\n");

    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(EXEC_RUN_HELPER, {"hang", app, home, script});
    QVERIFY(tool.waitForStarted());
    // Whatever the outcome, nothing this test started outlives it.
    const auto reap = qScopeGuard([&] {
        for (const QString& file : {mark + ".pid", mark + ".sleeper"}) {
            const qint64 pid = ReadAll(file).trimmed().toLongLong();
            if (pid > 0 && !Gone(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(mark + ".pid").size() > 0, 120000);
    if (!sleeper.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(mark + ".sleeper").size() > 0, 120000);
    const qint64 client = ReadAll(mark + ".pid").trimmed().toLongLong();
    QVERIFY(!Gone(client));

    ::kill(pid_t(tool.processId()), signal);
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    QCOMPARE(tool.exitCode(), signal);
    QTRY_VERIFY_WITH_TIMEOUT(Gone(client), 60000);
    if (!sleeper.isEmpty())
        QTRY_VERIFY_WITH_TIMEOUT(Gone(ReadAll(mark + ".sleeper").trimmed().toLongLong()), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(!GroupAlive(client), 60000);

    if (signal != SIGKILL) {
        QCOMPARE(TempEntries(app), QStringList());
    } else {
        // What KILL left behind does not stand in the next run's way.
        WriteTestFile(home + "/bin/sqlplus", "#!/bin/sh\nexit 0\n", true);
        QProcess next;
        next.setProcessChannelMode(QProcess::MergedChannels);
        next.start(EXEC_RUN_HELPER, {"run", app, home, script, "1"});
        QVERIFY(next.waitForFinished(120000));
        QVERIFY2(next.exitCode() == 0, next.readAll().constData());
        QCOMPARE(TempEntries(app), QStringList());
    }
}

void TestExecSafety::toolKilledWhileTwoClientsRun()
{
    // Two runs at once on the tool's one thread: a fatal signal ends both clients and removes
    // both wrappers and their locks.
    QTemporaryDir dir;
    const QString app = dir.path() + "/app/";
    const QString home = dir.filePath("home");
    const QString pids = dir.filePath("pids");
    WriteTestFile(home + "/bin/sqlplus",
                  "#!/bin/sh\necho $$ >> \"" + pids.toUtf8() + "\"\nwhile :; do sleep 0.1; done\n", true);
    QDir().mkpath(app);
    const QString first = WriteTestFile(dir.filePath("scripts/one.sql"), "PROMPT 1\n");
    const QString second = WriteTestFile(dir.filePath("scripts/two.sql"), "PROMPT 2\n");

    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(EXEC_RUN_HELPER, {"hang", app, home, first, second});
    QVERIFY(tool.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(ReadAll(pids).trimmed().split('\n').size() == 2, 20000);
    QCOMPARE(TempEntries(app).size(), 4); // two wrappers, two locks
    const QList<QByteArray> clients = ReadAll(pids).trimmed().split('\n');

    ::kill(pid_t(tool.processId()), SIGTERM);
    QVERIFY(tool.waitForFinished(20000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    for (const QByteArray& client : clients) {
        QTRY_VERIFY(Gone(client.toLongLong()));
        QTRY_VERIFY(!GroupAlive(client.toLongLong()));
    }
    QCOMPARE(TempEntries(app), QStringList());
}

void TestExecSafety::signalWhileAClientStarts_data()
{
    QTest::addColumn<int>("signal");
    // race: to the starting thread; race-thread: taken by another thread of the tool meanwhile.
    QTest::addColumn<QString>("mode");
    QTest::newRow("TERM") << int(SIGTERM) << "race";
    QTest::newRow("HUP") << int(SIGHUP) << "race";
    QTest::newRow("INT") << int(SIGINT) << "race";
    QTest::newRow("TERM, another thread") << int(SIGTERM) << "race-thread";
    QTest::newRow("INT, another thread") << int(SIGINT) << "race-thread";
}

void TestExecSafety::signalWhileAClientStarts()
{
    // A fatal signal that comes after the client has started, before the tool has recorded its
    // group, still ends the whole group: the client's own process too, which would not die with
    // the tool as the client does.
    QFETCH(int, signal);
    QFETCH(QString, mode);
    QTemporaryDir dir;
    const QString mark = dir.filePath("client");
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(EXEC_RUN_HELPER, {mode, QString::number(signal), mark});
    QVERIFY(tool.waitForStarted());
    const auto reap = qScopeGuard([&] {
        for (const QString& file : {mark + ".pid", mark + ".sleeper"}) {
            const qint64 pid = ReadAll(file).trimmed().toLongLong();
            if (pid > 0 && !Gone(pid))
                ::kill(pid_t(pid), SIGKILL);
        }
    });
    QVERIFY(tool.waitForFinished(120000));
    QCOMPARE(tool.exitStatus(), QProcess::CrashExit);
    QCOMPARE(tool.exitCode(), signal);
    const qint64 client = ReadAll(mark + ".pid").trimmed().toLongLong();
    const qint64 sleeper = ReadAll(mark + ".sleeper").trimmed().toLongLong();
    QVERIFY(client > 0 && sleeper > 0);
    QTRY_VERIFY_WITH_TIMEOUT(Gone(client), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(Gone(sleeper), 60000);
}

QTEST_GUILESS_MAIN(TestExecSafety)
#include "tst_exec_safety.moc"
