/*
 * Runs ConnectionTester against a shell script named sqlplus, written into a temporary folder. The
 * script records its arguments, its process id and its exact standard input beside itself, then
 * answers as the body given to it says. The tests check how the client's output and exit code
 * become a yes or no with a reason. They check that the password travels only through standard
 * input, and that text that would break the connect line is refused before any client starts. They
 * also check timeout and End handling, that the answer always comes from the event loop, and how
 * the seams choose which client runs.
 */
#include "LoginTestSupport.h"
#include "ProcessProbe.h"
#include "TestSeams.h"
#include "exec/ScriptRunner.h"
#include "login/ConnectionTester.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <optional>

namespace {

// A stand-in for the client: records its arguments and standard input beside itself, then runs
// the given body with the input in $input.
QString MakeClient(const QTemporaryDir& dir, const QByteArray& body)
{
    // If the script cannot be written, the result is an empty path, which the checks then treat as
    // no client.
    const QString path = dir.filePath("sqlplus");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    // Command substitution strips trailing newlines, so an "x" is added after the input and then
    // removed. This keeps the stdin file byte for byte, final newline included. The pid file both
    // shows that the client was started and lets a test wait until it is gone.
    f.write("#!/bin/sh\n"
            "here=$(dirname \"$0\")\n"
            "printf '%s\\n' \"$@\" > \"$here/args\"\n"
            "echo $$ > \"$here/pid\"\n"
            "input=$(cat; echo x)\n"
            "input=${input%x}\n"
            "printf '%s' \"$input\" > \"$here/stdin\"\n");
    f.write(body);
    f.close();
    // Adds execute permission; without it the check would report a client that cannot run.
    f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser);
    return path;
}

// Accepts scott/tiger on ORCL only, answering as the client does.
const QByteArray kOneAccount =
    "first=$(printf '%s' \"$input\" | head -n 1)\n"
    "if [ \"$first\" = 'connect scott/tiger@ORCL' ]; then\n"
    "  printf 'Connected.\\n\\nLOGON_CHECK\\n-----------------\\nTOLMARSH_LOGON_OK\\n\\n'; exit 0\n"
    "fi\n"
    "printf 'ERROR:\\nORA-01017: invalid username/password; logon denied\\n\\n'\n"
    "exit 0\n";

// A missing file reads as empty, so the comparisons fail instead of stopping the test.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Put into the message before each check. CheckLogon writes the message only on a "no", so a
// successful row expects it unchanged.
const QString kUntouched = QStringLiteral("untouched");

} // namespace

class TestConnectionTester : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestSeams> m_seams;

private slots:
    // The real check, the home a test names.
    void init() { m_seams = std::make_unique<TestSeams>(); }
    void cleanup() { m_seams.reset(); }

    void oneAccountClient_data();
    void oneAccountClient();
    void clientOutcome_data();
    void clientOutcome();
    void passwordTravelsOnlyThroughInput();
    void passwordThatWouldSplitTheLineIsQuoted();
    void textThatWouldBecomeClientCommandsStartsNoClient_data();
    void textThatWouldBecomeClientCommandsStartsNoClient();
    void clientThatCannotRun_data();
    void clientThatCannotRun();
    void silentClientIsKilledAfterTimeout();
    void theCheckNeverWaits();
    void endingTheCheckEndsItsClient();
    void testUsesOverrideElseLocatedClient();
};

void TestConnectionTester::oneAccountClient_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    // The failure text is a fixed prefix followed by the client's error line.
    const QString denied = "连接失败：ORA-01017: invalid username/password; logon denied";
    QTest::newRow("the account") << "ORCL"
                                 << "scott"
                                 << "tiger" << true << kUntouched;
    QTest::newRow("wrong password") << "ORCL"
                                    << "scott"
                                    << "lion" << false << denied;
    QTest::newRow("wrong user") << "ORCL"
                                << "scot"
                                << "tiger" << false << denied;
    QTest::newRow("wrong service") << "PROD"
                                   << "scott"
                                   << "tiger" << false << denied;
    // ";" and "=" are not refused: the client runs and denies the logon, since its connect line no
    // longer matches.
    QTest::newRow("password with ; and =") << "ORCL"
                                           << "scott"
                                           << "ti;g=er" << false << denied;
}

