#include "ProcessProbe.h"
#include "RefusedRun.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "exec/BusyCursor.h"
#include "exec/ConsoleRunner.h"
#include "exec/ErrorComposer.h"
#include "exec/ScriptRunner.h"
#include "foundation/TolmarshError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using probe::GroupAlive;
using probe::ReadAll;

const QString kTrailer = QStringLiteral("请检查命令或者脚本\r\n");

// Writes an executable /bin/sh script.
QString WriteScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body)
{
    const QString path = dir.filePath(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Records the hourglass hook; every run must leave it balanced.
struct CursorLog
{
    QList<bool> calls;
    Seams saved = seams();
    CursorLog()
    {
        seams().busyCursor = [this](bool busy) { calls << busy; };
    }
    ~CursorLog() { seams() = saved; }
};

// A process whose pid a client wrote into a file has ended.
bool ProcessGone(const QString& pidFile)
{
    const qint64 pid = ReadAll(pidFile).trimmed().toLongLong();
    return pid > 0 && probe::Gone(pid);
}

// Keeps the shell itself busy in short steps for a minute, then leaves a mark; a killed shell
// never does.
const QByteArray kLingerThenMark =
    "i=0; while [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; touch \"$0.done\"";

// Put between two writes of a client run through RunMarkingReads: the second write waits until
// the first has been read, so the two land in separate reads however busy the machine is. The
// wait gives up after a minute.
const QByteArray kAwaitRead =
    "n=0; while [ ! -e \"$0.read\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done";

// RunConsoleProcess, leaving "<program>.read" once the client's first output has been read.
int RunMarkingReads(const QString& program, const QString& arguments, QString& message)
{
    ConsoleRun run;
    run.exePath = program;
    run.arguments = arguments;
    run.output = [&program](QByteArrayView) { QFile(program + ".read").open(QIODevice::WriteOnly); };
    const int result = RunConsoleProcess(run);
    message = run.message;
    return result;
}

} // namespace

class TestExecRun : public QObject
{
    Q_OBJECT

    // The real client, locator and cursor for every test; a test replaces what it scripts.
    TestSeams m_defaults;

private slots:
    void init();

    void outcomes_data();
    void outcomes();
    void workedExampleFromChild();
    void markerChunks_data();
    void markerChunks();
    void markerOnTheReadBoundary();
    void startFailures_data();
    void startFailures();
    void earlyStop_data();
    void earlyStop();
    void argumentList();
    void floodWithoutHanging();
    void progressAndReentry();
    void noDescriptorOutlivesRuns();
    void failedStartsKeepDescriptors_data();
    void failedStartsKeepDescriptors();
    void childHasASessionOfItsOwn();
    void endRunningClient();

    void wrapperNames_data();
    void wrapperNames();
    void clientProgram_data();
    void clientProgram();
    void scriptRunThroughSeam_data();
    void scriptRunThroughSeam();
    void wrapperEncoding();
    void wrapperTraps_data();
    void wrapperTraps();
    void tempIsMadePrivate();
    void locatorErrorPasses();
    void scriptRunWithStandIn_data();
    void scriptRunWithStandIn();
};

void TestExecRun::init()
{
    ResetLoginState();
}

void TestExecRun::outcomes_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("message");

    QTest::newRow("silent success") << QByteArray("exit 0") << 0 << "";
    QTest::newRow("output without marker") << QByteArray("printf 'Table created.\\n'") << 0 << "";
    QTest::newRow("exit code 1") << QByteArray("exit 1") << -1 << "运行错误";
    QTest::newRow("killed by a signal") << QByteArray("kill -9 $$") << -1 << "运行错误";
    QTest::newRow("SP2 with exit code 0")
        << QByteArray("printf 'SP2-0310: unable to open file\\n'; exit 0") << -1
        << QString("命令: a b\r\n\r\n\r\nSP2-0310: unable to open file\r\r\n" + kTrailer);
    QTest::newRow("marker with exit code 3")
        << QByteArray("printf 'ORA-01017: invalid username/password\\n'; exit 3") << -1
        << QString("命令: a b\r\n\r\n\r\nORA-01017: invalid username/password\r\r\n" + kTrailer);
    QTest::newRow("marker behind a zero byte")
        << QByteArray("printf 'done\\n\\000ORA-00942: x\\n'") << -1
        << QString("命令: a b\r\n\r\ndon\r\nORA-00942: x\r\r\n" + kTrailer);
    QTest::newRow("zero bytes between the letters of a marker")
        << QByteArray("printf 'O\\000RA-\\000\\0000942: x\\n'") << -1
        << QString("命令: a b\r\n\r\n\r\nORA-0942: x\r\r\n" + kTrailer);
    QTest::newRow("compile warning")
        << QByteArray("printf 'Warning: Procedure created with compilation errors.\\n'") << -1
        << QString("命令: a b\r\n\r\n\r\nWarning: Procedure created with compilation errors.\r\r\n" +
                   kTrailer);
    QTest::newRow("compile warning in Chinese")
        << QByteArray("printf '警告: 创建的过程带有编译错误。\\n'") << -1
        << QString("命令: a b\r\n\r\n\r\n警告: 创建的过程带有编译错误。\r\r\n" + kTrailer);
    QTest::newRow("tail cut to 512") << QByteArray(
                                            // One write, so the whole line arrives in one read.
                                            "printf 'ORA-1: %s\\n' \"$(head -c 700 /dev/zero | tr '\\0' y)\"")
                                     << -1
                                     << QString("命令: a b\r\n\r\n\r\nORA-1: " + QString(505, 'y') + "\r\n" +
                                                kTrailer);
    QTest::newRow("standard error shares the pipe")
        << QByteArray("printf 'ORA-12154: TNS\\n' >&2; exit 0") << -1
        << QString("命令: a b\r\n\r\n\r\nORA-12154: TNS\r\r\n" + kTrailer);
    QTest::newRow("standard input is at its end") << QByteArray("cat; read x || exit 0; exit 5") << 0 << "";
}

