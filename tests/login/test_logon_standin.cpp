#include "LoginTestSupport.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "exec/ConsoleProcess.h"
#include "login/ConnectionTester.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <optional>

// The logon check against the stand-in client with one service and one account.
class TestLogonStandin : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_client;

private slots:
    void initTestCase()
    {
        // Passes only when CopyStandIn returns an empty string; every later step uses the bin
        // folder it fills in the temporary home.
        QCOMPARE(CopyStandIn(m_home.path()), QString());
        m_client = m_home.path() + "/bin/sqlplus";
        // The service has to exist before the session below connects to ORCL.
        QCOMPARE(QProcess::execute(m_home.path() + "/bin/standin-admin", {"create-service", "ORCL"}), 0);
        QProcess create;
        create.start(m_client, {"-S", "system/manager@ORCL"});
        // The password is quoted because it holds ';' and '='. The trailing exit, together with
        // closeWriteChannel, ends the session so that waitForFinished can return.
        create.write("CREATE USER scott IDENTIFIED BY \"ti;g=er\";\nexit\n");
        create.closeWriteChannel();
        QVERIFY(create.waitForFinished(120000));
        QCOMPARE(create.exitCode(), 0);
    }

    void logonCheckWhileAScriptRuns_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        // "untouched" is the initial value of got; the callback replaces it only on a failed
        // check, so a right password must leave it as it is.
        QTest::newRow("right") << "ti;g=er" << true << QStringLiteral("untouched");
        QTest::newRow("wrong") << "tiger" << false
                               << QStringLiteral(
                                      "连接失败：ORA-01017: invalid username/password; logon denied");
    }
    void logonCheckWhileAScriptRuns()
    {
        // A login from the account menu during a batch: the check has a client of its own.
#ifdef Q_OS_WIN
        QSKIP("the script that stays running is a POSIX shell script");
#endif
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        TestSeams seam;
        const QString home = m_home.path();
        seams().findOracleHome = [home] { return home; };
        // The script runs until the check is over; the check starts once the script runs.
        const QString slow = m_home.path() + "/slow.sh";
        // Markers left by an earlier data row are removed. Otherwise the start wait would pass at
        // once and the script would exit immediately.
        QFile::remove(slow + ".started");
        QFile::remove(slow + ".go");
        QFile file(slow);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The script touches "<script>.started", then polls for "<script>.go" every 0.05 s, up to
        // 1200 times (about 60 s), and exits 0 either way.
        file.write("touch \"$0.started\"\n"
                   "n=0; while [ ! -e \"$0.go\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n");
        file.close();
        std::optional<bool> checked;
        QString got = QStringLiteral("untouched");
        std::optional<ConsoleResult> script;
        ConsoleRun run;
        run.exePath = "/bin/sh";
        run.arguments = slow;
        run.finished = [&](const ConsoleResult& result) { script = result; };
        const std::unique_ptr<IClientProcess> client = ConsoleProcess::Start(std::move(run));
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(slow + ".started"); }, 60000));
        // Records that the script's finished callback had not yet fired when the check starts;
        // this is asserted only after both have ended.
        const bool running = !script.has_value();
        const std::unique_ptr<IClientProcess> check =
            ConnectionTester::Test("ORCL", "scott", password, [&](bool answer, const QString& why) {
                checked = answer;
                if (!answer)
                    got = why;
                // The go marker is created only once the check has answered, so the script stays
                // running for the whole check.
                QFile(slow + ".go").open(QIODevice::WriteOnly);
            });
        // Both callbacks are delivered by the event loop that qWaitFor spins, so the wait ends
        // only after the script's result and the answer have both arrived.
        QVERIFY(QTest::qWaitFor([&] { return script.has_value() && checked.has_value(); }, 60000));
        QCOMPARE(script->code, 0);
        QVERIFY(running);
        QCOMPARE(*checked, ok);
        QCOMPARE(got, message);
    }

    void logon_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("message");
        // The password holds ';' and '=', which a connection string would have split.
        QTest::newRow("right") << "ORCL"
                               << "scott"
                               << "ti;g=er" << true << QString();
        QTest::newRow("user case does not matter") << "orcl"
                                                   << "SCOTT"
                                                   << "ti;g=er" << true << QString();
        QTest::newRow("wrong password")
            << "ORCL"
            << "scott"
            << "tiger" << false
            << QStringLiteral("连接失败：ORA-01017: invalid username/password; logon denied");
        QTest::newRow("unknown service")
            << "NOPE"
            << "scott"
            << "ti;g=er" << false
            << QStringLiteral("连接失败：ORA-12154: TNS:could not resolve the connect identifier specified");
    }
    void logon()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(bool, ok);
        QFETCH(QString, message);
        QString got;
        // CheckWithClient fills got with the failure message; a successful row expects it to stay
        // empty.
        QCOMPARE(CheckWithClient(m_client, server, user, password, got), ok);
        QCOMPARE(got, message);
    }
};

QTEST_GUILESS_MAIN(TestLogonStandin)
#include "test_logon_standin.moc"