void TestConnectionTester::oneAccountClient()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString client = MakeClient(dir, kOneAccount);

    QString got = kUntouched;
    QCOMPARE(CheckWithClient(client, server, user, password, got), ok);
    QCOMPARE(got, message);
}

// ORA lines are joined by CR LF, and SP2 lines beside them are dropped. An SP2 line alone is a
// failure even with exit code 0. Markers count only at the start of a line. ORA-28002 followed by
// the marker counts as a logon. Without the marker, exit 0 gives "not confirmed" and another exit
// code names that code (3 here).
void TestConnectionTester::clientOutcome_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("message");
    QTest::newRow("ORA lines joined by CR LF, SP2 lines left out beside them")
        << QByteArray("printf 'ERROR:\\nORA-12154: TNS:could not resolve the connect identifier specified\\n"
                      "ORA-06512: at line 1\\n\\nSP2-0640: Not connected\\n'\n")
        << false
        << QString("连接失败：ORA-12154: TNS:could not resolve the connect identifier specified\r\n"
                   "ORA-06512: at line 1");
    QTest::newRow("error line despite exit code 0")
        << QByteArray("echo 'SP2-0306: Invalid option.'; exit 0\n") << false
        << QString("连接失败：SP2-0306: Invalid option.");
    QTest::newRow("error text in the system encoding")
        << QByteArray("echo 'ORA-01017: 用户名/口令无效; 登录被拒绝'\n") << false
        << QString("连接失败：ORA-01017: 用户名/口令无效; 登录被拒绝");
    QTest::newRow("markers count only at a line start")
        << QByteArray("echo 'Note: no ORA- error here'; echo TOLMARSH_LOGON_OK; exit 0\n") << true
        << kUntouched;
    // A logon that succeeds with a warning is a logon.
    QTest::newRow("password about to expire")
        << QByteArray("printf 'ERROR:\\nORA-28002: the password will expire within 7 days\\n\\nConnected.\\n"
                      "\\nTOLMARSH_LOGON_OK\\n'\n")
        << true << kUntouched;
    QTest::newRow("clean exit without the answer")
        << QByteArray("echo Connected.; exit 0\n") << false << QString("连接失败：客户端程序没有确认登录");
    // The query sends the marker as two quoted halves joined by ||, so echoing the input never
    // shows the whole marker.
    QTest::newRow("the echoed query is not the answer")
        << QByteArray("printf '%s' \"$input\"; exit 0\n") << false
        << QString("连接失败：客户端程序没有确认登录");
    QTest::newRow("nonzero exit without a marker")
        << QByteArray("exit 3\n") << false << QString("连接失败：客户端程序退出码为3");
}

void TestConnectionTester::clientOutcome()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString client = MakeClient(dir, body);

    QString got = kUntouched;
    QCOMPARE(CheckWithClient(client, "ORCL", "scott", "tiger", got), ok);
    QCOMPARE(got, message);
}

void TestConnectionTester::passwordTravelsOnlyThroughInput()
{
    QTemporaryDir dir;
    const QString client = MakeClient(dir, kOneAccount);
    QString message;
    QVERIFY(CheckWithClient(client, "ORCL", "scott", "tiger", message));
    // The arguments are exactly -L, -S and /nolog, one per line, with no account in them. The
    // account goes only in the first of the three input lines.
    QCOMPARE(ReadBytes(dir.filePath("args")), QByteArray("-L\n-S\n/nolog\n"));
    QCOMPARE(
        ReadBytes(dir.filePath("stdin")),
        QByteArray(
            "connect scott/tiger@ORCL\nselect 'TOLMARSH' || '_LOGON_OK' as logon_check from dual;\nexit\n"));
}

void TestConnectionTester::passwordThatWouldSplitTheLineIsQuoted()
{
    QTemporaryDir dir;
    const QString client = MakeClient(dir, "echo TOLMARSH_LOGON_OK\n");
    QString message;
    // Leading and trailing blanks and an "@" would break the connect line, so such a password is
    // sent inside double quotes.
    QVERIFY(CheckWithClient(client, "ORCL", "scott", " ti@ger ", message));
    QVERIFY(ReadBytes(dir.filePath("stdin")).startsWith("connect scott/\" ti@ger \"@ORCL\n"));
}