void TestExecRun::outcomes()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString program = WriteScript(dir, "child", body);
    CursorLog cursor;
    QString text = "stale";
    QCOMPARE(RunConsoleProcess(program, "a b", text), result);
    QCOMPARE(text, message);
    QCOMPARE(cursor.calls, (QList<bool>{true, false}));
    QVERIFY(!ConsoleProcessRunning());
}

void TestExecRun::workedExampleFromChild()
{
    QTemporaryDir dir;
    const QString program =
        WriteScript(dir, "child", "printf 'first\\nsecond\\nthird*\\nfourth:\\nORA-7: sample\\ntail\\n'");
    QString message;
    QCOMPARE(RunConsoleProcess(program, "run demo", message), -1);
    const QByteArray expected = QStringLiteral("命令: run demo\r\n"
                                               "t\r\n"
                                               "second\r\n"
                                               "*\r\n"
                                               "fourth\r\n"
                                               "ORA-7: sample\r\n"
                                               "tail\r\r\n"
                                               "请检查命令或者脚本\r\n")
                                    .toUtf8();
    QCOMPARE(message.toUtf8(), expected);
}

void TestExecRun::markerChunks_data()
{
    // What the client writes, piece by piece: it writes the next piece only after the runner has
    // read the one before, so every piece arrives in reads of its own.
    QTest::addColumn<QByteArrayList>("pieces");
    QTest::addColumn<QString>("message");

    QTest::newRow("early marker stays") << QByteArrayList{"ORA-00001: unique\n", "later\n"}
                                        << QString("命令: x\r\n\r\n\r\nORA-00001: unique\r\r\n" + kTrailer);
    QTest::newRow("later marker replaces") << QByteArrayList{"ORA-00001: unique\n", "PLS-00103: later\n"}
                                           << QString("命令: x\r\n\r\n\r\nPLS-00103: later\r\r\n" + kTrailer);
    QTest::newRow("marker split between reads")
        << QByteArrayList{"OR", "A-01555: snapshot too old\n"}
        << QString("命令: x\r\n\r\n\r\nORA-01555: snapshot too old\r\r\n" + kTrailer);
    QTest::newRow("split marker with lines above, as one read gives it")
        << QByteArrayList{"first\nsecond\nthird*\nfourth:\nOR", "A-7: sample\ntail\n"}
        << QString("命令: x\r\nt\r\nsecond\r\n*\r\nfourth\r\nORA-7: sample\r\ntail\r\r\n" + kTrailer);
    QTest::newRow("marker over three reads")
        << QByteArrayList{"S", "P", "2-0310: unable to open file\n"}
        << QString("命令: x\r\n\r\n\r\nSP2-0310: unable to open file\r\r\n" + kTrailer);
    QTest::newRow("compile warning split in its line")
        << QByteArrayList{"Warning: Procedure created with comp", "ilation errors.\n"}
        << QString("命令: x\r\n\r\n\r\nWarning: Procedure created with compilation errors.\r\r\n" + kTrailer);
    QTest::newRow("ORACLE split is no marker") << QByteArrayList{"ORA", "CLE\n"} << QString();
}

