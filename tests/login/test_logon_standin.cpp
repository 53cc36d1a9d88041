#include "exec/ConsoleRunner.h"
#include "login/ConnectionTester.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The logon check against the stand-in client with one service and one account.
class TestLogonStandin : public QObject
{
    Q_OBJECT
    QTemporaryDir m_home;
    QString m_client;

private slots:
    void initTestCase()
    {
        const QString built = qEnvironmentVariable("TOLMARSH_BUILD_DIR") + "/oracle-home/bin/";
        QDir().mkpath(m_home.path() + "/bin");
        for (const char* name : {"sqlplus", "standin-admin"})
            QVERIFY(QFile::copy(built + name, m_home.path() + "/bin/" + name));
        m_client = m_home.path() + "/bin/sqlplus";
        QCOMPARE(QProcess::execute(m_home.path() + "/bin/standin-admin", {"create-service", "ORCL"}), 0);
        QProcess create;
        create.start(m_client, {"-S", "system/manager@ORCL"});
        create.write("CREATE USER scott IDENTIFIED BY \"ti;g=er\";\nexit\n");
        create.closeWriteChannel();
        QVERIFY(create.waitForFinished(20000));
        QCOMPARE(create.exitCode(), 0);
    }

    void noLogonCheckWhileAScriptRuns()
    {
        // A login from the account menu during a batch would start a second client.
        bool ok = true;
        QString message;
        QTimer::singleShot(150, [&] { ok = ConnectionTester::Test("ORCL", "scott", "ti;g=er", message); });
        const QString slow = m_home.path() + "/slow.sh";
        QFile script(slow);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("sleep 1\n");
        script.close();
        QString runMessage;
        QCOMPARE(RunConsoleProcess("/bin/sh", slow, runMessage), 0);
        QVERIFY(!ok);
        QCOMPARE(message, QStringLiteral("连接失败：正在执行脚本，请等当前脚本执行完毕后再登录"));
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
        QCOMPARE(ConnectionTester::TestWithClient(m_client, server, user, password, got), ok);
        QCOMPARE(got, message);
    }
};

QTEST_GUILESS_MAIN(TestLogonStandin)
#include "test_logon_standin.moc"