// Each row must be refused with its own reason before any client runs; a missing pid file proves
// none started. A tab and other control characters have separate reasons, and a control
// character's reason names its code point. The user name check gives one reason for the user name
// and service alike.
void TestConnectionTester::textThatWouldBecomeClientCommandsStartsNoClient_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("reason");
    // Each would end the connect line or its quoting and run what follows as client commands.
    QTest::newRow("line break in the password") << "scott"
                                                << "x\nspool /tmp/owned\nprompt hello"
                                                << "连接失败：密码中含有换行符";
    QTest::newRow("carriage return in the password") << "scott"
                                                     << "x\rhost id"
                                                     << "连接失败：密码中含有回车符";
    QTest::newRow("quote in the password") << "scott"
                                           << "a b\"@X\nhost id"
                                           << "连接失败：密码中含有双引号";
    QTest::newRow("escape in the password") << "scott"
                                            << "ti\x1bger"
                                            << "连接失败：密码中含有控制字符 U+001B";
    QTest::newRow("DEL in the password") << "scott"
                                         << "ti\x7fger"
                                         << "连接失败：密码中含有控制字符 U+007F";
    QTest::newRow("tab in the password") << "scott"
                                         << "ti\tger"
                                         << "连接失败：密码中含有制表符";
    QTest::newRow("line break in the user name") << "scott\nhost id"
                                                 << "tiger"
                                                 << "连接失败：用户名或服务名中含有控制字符";
}

void TestConnectionTester::textThatWouldBecomeClientCommandsStartsNoClient()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString client = MakeClient(dir, "echo TOLMARSH_LOGON_OK\n");
    QString message;
    QVERIFY(!CheckWithClient(client, "ORCL", user, password, message));
    QVERIFY2(message.startsWith(reason), qPrintable(message));
    QVERIFY2(!QFileInfo::exists(dir.filePath("pid")), "the client was started");
}

// Three ways to have no usable client: an empty path, a path to nothing, and a plain file without
// execute permission.
void TestConnectionTester::clientThatCannotRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no client located") << "empty";
    QTest::newRow("path does not exist") << "missing";
    QTest::newRow("not executable") << "plain";
}

void TestConnectionTester::clientThatCannotRun()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString program;
    if (kind == "missing")
        program = dir.filePath("bin/sqlplus");
    if (kind == "plain") {
        program = dir.filePath("sqlplus");
        QFile f(program);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a program");
    }

    QString message;
    QVERIFY(!CheckWithClient(program, "ORCL", "scott", "tiger", message));
    QVERIFY2(message.startsWith("连接失败："), qPrintable(message));
    // More than four characters after the prefix, so the failure carries some reason and not the
    // prefix alone.
    QVERIFY2(message.size() > QString("连接失败：").size() + 4, qPrintable(message));
    if (!program.isEmpty())
        QVERIFY2(message.contains(program), qPrintable(message));
}