void TestExecRun::markerChunks()
{
    QFETCH(QByteArrayList, pieces);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QByteArray body;
    QList<qint64> ends; // how much output the runner has read when piece i is complete
    qint64 total = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QString piece = dir.filePath(QStringLiteral("child.%1").arg(i));
        WriteTestFile(piece, pieces[i]);
        body += "cat \"$0." + QByteArray::number(i) + "\"\n";
        if (i + 1 < pieces.size())
            body += "while [ ! -e \"$0.go" + QByteArray::number(i) + "\" ]; do sleep 0.01; done\n";
        total += pieces[i].size();
        ends << total;
    }
    const QString program = WriteScript(dir, "child", body);
    ConsoleRun run;
    run.exePath = program;
    run.arguments = "x";
    qint64 read = 0;
    run.output = [&](QByteArrayView bytes) {
        read += bytes.size();
        const qsizetype piece = ends.indexOf(read);
        if (piece >= 0)
            WriteTestFile(program + ".go" + QString::number(piece), "");
    };
    QCOMPARE(RunConsoleProcess(run), message.isEmpty() ? 0 : -1);
    QCOMPARE(run.message, message);
}

void TestExecRun::markerOnTheReadBoundary()
{
    // A long output the client writes at once: the runner's first read takes 64 KiB from the full
    // pipe and ends after "OR" of the marker, the next read begins with "A-".
    QByteArray output;
    while (output.size() + 64 <= 65534)
        output += QByteArray("row ").append(QByteArray::number(output.size()).rightJustified(58, '.')) + '\n';
    output += QByteArray(65534 - output.size() - 1, '-') + '\n';
    QCOMPARE(output.size(), 65534);
    output += "ORA-01555: snapshot too old\nafter\n";

    QTemporaryDir dir;
    const QString program = WriteScript(dir, "child", "cat \"$0.out\"");
    WriteTestFile(program + ".out", output);
    ConsoleRun run;
    run.exePath = program;
    run.arguments = "big";
    QList<qsizetype> reads;
    run.output = [&](QByteArrayView bytes) { reads << bytes.size(); };
    QCOMPARE(RunConsoleProcess(run), -1);
    QCOMPARE(reads.value(0), 65536);
    const QString whole = ChunkText(output, SystemCodec("UTF-8"));
    QCOMPARE(run.message, ComposeErrorMessage("big", whole, MarkerPosition(whole)));
    QVERIFY(run.message.contains("\r\nORA-01555: snapshot too old\r\nafter\r\r\n"));
}

void TestExecRun::startFailures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");

    QTest::newRow("missing file") << "missing" << 2;
    QTest::newRow("missing folder") << "missing/sqlplus" << 2;
    QTest::newRow("not executable") << "plain" << 13;
    QTest::newRow("a folder") << "folder" << 13;
    QTest::newRow("no program format") << "garbage" << 8;
}

void TestExecRun::startFailures()
{
    QFETCH(QString, kind);
    QFETCH(int, code);

    QTemporaryDir dir;
    QString path = dir.filePath(kind);
    if (kind == "plain") {
        WriteScript(dir, kind, "exit 0");
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else if (kind == "garbage") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02\x03 not a program\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    CursorLog cursor;
    QString message;
    QCOMPARE(RunConsoleProcess(path, "u/p@s @w ", message), -1);
    QCOMPARE(message, QStringLiteral("错误信息码：") + QString::number(code) + "\r\n" + path);
    QCOMPARE(cursor.calls, (QList<bool>{true, false}));
}

void TestExecRun::earlyStop_data()
{
    QTest::addColumn<QByteArray>("output");

    QTest::newRow("SP2 in one read") << QByteArray("printf 'SP2-0734: unknown command\\n'");
    QTest::newRow("SP2 split between reads")
        << QByteArray("printf 'ORA-00001: unique\\nSP'; " + kAwaitRead + "; printf '2-0734: unknown\\n'");
}

void TestExecRun::earlyStop()
{
    // Once the message is over 2,048 characters (long arguments do it) and the output holds
    // "SP2-", nobody waits for the client: it is ended and reaped.
    QFETCH(QByteArray, output);

    QTemporaryDir dir;
    const QString program =
        WriteScript(dir, "child", "echo $$ > \"$0.pid\"; " + output + "; " + kLingerThenMark);
    const QString arguments = QString(2100, 'a');
    CursorLog cursor;
    QString message;
    QCOMPARE(RunMarkingReads(program, arguments, message), -1);
    QVERIFY(message.startsWith("命令: " + arguments + "\r\n"));
    QVERIFY(message.size() > 2048);
    QVERIFY(!QFile::exists(program + ".done"));
    QVERIFY(ProcessGone(program + ".pid"));
    QCOMPARE(cursor.calls, (QList<bool>{true, false}));
}

void TestExecRun::argumentList()
{
    // No shell in between: blank-separated items become the arguments, empty ones dropped.
    QTemporaryDir dir;
    const QString program =
        WriteScript(dir, "child", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"");
    QString message;
    QCOMPARE(RunConsoleProcess(program, "scott/ti'ger@orcl  @/tmp/Import_x.sql ", message), 0);
    QCOMPARE(ReadAll(program + ".args"), QByteArray("[scott/ti'ger@orcl][@/tmp/Import_x.sql]"));
}

void TestExecRun::floodWithoutHanging()
{
    // Far more than a pipe holds; the run keeps draining and ends with the child.
    QTemporaryDir dir;
    const QString program = WriteScript(
        dir, "child", "head -c 52428800 /dev/zero | tr '\\000' 'x'; printf '\\nORA-00600: late\\n'");
    QString message;
    QCOMPARE(RunConsoleProcess(program, "big", message), -1);
    QVERIFY2(message.endsWith("ORA-00600: late\r\r\n" + kTrailer), qPrintable(message.right(100)));
}

void TestExecRun::progressAndReentry()
{
    // The client ends once the progress has been told three times.
    QTemporaryDir dir;
    const QString program = WriteScript(
        dir, "child", "n=0; while [ ! -e \"$0.go\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done");
    const QString quick = WriteScript(dir, "quick", "exit 0");
    QList<double> days;
    int nested = 1;
    QString nestedMessage;
    const auto progress = [&](double d) {
        days << d;
        if (days.size() == 2)
            nested = RunConsoleProcess(quick, "again", nestedMessage);
        if (days.size() == 3)
            QFile(program + ".go").open(QIODevice::WriteOnly);
    };
    QString message;
    QCOMPARE(RunConsoleProcess(program, "once", message, progress), 0);
    QCOMPARE(message, QString());
    QVERIFY(days.size() >= 3);
    QVERIFY(days.first() >= 0);
    QVERIFY(std::is_sorted(days.begin(), days.end()));
    QVERIFY(days.last() < 1.0); // days, not milliseconds
    QCOMPARE(nested, -1);
    QVERIFY(!nestedMessage.isEmpty());
}

void TestExecRun::noDescriptorOutlivesRuns()
{
    QTemporaryDir dir;
    const QString ok = WriteScript(dir, "ok", "printf 'fine\\n'");
    const QString stop = WriteScript(dir, "stop", "printf 'SP2-0734: x\\n'; " + kLingerThenMark);
    const auto openDescriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    };

    QString message;
    RunConsoleProcess(ok, "warm up", message);
    const qsizetype before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(RunConsoleProcess(ok, "a", message), 0);
        QCOMPARE(RunConsoleProcess(dir.filePath("missing"), "a", message), -1);
        QCOMPARE(RunConsoleProcess(stop, QString(2100, 'a'), message), -1);
    }
    QCOMPARE(openDescriptors(), before);
}

void TestExecRun::failedStartsKeepDescriptors_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a folder") << "folder";
    QTest::newRow("no exec bit") << "plain";
    QTest::newRow("exec bit, no program format") << "garbage";
}

void TestExecRun::failedStartsKeepDescriptors()
{
    QFETCH(QString, kind);

    QTemporaryDir dir;
    const QString path = dir.filePath(kind);
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x01\x02\x03 not a program\n");
        file.close();
        if (kind == "garbage")
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    const auto openDescriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    };
    QString message;
    QCOMPARE(RunConsoleProcess(path, "u@s @w ", "pw\n", message), -1);
    const qsizetype before = openDescriptors();
    for (int i = 0; i < 300; ++i)
        QCOMPARE(RunConsoleProcess(path, "u@s @w ", "pw\n", message), -1);
    QCOMPARE(openDescriptors(), before);
}

void TestExecRun::childHasASessionOfItsOwn()
{
    // A client that asks on the terminal would hang the batch; without a terminal it cannot, and
    // its process group is the one to end.
    QTemporaryDir dir;
    const QString program = WriteScript(dir, "child", "cat /proc/$$/stat > \"$0.stat\"");
    QString message;
    QCOMPARE(RunConsoleProcess(program, "x", message), 0);
    // pid (comm) state ppid pgrp session tty_nr ...
    const QList<QByteArray> fields = ReadAll(program + ".stat").split(')').value(1).trimmed().split(' ');
    const QByteArray pid = ReadAll(program + ".stat").split(' ').value(0);
    QVERIFY(fields.size() > 5);
    QCOMPARE(fields[2], pid);             // leads its process group
    QCOMPARE(fields[3], pid);             // and its session
    QCOMPARE(fields[4], QByteArray("0")); // without a controlling terminal
}