// The 300 ms timeout must end with a "no response" failure and the client killed.
// probe::RunningWith finds the client by its command line. The scope guard sends SIGKILL to any it
// still finds, even if a check above fails.
void TestConnectionTester::silentClientIsKilledAfterTimeout()
{
    // A client that never answers. It is found by its command line, which names it from its
    // start on: on a busy machine the timeout may come before it has run a line of its own.
    QTemporaryDir dir;
    const QString client = dir.filePath("sqlplus");
    {
        QFile f(client);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nwhile :; do sleep 1; done\n");
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    // Whatever the outcome, the client does not outlive the test.
    const auto reap = qScopeGuard([&] {
        for (const qint64 pid : probe::RunningWith(client))
            ::kill(pid_t(pid), SIGKILL);
    });

    QString message;
    QVERIFY(!CheckWithClient(client, "ORCL", "scott", "tiger", message, 300));
    QVERIFY2(message.startsWith("连接失败：") && message.contains("没有响应"), qPrintable(message));
    QVERIFY2(probe::RunningWith(client).isEmpty(), "the client is still running");
}

// The timer fires on the first turn of the event loop. If the answer is still unset then, the loop
// ran while the client slept for half a second. The answer must also be unset right after
// TestWithClient returns.
void TestConnectionTester::theCheckNeverWaits()
{
    // The check returns at once and answers from the event loop: a window keeps painting and
    // taking clicks meanwhile.
    QTemporaryDir dir;
    const QString client = MakeClient(dir, "sleep 0.5; echo TOLMARSH_LOGON_OK\n");
    std::optional<bool> answer;
    bool servedBefore = false;
    QTimer::singleShot(0, this, [&] { servedBefore = !answer.has_value(); });
    const std::unique_ptr<IClientProcess> check = ConnectionTester::TestWithClient(
        client, "ORCL", "scott", "tiger", [&](bool ok, const QString&) { answer = ok; });
    QVERIFY(!answer.has_value());
    QVERIFY(QTest::qWaitFor([&] { return answer.has_value(); }, 60000));
    QVERIFY(*answer);
    QVERIFY(servedBefore);
}

void TestConnectionTester::endingTheCheckEndsItsClient()
{
    QTemporaryDir dir;
    // exec makes the sleeping process keep the shell's pid, so the pid recorded in the file is the
    // one that must end.
    const QString client = MakeClient(dir, "exec sleep 60\n");
    std::optional<bool> answer;
    QString message;
    bool ended = false;
    const std::unique_ptr<IClientProcess> check =
        ConnectionTester::TestWithClient(client, "ORCL", "scott", "tiger", [&](bool ok, const QString& why) {
            answer = ok;
            message = why;
        });
    // Waits until the pid has been written, so End meets a client that is really running.
    QVERIFY(QTest::qWaitFor([&] { return QFileInfo(dir.filePath("pid")).size() > 0; }, 60000));
    // End takes a callback for when it is done. The check's answer must then already be a "no"
    // with the failure prefix, and the recorded process must go away within the retry time.
    check->End([&] { ended = true; });
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 60000));
    QCOMPARE(answer, std::optional<bool>(false));
    QVERIFY2(message.startsWith("连接失败："), qPrintable(message));
    QTRY_VERIFY(probe::Gone(ReadBytes(dir.filePath("pid")).trimmed().toLongLong()));
}

// SqlPlusProgramIn must find the script directly in its own folder, which becomes the home
// returned by the findOracleHome seam. CheckThroughSeam then runs that script for both the right
// and the wrong password.
void TestConnectionTester::testUsesOverrideElseLocatedClient()
{
    QTemporaryDir dir;
    const QString client = MakeClient(dir, kOneAccount);
    // A home that holds the client directly, as Instant Client installs it.
    const QString home = QFileInfo(client).path();
    QVERIFY2(SqlPlusProgramIn(home) == client, qPrintable(client));
    seams().findOracleHome = [&] { return home; };

    QString message = kUntouched;
    QVERIFY(CheckThroughSeam("ORCL", "scott", "tiger", message));
    QVERIFY(!CheckThroughSeam("ORCL", "scott", "lion", message));
    QCOMPARE(message, QString("连接失败：ORA-01017: invalid username/password; logon denied"));

    QStringList seen;
    // This replacement answers at once and returns no process. CheckLogon's wait then ends
    // immediately, and the arguments seen must match what was passed in.
    seams().testConnection = [&](const QString& s, const QString& u, const QString& p,
                                 ConnectionTester::Done done) -> std::unique_ptr<IClientProcess> {
        seen << s << u << p;
        done(false, "stand-in");
        return nullptr;
    };
    QVERIFY(!CheckThroughSeam("ORCL", "scott", "tiger", message));
    QCOMPARE(message, QString("stand-in"));
    QCOMPARE(seen, (QStringList{"ORCL", "scott", "tiger"}));

    // The installed-client path comes back, but with no home found. The failure must then name
    // sqlplus.
    seams().testConnection = &ConnectionTester::TestInstalledClient;
    seams().findOracleHome = [] { return QString(); };
    QVERIFY(!CheckThroughSeam("ORCL", "scott", "tiger", message));
    QVERIFY2(message.startsWith("连接失败：") && message.contains("sqlplus"), qPrintable(message));
}

QTEST_GUILESS_MAIN(TestConnectionTester)
#include "test_connection_tester.moc"