void TestExecRun::endRunningClient()
{
    // A client that never ends, with a process of its own that never ends either.
    QTemporaryDir dir;
    const QString program = WriteScript(dir, "child",
                                        "sleep 100000 & echo $! > \"$0.sleeper\"; echo $$ > \"$0.pid\"; "
                                        "printf 'Connected.\\n'; wait");
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFileInfo(program + ".pid").size() > 0 && QFileInfo(program + ".sleeper").size() > 0) {
            poll.stop();
            EndRunningClient();
        }
    });
    poll.start();
    // Should ending fail, the client's group is killed here so that the test fails instead of
    // waiting for a client that never ends.
    bool rescued = false;
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, [&] {
        const qint64 group = ReadAll(program + ".pid").trimmed().toLongLong();
        if (ConsoleProcessRunning() && group > 0) {
            rescued = true;
            ::kill(-group, SIGKILL);
        }
    });
    rescue.start(60000);
    CursorLog cursor;
    QString message;
    QCOMPARE(RunConsoleProcess(program, "u@s @w ", "pw\n", message), -1);
    QVERIFY(!rescued);
    QVERIFY(!message.isEmpty());
    QVERIFY(!ConsoleProcessRunning());
    QCOMPARE(cursor.calls, (QList<bool>{true, false}));
    QVERIFY(ProcessGone(program + ".pid"));
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(program + ".sleeper"), 60000);
    const qint64 group = ReadAll(program + ".pid").trimmed().toLongLong();
    QTRY_VERIFY_WITH_TIMEOUT(!GroupAlive(group), 60000);
    // Nothing runs now: ending is harmless, and the next run is unaffected.
    EndRunningClient();
    QCOMPARE(RunConsoleProcess(WriteScript(dir, "quick", "exit 0"), "x", message), 0);
}

void TestExecRun::wrapperNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("name");

    QTest::newRow("blanks removed") << "D:\\scripts\\01 create table.sql" << true << "01createtable";
    QTest::newRow("cut at the first dot") << "D:\\scripts\\rel2.0.1.sql" << true << "rel2";
    QTest::newRow("no dot") << "D:\\scripts\\patch" << true << "";
    QTest::newRow("leading dot") << "D:\\scripts\\.init.sql" << true << "";
    QTest::newRow("after a drive colon") << "C:x y.sql" << true << "xy";
    QTest::newRow("tab and full-width blank stay") << "D:\\a\tb\u3000c.sql" << true << "a\tb\u3000c";
    QTest::newRow("posix path") << "/data/01 create table.sql" << false << "01createtable";
    QTest::newRow("posix keeps colon and backslash") << "/data/x:y\\z.sql" << false << "x:y\\z";
    QTest::newRow("posix dot folder") << "/data/v1.2/patch" << false << "";
}

void TestExecRun::wrapperNames()
{
    QFETCH(QString, path);
    QFETCH(bool, windows);
    QFETCH(QString, name);
    QCOMPARE(WrapperNameFor(path, windows ? PathStyle::Windows() : PathStyle::Posix()), name);
}

void TestExecRun::clientProgram_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("program");

    QTest::newRow("bin/sqlplus") << QStringList{"bin/sqlplus", "sqlplus"} << "bin/sqlplus";
    QTest::newRow("Instant Client layout") << QStringList{"sqlplus"} << "sqlplus";
    QTest::newRow("neither: bin/sqlplus") << QStringList{} << "bin/sqlplus";
    QTest::newRow("a folder is no client") << QStringList{"bin/sqlplus/"} << "bin/sqlplus";
}

void TestExecRun::clientProgram()
{
    QFETCH(QStringList, files);
    QFETCH(QString, program);

    QTemporaryDir dir;
    for (const QString& f : files) {
        if (f.endsWith('/'))
            QDir().mkpath(dir.filePath(f));
        else
            WriteScript(dir, f, "exit 0");
    }
    QCOMPARE(SqlPlusProgramIn(dir.path()), dir.filePath(program));
}

void TestExecRun::scriptRunThroughSeam_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("wrapperName");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("throws");

    QTest::newRow("success") << "/d/scripts/01 create table.sql"
                             << "Import_01createtable.sql" << 0 << false;
    QTest::newRow("failure") << "/d/its/x.pck"
                             << "Import_x.sql" << -1 << false;
    QTest::newRow("runner raises") << "/d/rel2.0.1.sql"
                                   << "Import_rel2.sql" << 0 << true;
}

void TestExecRun::scriptRunThroughSeam()
{
    QFETCH(QString, script);
    QFETCH(QString, wrapperName);
    QFETCH(int, code);
    QFETCH(bool, throws);

    TestSeams seam;
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    const QString wrapper = app + "Temp/" + wrapperName;
    // A leftover wrapper from an earlier run is replaced, not appended to.
    QDir().mkpath(app + "Temp");
    QFile old(wrapper);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old content\n");
    old.close();

    QStringList calls;
    QString program;
    QString arguments;
    QByteArray input;
    QByteArray content;
    seams().runConsoleProcess = [&](ConsoleRun& run_) {
        const QString& exe = run_.exePath;
        const QString& args = run_.arguments;
        const QByteArray& in = run_.input;
        QString& message = run_.message;
        calls << "run";
        program = exe;
        arguments = args;
        input = in;
        content = ReadAll(wrapper);
        if (throws)
            throw TolmarshError("runner failed");
        message = code == 0 ? QString() : QStringLiteral("运行错误");
        return code;
    };
    ScriptRunContext ctx;
    ctx.appFolder = app;
    seams().findOracleHome = [&] {
        calls << "home";
        return QStringLiteral("/opt/ora");
    };
    seams().busyNotice = [&](bool busy) { calls << (busy ? "show" : "hide"); };
    ctx.account = ScriptAccount{"scott", "tiger", "orcl"};

    QString message = "stale";
    bool ok = false;
    bool raised = false;
    try {
        ok = RunScriptFile(script, message, ctx);
    } catch (const TolmarshError& e) {
        raised = true;
        QCOMPARE(e.message(), QStringLiteral("runner failed"));
    }

    QCOMPARE(raised, throws);
    QCOMPARE(calls, (QStringList{"show", "home", "run", "hide"}));
    QCOMPARE(program, QStringLiteral("/opt/ora/bin/sqlplus"));
    QCOMPARE(arguments, "scott@orcl @" + wrapper + " ");
    QCOMPARE(input, QByteArray("tiger\n"));
    QCOMPARE(content, ("set define off\n@ '" + script + "';\nExit;\n").toUtf8());
    QVERIFY(!QFileInfo::exists(wrapper));
    QVERIFY(QFileInfo(app + "Temp").isDir());
    if (!throws) {
        QCOMPARE(ok, code == 0);
        QCOMPARE(message, code == 0 ? QString() : QStringLiteral("运行错误"));
    }
}

void TestExecRun::wrapperEncoding()
{
    // The wrapper holds the script's name as the bytes it has on disk, whatever the locale's
    // character set can spell, and no byte-order mark.
    TestSeams seam;
    QTemporaryDir dir;
    const QString script = QStringLiteral("/d/脚本/建表.sql");
    QByteArray content;
    seams().runConsoleProcess = [&](ConsoleRun& run_) {
        const QString& args = run_.arguments;
        content = ReadAll(args.section(" @", 1).trimmed());
        return 0;
    };
    ScriptRunContext ctx;
    ctx.appFolder = dir.path() + "/";
    seams().findOracleHome = [] { return QString(); };
    ctx.account = ScriptAccount{"u", "p", "s"};

    QString message;
    QVERIFY(RunScriptFile(script, message, ctx));
    QCOMPARE(content, ("set define off\n@ '" + script + "';\nExit;\n").toUtf8());

    const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    const bool okAscii = RunScriptFile(script, message, ctx);
    std::setlocale(LC_CTYPE, saved.constData());
    QVERIFY(okAscii);
    QCOMPARE(content, "set define off\n@ '" + QFile::encodeName(script) + "';\nExit;\n");
}

void TestExecRun::wrapperTraps_data()
{
    // What stands at a name the run needs: the obstacle's path below the application folder,
    // what it is, and what becomes of the run: it goes ahead after clearing the name, fails
    // this script (the name is taken for good), or raises (no script can run: Temp is unusable).
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("outcome");

    QTest::newRow("a folder where the wrapper goes") << "Temp/Import_x.sql"
                                                     << "folder"
                                                     << "fails";
    QTest::newRow("a foreign file that cannot be deleted") << "Temp/Import_x.sql"
                                                           << "undeletable"
                                                           << "fails";
    QTest::newRow("dangling link at the wrapper's name") << "Temp/Import_x.sql"
                                                         << "dangling link"
                                                         << "runs";
    QTest::newRow("link to a foreign file at the name") << "Temp/Import_x.sql"
                                                        << "link to file"
                                                        << "runs";
    QTest::newRow("a file where Temp goes") << "Temp"
                                            << "file"
                                            << "raises";
    QTest::newRow("Temp is a link to another folder") << "Temp"
                                                      << "link to folder"
                                                      << "raises";
    // Another account that may write into Temp could swap the wrapper before the client reads it.
    QTest::newRow("Temp owned by another user") << "Temp"
                                                << "foreign folder"
                                                << "raises";
    QTest::newRow("Temp writable by its group") << "Temp"
                                                << "mode 0770"
                                                << "raises";
    QTest::newRow("Temp writable by everybody") << "Temp"
                                                << "mode 0777"
                                                << "raises";
    QTest::newRow("Temp writable by everybody, sticky") << "Temp"
                                                        << "mode 1777"
                                                        << "raises";
    QTest::newRow("Temp readable by others, written by its owner only") << "Temp"
                                                                        << "mode 0755"
                                                                        << "runs";
}

void TestExecRun::wrapperTraps()
{
    QFETCH(QString, obstacle);
    QFETCH(QString, kind);
    QFETCH(QString, outcome);
    const bool runs = outcome == "runs";

    TestSeams seam;
    QTemporaryDir dir;
    const QString app = dir.path() + "/app/";
    const QString outside = dir.path() + "/outside";
    const QString target = app + obstacle;
    QDir().mkpath(QFileInfo(target).path());
    QDir().mkpath(outside);
    const QByteArray foreign = "DROP TABLE everything;\n";
    if (kind == "folder") {
        QVERIFY(QDir().mkpath(target + "/inside"));
    } else if (kind == "file") {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (kind.startsWith("mode ")) {
        QVERIFY(QDir().mkpath(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(kind.mid(5).toUInt(nullptr, 8))) == 0);
    } else if (kind == "foreign folder") {
        if (::geteuid() != 0)
            QSKIP("needs root to give a folder to another user");
        QVERIFY(QDir().mkpath(target));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0700) == 0);
        QVERIFY(::chown(QFile::encodeName(target).constData(), 65534, 65534) == 0);
    } else if (kind == "link to folder") {
        QVERIFY(QFile::link(outside, target));
    } else if (kind == "dangling link") {
        QVERIFY(QFile::link(outside + "/planted.sql", target));
    } else if (kind == "link to file" || kind == "undeletable") {
        const QString real = kind == "undeletable" ? target : outside + "/foreign.sql";
        QFile file(real);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(foreign);
        file.close();
        if (kind == "link to file")
            QVERIFY(QFile::link(real, target));
    }
    // A file nobody may delete, in a folder where files can still be made.
    const bool immutable = kind == "undeletable";
    if (immutable && (::geteuid() != 0 || QProcess::execute("chattr", {"+i", target}) != 0))
        QSKIP("needs root and a file system with the immutable flag");
    const auto unlock = qScopeGuard([&] {
        if (immutable)
            QProcess::execute("chattr", {"-i", target});
    });

    bool ran = false;
    QByteArray content;
    bool plainFile = false;
    QFileDevice::Permissions mode;
    seams().runConsoleProcess = [&](ConsoleRun& run_) {
        const QString& args = run_.arguments;
        ran = true;
        const QString wrapper = args.section(" @", 1).trimmed();
        const QFileInfo info(wrapper);
        plainFile = info.isFile() && !info.isSymLink() && info.path() == app + "Temp";
        mode =
            info.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        content = ReadAll(wrapper);
        return 0;
    };
    int hidden = 0;
    ScriptRunContext ctx;
    ctx.appFolder = app;
    seams().findOracleHome = [] { return QString(); };
    ctx.account = ScriptAccount{"u", "p", "s"};
    seams().busyNotice = [&](bool busy) { hidden += busy ? 0 : 1; };

    QString message;
    bool raised = false;
    try {
        QCOMPARE(RunScriptFile("/d/x.sql", message, ctx), runs);
    } catch (const TolmarshError& e) {
        raised = true;
        message = e.message();
    }
    QCOMPARE(raised, outcome == "raises");
    QCOMPARE(ran, runs);
    QCOMPARE(hidden, 1);
    if (runs) {
        QVERIFY(plainFile);
        QCOMPARE(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(content, QByteArray("set define off\n@ '/d/x.sql';\nExit;\n"));
        if (obstacle != "Temp")
            QVERIFY(!QFileInfo(target).isSymLink() && !QFileInfo::exists(target));
    } else {
        QVERIFY2(message.contains(QDir::cleanPath(target)), qPrintable(message));
        QVERIFY(message.contains(QStringLiteral("脚本未执行")));
        QVERIFY(QFileInfo::exists(target) || QFileInfo(target).isSymLink()); // left as it was
        if (kind.startsWith("mode ") || kind == "foreign folder") {
            QVERIFY2(message.contains(QStringLiteral("为安全起见")), qPrintable(message));
            QCOMPARE(QDir(target).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                     QStringList());
        }
    }
    // Nothing was written through a link, and a foreign file keeps its content.
    QCOMPARE(QDir(outside).entryList(QDir::Files).size(), kind == "link to file" ? 1 : 0);
    if (kind == "link to file")
        QCOMPARE(ReadAll(outside + "/foreign.sql"), foreign);
    if (kind == "undeletable")
        QCOMPARE(ReadAll(target), foreign);
}

void TestExecRun::tempIsMadePrivate()
{
    // Under the most open umask a Temp folder the run makes, and the folders it makes above it,
    // are the user's alone, so the run does not refuse its own folder.
    TestSeams seam;
    QTemporaryDir dir;
    const QString app = dir.path() + "/app/slot/";
    bool ran = false;
    seams().runConsoleProcess = [&](ConsoleRun&) {
        ran = true;
        return 0;
    };
    seams().findOracleHome = [] { return QString(); };
    ScriptRunContext ctx;
    ctx.appFolder = app;
    ctx.account = ScriptAccount{"u", "p", "s"};
    const mode_t old = ::umask(0);
    const auto restore = qScopeGuard([old] { ::umask(old); });
    QString message;
    QVERIFY2(RunScriptFile("/d/x.sql", message, ctx), qPrintable(message));
    QVERIFY(ran);
    for (const QString& folder : {dir.path() + "/app", app, app + "Temp"}) {
        struct stat st = {};
        QCOMPARE(::stat(QFile::encodeName(folder).constData(), &st), 0);
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
}

void TestExecRun::locatorErrorPasses()
{
    RefusedRun run;
    seams().findOracleHome = []() -> QString { throw TolmarshError("Invalid data type for 'ORACLE_HOME'"); };

    QString message;
    QVERIFY_THROWS_EXCEPTION(TolmarshError, RunScriptFile("/d/x.sql", message, run.ctx));
    QVERIFY(!run.ran);
    QCOMPARE(run.hidden, 1);
    QVERIFY(!QFileInfo::exists(run.dir.filePath("Temp/Import_x.sql")));
}

void TestExecRun::scriptRunWithStandIn_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");

    QTest::newRow("bin layout, good account") << "bin/sqlplus"
                                              << "tiger" << true;
    QTest::newRow("Instant Client layout") << "sqlplus"
                                           << "tiger" << true;
    QTest::newRow("bad password") << "bin/sqlplus"
                                  << "wrong" << false;
    QTest::newRow("no client in the home") << ""
                                           << "tiger" << false;
}

void TestExecRun::scriptRunWithStandIn()
{
    // The real runner against a client that checks its command line and runs the wrapper's
    // script line by reading it.
    QFETCH(QString, layout);
    QFETCH(QString, password);
    QFETCH(bool, ok);

    TestSeams seam;
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    QDir().mkpath(home);
    if (!layout.isEmpty()) {
        WriteScript(dir, "home/" + layout,
                    "IFS= read -r pw\n"
                    "[ \"$1\" = scott@orcl ] && [ \"$pw\" = tiger ] || "
                    "{ printf 'ERROR:\\nORA-01017: invalid username/password\\n'; exit 1; }\n"
                    "w=${2#@}; [ -f \"$w\" ] || exit 2\n"
                    "s=$(sed -n \"2s/^@ '\\(.*\\)';$/\\1/p\" \"$w\"); [ -f \"$s\" ] || exit 3\n"
                    "grep -q '^Exit;$' \"$w\" || exit 4\n"
                    "printf 'ran %s\\n' \"$s\"");
    }
    const QString script = dir.filePath("scripts/01 a.sql");
    QDir().mkpath(dir.filePath("scripts"));
    QFile(script).open(QIODevice::WriteOnly);

    ScriptRunContext ctx;
    ctx.appFolder = dir.path() + "/";
    ctx.account = ScriptAccount{"scott", password, "orcl"};
    seams().findOracleHome = [&] { return home; };
    CursorLog cursor;
    QString message;
    QCOMPARE(RunScriptFile(script, message, ctx), ok);
    if (ok)
        QCOMPARE(message, QString());
    else if (layout.isEmpty())
        QCOMPARE(message, "错误信息码：2\r\n" + home + "/bin/sqlplus");
    else
        QVERIFY(message.contains("ORA-01017") && message.startsWith("命令: scott@orcl @"));
    QVERIFY(!QFileInfo::exists(dir.filePath("Temp/Import_01a.sql")));
    QCOMPARE(cursor.calls, (QList<bool>{true, false}));
}

QTEST_GUILESS_MAIN(TestExecRun)
#include "tst_exec_run.moc"
