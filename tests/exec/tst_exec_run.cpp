#include "ProcessProbe.h"
#include "RefusedRun.h"
#include "ScriptedClient.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "exec/ConsoleProcess.h"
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

// Put between two writes of a client whose reads are marked (MarkReads): the second write waits
// until the first has been read, so the two land in separate reads however busy the machine is.
// The wait gives up after a minute.
const QByteArray kAwaitRead =
    "n=0; while [ ! -e \"$0.read\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done";

// An output callback that leaves "<program>.read" once the client's first output has been read.
std::function<void(QByteArrayView)> MarkReads(const QString& program)
{
    return [program](QByteArrayView) { QFile(program + ".read").open(QIODevice::WriteOnly); };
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
    void twoRunsAtOnce();
    void startNeverAnswersFromInside();
    void noDescriptorOutlivesRuns();
    void failedStartsKeepDescriptors_data();
    void failedStartsKeepDescriptors();
    void childHasASessionOfItsOwn();
    void endRunningClient();
    void endStepByStep_data();
    void endStepByStep();

    void wrapperNames_data();
    void wrapperNames();
    void clientProgram_data();
    void clientProgram();
    void scriptRunThroughSeam_data();
    void scriptRunThroughSeam();
    void wrapperEncoding();
    void sameWrapperNameWaitsItsTurn_data();
    void sameWrapperNameWaitsItsTurn();
    void wrapperTraps_data();
    void wrapperTraps();
    void tempIsMadePrivate();
    void locatorErrorPasses();
    void scriptRunWithStandIn_data();
    void scriptRunWithStandIn();
    void standInTakesTheInterrupt();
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
    const ConsoleResult outcome = RunToEnd(program, "a b");
    QCOMPARE(outcome.code, result);
    QCOMPARE(outcome.message, message);
    QVERIFY(!outcome.ended);
}

void TestExecRun::workedExampleFromChild()
{
    QTemporaryDir dir;
    const QString program =
        WriteScript(dir, "child", "printf 'first\\nsecond\\nthird*\\nfourth:\\nORA-7: sample\\ntail\\n'");
    const ConsoleResult outcome = RunToEnd(program, "run demo");
    QCOMPARE(outcome.code, -1);
    const QString& message = outcome.message;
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
    qint64 read = 0;
    const ConsoleResult outcome = RunToEnd(program, "x", {}, [&](QByteArrayView bytes) {
        read += bytes.size();
        const qsizetype piece = ends.indexOf(read);
        if (piece >= 0)
            WriteTestFile(program + ".go" + QString::number(piece), "");
    });
    QCOMPARE(outcome.code, message.isEmpty() ? 0 : -1);
    QCOMPARE(outcome.message, message);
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
    QList<qsizetype> reads;
    const ConsoleResult outcome =
        RunToEnd(program, "big", {}, [&](QByteArrayView bytes) { reads << bytes.size(); });
    QCOMPARE(outcome.code, -1);
    QCOMPARE(reads.value(0), 65536);
    const QString whole = ChunkText(output, SystemCodec("UTF-8"));
    QCOMPARE(outcome.message, ComposeErrorMessage("big", whole, MarkerPosition(whole)));
    QVERIFY(outcome.message.contains("\r\nORA-01555: snapshot too old\r\nafter\r\r\n"));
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

    const ConsoleResult outcome = RunToEnd(path, "u/p@s @w ");
    QCOMPARE(outcome.code, -1);
    QCOMPARE(outcome.message, QStringLiteral("错误信息码：") + QString::number(code) + "\r\n" + path);
    QCOMPARE(outcome.exitCode, -1);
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
    const ConsoleResult outcome = RunToEnd(program, arguments, {}, MarkReads(program));
    QCOMPARE(outcome.code, -1);
    const QString& message = outcome.message;
    QVERIFY(message.startsWith("命令: " + arguments + "\r\n"));
    QVERIFY(message.size() > 2048);
    QVERIFY(!QFile::exists(program + ".done"));
    QVERIFY(ProcessGone(program + ".pid"));
}

void TestExecRun::argumentList()
{
    // No shell in between: blank-separated items become the arguments, empty ones dropped.
    QTemporaryDir dir;
    const QString program =
        WriteScript(dir, "child", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$0.args\"");
    QCOMPARE(RunToEnd(program, "scott/ti'ger@orcl  @/tmp/Import_x.sql ").code, 0);
    QCOMPARE(ReadAll(program + ".args"), QByteArray("[scott/ti'ger@orcl][@/tmp/Import_x.sql]"));
}

void TestExecRun::floodWithoutHanging()
{
    // Far more than a pipe holds; the run keeps draining and ends with the child.
    QTemporaryDir dir;
    const QString program = WriteScript(
        dir, "child", "head -c 52428800 /dev/zero | tr '\\000' 'x'; printf '\\nORA-00600: late\\n'");
    const ConsoleResult outcome = RunToEnd(program, "big");
    QCOMPARE(outcome.code, -1);
    QVERIFY2(outcome.message.endsWith("ORA-00600: late\r\r\n" + kTrailer),
             qPrintable(outcome.message.right(100)));
}

void TestExecRun::twoRunsAtOnce()
{
    // Nothing holds one run per thread: two clients run side by side on this event loop, each
    // with its own output, outcome and exit code, the slower one finishing last (it ends only
    // after the quick one has).
    QTemporaryDir dir;
    const QString slow =
        WriteScript(dir, "slow",
                    "printf 'slow starts\\n'; n=0; while [ ! -e \"$0.go\" ] && [ $n -lt 1200 ]; "
                    "do sleep 0.05; n=$((n+1)); done; printf 'ORA-00001: slow\\n'; exit 4");
    const QString quick = WriteScript(dir, "quick", "printf 'quick\\n'");
    QStringList ended;
    QList<ConsoleResult> results;
    QByteArray slowOutput;
    QByteArray quickOutput;
    const auto start = [&](const QString& program, const QString& name, QByteArray& output) {
        ConsoleRun run;
        run.exePath = program;
        run.arguments = name;
        run.output = [&output](QByteArrayView bytes) { output += bytes; };
        run.finished = [&, name](const ConsoleResult& result) {
            ended << name;
            results << result;
            if (name == "quick")
                WriteTestFile(slow + ".go", "");
        };
        return ConsoleProcess::Start(std::move(run));
    };
    const auto first = start(slow, "slow", slowOutput);
    const auto second = start(quick, "quick", quickOutput);
    QVERIFY(QTest::qWaitFor([&] { return ended.size() == 2; }, kWaitMs));
    QCOMPARE(ended, (QStringList{"quick", "slow"}));
    QCOMPARE(results[0].code, 0);
    QCOMPARE(results[0].exitCode, 0);
    QCOMPARE(quickOutput, QByteArray("quick\n"));
    QCOMPARE(results[1].code, -1);
    QCOMPARE(results[1].exitCode, 4);
    QVERIFY(results[1].message.contains("ORA-00001: slow"));
    QCOMPARE(slowOutput, QByteArray("slow starts\nORA-00001: slow\n"));
}

void TestExecRun::startNeverAnswersFromInside()
{
    // Whoever starts a client gets its handle before it hears of the end, however quick the end.
    QTemporaryDir dir;
    bool answered = false;
    ConsoleRun run;
    run.exePath = dir.filePath("missing");
    run.arguments = "x";
    run.finished = [&](const ConsoleResult&) { answered = true; };
    const std::unique_ptr<IClientProcess> process = ConsoleProcess::Start(std::move(run));
    QVERIFY(!answered);
    QVERIFY(QTest::qWaitFor([&] { return answered; }, kWaitMs));
}

void TestExecRun::noDescriptorOutlivesRuns()
{
    QTemporaryDir dir;
    const QString ok = WriteScript(dir, "ok", "printf 'fine\\n'");
    const QString stop = WriteScript(dir, "stop", "printf 'SP2-0734: x\\n'; " + kLingerThenMark);
    const auto openDescriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::Files | QDir::System).size();
    };

    RunToEnd(ok, "warm up");
    const qsizetype before = openDescriptors();
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(RunToEnd(ok, "a").code, 0);
        QCOMPARE(RunToEnd(dir.filePath("missing"), "a").code, -1);
        QCOMPARE(RunToEnd(stop, QString(2100, 'a')).code, -1);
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
    QCOMPARE(RunToEnd(path, "u@s @w ", "pw\n").code, -1);
    const qsizetype before = openDescriptors();
    for (int i = 0; i < 300; ++i)
        QCOMPARE(RunToEnd(path, "u@s @w ", "pw\n").code, -1);
    QCOMPARE(openDescriptors(), before);
}

void TestExecRun::childHasASessionOfItsOwn()
{
    // A client that asks on the terminal would hang the batch; without a terminal it cannot, and
    // its process group is the one to end.
    QTemporaryDir dir;
    const QString program = WriteScript(dir, "child", "cat /proc/$$/stat > \"$0.stat\"");
    QCOMPARE(RunToEnd(program, "x").code, 0);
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
    std::optional<ConsoleResult> outcome;
    QStringList order;
    ConsoleRun run;
    run.exePath = program;
    run.arguments = "u@s @w ";
    run.input = "pw\n";
    run.finished = [&](const ConsoleResult& result) {
        outcome = result;
        order << "finished";
    };
    const std::unique_ptr<IClientProcess> client = ConsoleProcess::Start(std::move(run));
    QVERIFY(QTest::qWaitFor(
        [&] { return QFileInfo(program + ".pid").size() > 0 && QFileInfo(program + ".sleeper").size() > 0; },
        kWaitMs));
    // Ending returns at once; the end is reported when the client is gone, then `ended`.
    client->End([&] { order << "ended"; });
    QVERIFY(!outcome);
    const bool ended = QTest::qWaitFor([&] { return order.size() == 2; }, kWaitMs);
    // Should ending fail, the client's group is killed here, so that nothing outlives the test.
    const qint64 group = ReadAll(program + ".pid").trimmed().toLongLong();
    if (!ended && group > 0)
        ::kill(pid_t(-group), SIGKILL);
    QVERIFY(ended);
    QCOMPARE(order, (QStringList{"finished", "ended"}));
    QCOMPARE(outcome->code, -1);
    QVERIFY(outcome->ended);
    QCOMPARE(outcome->exitCode, -1);
    QCOMPARE(outcome->message, QStringLiteral("脚本已被中止：命令及其启动的进程已结束"));
    QVERIFY(ProcessGone(program + ".pid"));
    QTRY_VERIFY_WITH_TIMEOUT(ProcessGone(program + ".sleeper"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(!GroupAlive(group), kWaitMs);
    // Ending what has ended is harmless, and the next run is unaffected.
    bool again = false;
    client->End([&] { again = true; });
    QVERIFY(again);
    QCOMPARE(RunToEnd(WriteScript(dir, "quick", "exit 0"), "x").code, 0);
}

void TestExecRun::endStepByStep_data()
{
    // The client leads its group and has a child of its own, which notes a SIGTERM it gets. Each
    // step waits for as long as the row says before the next; a step the client is meant to end
    // at waits for longer than any test does.
    QTest::addColumn<QByteArray>("clientTraps");
    QTest::addColumn<QByteArray>("childTraps");
    QTest::addColumn<int>("interruptMs");
    QTest::addColumn<int>("terminateMs");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("childTerminated");

    // Cancels on the interrupt and exits; what it left behind is killed with it.
    QTest::newRow("takes the interrupt")
        << QByteArray("trap 'echo int > \"$0.int\"; exit 0' INT") << QByteArray("") << kWaitMs << kWaitMs
        << int(EndStep::Interrupt) << false;
    // Deaf to the interrupt: its whole group gets the terminate signal, the child too.
    QTest::newRow("ignores the interrupt") << QByteArray("trap '' INT; trap 'wait \"$child\"; exit 0' TERM")
                                           << QByteArray("trap 'echo term > \"$0.child-term\"; exit 0' TERM")
                                           << 100 << kWaitMs << int(EndStep::Terminate) << true;
    // Deaf to both: the group is killed.
    QTest::newRow("ignores the interrupt and the terminate signal")
        << QByteArray("trap '' INT TERM") << QByteArray("trap '' TERM") << 100 << 100 << int(EndStep::Kill)
        << false;
}

void TestExecRun::endStepByStep()
{
    QFETCH(QByteArray, clientTraps);
    QFETCH(QByteArray, childTraps);
    QFETCH(int, interruptMs);
    QFETCH(int, terminateMs);
    QFETCH(int, step);
    QFETCH(bool, childTerminated);

    QTemporaryDir dir;
    // Ready once the traps are set on both sides and the child runs: the pid files say so.
    const QString program = WriteScript(
        dir, "client",
        clientTraps +
            "\n"
            "sh -c '" +
            QByteArray(childTraps).replace('\'', "'\\''") +
            "\n"
            "sleep 100000 & echo $$ > \"$0.child.tmp\" && mv \"$0.child.tmp\" \"$0.child\"; wait' \"$0\" &\n"
            "child=$!\n"
            "n=0; while [ ! -e \"$0.child\" ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n+1)); done\n"
            "echo $$ > \"$0.pid.tmp\" && mv \"$0.pid.tmp\" \"$0.pid\"\n"
            "while :; do wait; sleep 1; done\n");
    std::optional<ConsoleResult> outcome;
    ConsoleRun run;
    run.exePath = program;
    run.arguments = "u@s @w ";
    run.finished = [&](const ConsoleResult& result) { outcome = result; };
    const std::unique_ptr<IClientProcess> client =
        ConsoleProcess::Start(std::move(run), ClientEndDelays{interruptMs, terminateMs});
    QVERIFY(QTest::qWaitFor([&] { return QFile::exists(program + ".pid"); }, kWaitMs));
    const qint64 group = ReadAll(program + ".pid").trimmed().toLongLong();
    // Should ending fail, nothing of the client outlives the test.
    const auto reap = qScopeGuard([&] {
        if (group > 0)
            ::kill(pid_t(-group), SIGKILL);
    });
    QVERIFY(group > 0);

    // Every step is a timer: End returns at once and the loop goes on.
    client->End();
    QVERIFY(!outcome);
    QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs));
    QVERIFY(outcome->ended);
    QCOMPARE(int(outcome->endStep), step);
    QCOMPARE(outcome->code, -1);
    QCOMPARE(outcome->exitCode, -1);
    QCOMPARE(outcome->message, QStringLiteral("脚本已被中止：命令及其启动的进程已结束"));
    QCOMPARE(QFile::exists(program + ".int"), step == int(EndStep::Interrupt));
    QCOMPARE(QFile::exists(program + ".child-term"), childTerminated);
    QTRY_VERIFY_WITH_TIMEOUT(!GroupAlive(group), kWaitMs);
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
    QTest::newRow("windows forward slashes") << "C:/scripts/01 a.sql" << true << "01a";
    QTest::newRow("windows mixed separators") << "D:\\x/y\\z/w.sql" << true << "w";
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
    const auto startClient = ScriptedClient([&](const ConsoleRun& run, ConsoleResult& result) {
        calls << "run";
        program = run.exePath;
        arguments = run.arguments;
        input = run.input;
        content = ReadAll(wrapper);
        result.message = code == 0 ? QString() : QStringLiteral("运行错误");
        return code;
    });
    seams().startClient = [&](ConsoleRun run) -> std::unique_ptr<IClientProcess> {
        // Starting the client is where the runner raises, if it does.
        if (throws) {
            calls << "run";
            program = run.exePath;
            arguments = run.arguments;
            input = run.input;
            content = ReadAll(wrapper);
            throw TolmarshError("runner failed");
        }
        return startClient(std::move(run));
    };
    seams().findOracleHome = [&] {
        calls << "home";
        return QStringLiteral("/opt/ora");
    };

    const ScriptOutcome outcome = RunScriptToEnd(app, script, ScriptAccount{"scott", "tiger", "orcl"});
    // An error raised on the way is no later script's to get past: the batch ends with its text.
    QCOMPARE(outcome.fatal, throws);
    if (throws)
        QCOMPARE(outcome.message, QStringLiteral("runner failed"));
    QCOMPARE(calls, (QStringList{"home", "run"}));
    QCOMPARE(program, QStringLiteral("/opt/ora/bin/sqlplus"));
    QCOMPARE(arguments, "scott@orcl @" + wrapper + " ");
    QCOMPARE(input, QByteArray("tiger\n"));
    QCOMPARE(content, ("set define off\n@ '" + script + "';\nExit;\n").toUtf8());
    QVERIFY(!QFileInfo::exists(wrapper));
    QVERIFY(QFileInfo(app + "Temp").isDir());
    if (!throws) {
        QCOMPARE(outcome.result == RunResult::Succeeded, code == 0);
        QCOMPARE(outcome.message, code == 0 ? QString() : QStringLiteral("运行错误"));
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
    seams().startClient = ScriptedClient([&](const ConsoleRun& run, ConsoleResult&) {
        content = ReadAll(run.arguments.section(" @", 1).trimmed());
        return 0;
    });
    const QString app = dir.path() + "/";
    seams().findOracleHome = [] { return QString(); };
    const ScriptAccount account{"u", "p", "s"};

    QCOMPARE(RunScriptToEnd(app, script, account).result, RunResult::Succeeded);
    QCOMPARE(content, ("set define off\n@ '" + script + "';\nExit;\n").toUtf8());

    const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    const bool okAscii = RunScriptToEnd(app, script, account).result == RunResult::Succeeded;
    std::setlocale(LC_CTYPE, saved.constData());
    QVERIFY(okAscii);
    QCOMPARE(content, "set define off\n@ '" + QFile::encodeName(script) + "';\nExit;\n");
}

namespace {

// A client behind the seam that runs until the test lets it end, and notes which script its
// wrapper named when it started.
class HeldClient : public QObject, public IClientProcess
{
public:
    HeldClient(ConsoleRun run, QStringList& started) : FRun(std::move(run))
    {
        const QString wrapper = FRun.arguments.section(" @", 1).trimmed();
        started << QString::fromUtf8(ReadAll(wrapper)).section(QLatin1Char('\''), 1, 1);
    }
    void Finish()
    {
        ConsoleResult result;
        result.code = 0;
        result.exitCode = 0;
        if (const auto finished = std::exchange(FRun.finished, nullptr))
            finished(result);
    }
    void End(std::function<void()> ended) override
    {
        ConsoleResult result;
        result.ended = true;
        if (const auto finished = std::exchange(FRun.finished, nullptr))
            finished(result);
        if (ended)
            ended();
    }

private:
    ConsoleRun FRun;
};

} // namespace

void TestExecRun::sameWrapperNameWaitsItsTurn_data()
{
    QTest::addColumn<bool>("endTheWaitingOne");
    QTest::newRow("the second runs when the first is done") << false;
    QTest::newRow("the waiting one ended: no client") << true;
}

void TestExecRun::sameWrapperNameWaitsItsTurn()
{
    // Two scripts with one wrapper name, a/patch.sql and b/patch.sql, at once in one application
    // folder: the second waits for the name, by a timer with the event loop turning, and runs
    // once the first is done with it.
    QFETCH(bool, endTheWaitingOne);
    TestSeams seam;
    QTemporaryDir dir;
    const QString app = dir.path() + "/";
    seams().findOracleHome = [] { return QString(); };
    QStringList started;
    QList<HeldClient*> clients;
    seams().startClient = [&](ConsoleRun run) -> std::unique_ptr<IClientProcess> {
        auto client = std::make_unique<HeldClient>(std::move(run), started);
        clients << client.get();
        return client;
    };
    QList<ScriptOutcome> outcomes;
    const auto start = [&](const QString& path) {
        ScriptRun run;
        run.row.path = path;
        run.account = ScriptAccount{"u", "p", "s"};
        return ScriptRunner::Run(app, run, [&](const ScriptOutcome& o) { outcomes << o; });
    };
    const auto first = start("/a/patch.sql");
    const auto second = start("/b/patch.sql");
    QCOMPARE(started, QStringList{"/a/patch.sql"});

    // The loop turns while the second waits: a timer of the test's ticks.
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(50);
    QVERIFY(QTest::qWaitFor([&] { return ticks >= 4; }, kWaitMs));
    QCOMPARE(started, QStringList{"/a/patch.sql"});
    QVERIFY(outcomes.isEmpty());

    if (endTheWaitingOne) {
        bool ended = false;
        second->End([&] { ended = true; });
        QVERIFY(ended);
        QCOMPARE(outcomes.size(), 1);
        QCOMPARE(outcomes[0].result, RunResult::Stopped);
        clients[0]->Finish();
        QCOMPARE(outcomes.size(), 2);
        QVERIFY(QTest::qWaitFor([&] { return ticks >= 8; }, kWaitMs));
        QCOMPARE(started, QStringList{"/a/patch.sql"});
    } else {
        clients[0]->Finish();
        QVERIFY(QTest::qWaitFor([&] { return started.size() == 2; }, kWaitMs));
        QCOMPARE(started, (QStringList{"/a/patch.sql", "/b/patch.sql"}));
        clients[1]->Finish();
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(outcomes[1].result, RunResult::Succeeded);
    }
    QCOMPARE(outcomes[0].result == RunResult::Succeeded, !endTheWaitingOne);
    QCOMPARE(QDir(app + "Temp").entryList(QDir::Files | QDir::Hidden), QStringList());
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
    seams().startClient = ScriptedClient([&](const ConsoleRun& run, ConsoleResult&) {
        ran = true;
        const QString wrapper = run.arguments.section(" @", 1).trimmed();
        const QFileInfo info(wrapper);
        plainFile = info.isFile() && !info.isSymLink() && info.path() == app + "Temp";
        mode =
            info.permissions() & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                  QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
        content = ReadAll(wrapper);
        return 0;
    });
    seams().findOracleHome = [] { return QString(); };

    const ScriptOutcome result = RunScriptToEnd(app, "/d/x.sql", ScriptAccount{"u", "p", "s"});
    const QString& message = result.message;
    QCOMPARE(result.result == RunResult::Succeeded, runs);
    // No script at all gets past an unusable Temp folder: the batch ends with the reason.
    QCOMPARE(result.fatal, outcome == "raises");
    QCOMPARE(ran, runs);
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
    seams().startClient = ScriptedClient([&](const ConsoleRun&, ConsoleResult&) {
        ran = true;
        return 0;
    });
    seams().findOracleHome = [] { return QString(); };
    const mode_t old = ::umask(0);
    const auto restore = qScopeGuard([old] { ::umask(old); });
    const ScriptOutcome outcome = RunScriptToEnd(app, "/d/x.sql", ScriptAccount{"u", "p", "s"});
    QVERIFY2(outcome.result == RunResult::Succeeded, qPrintable(outcome.message));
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

    const ScriptOutcome outcome = RunScriptToEnd(run.appFolder, "/d/x.sql", ScriptAccount{"u", "p", "s"});
    QVERIFY(outcome.fatal);
    QCOMPARE(outcome.message, QStringLiteral("Invalid data type for 'ORACLE_HOME'"));
    QVERIFY(!run.ran);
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

    seams().findOracleHome = [&] { return home; };
    const ScriptOutcome outcome =
        RunScriptToEnd(dir.path() + "/", script, ScriptAccount{"scott", password, "orcl"});
    const QString& message = outcome.message;
    QCOMPARE(outcome.result == RunResult::Succeeded, ok);
    if (ok)
        QCOMPARE(message, QString());
    else if (layout.isEmpty())
        QCOMPARE(message, "错误信息码：2\r\n" + home + "/bin/sqlplus");
    else
        QVERIFY(message.contains("ORA-01017") && message.startsWith("命令: scott@orcl @"));
    QVERIFY(!QFileInfo::exists(dir.filePath("Temp/Import_01a.sql")));
}

void TestExecRun::standInTakesTheInterrupt()
{
    // Ending a script run interrupts the client first: the stand-in cancels its call as the
    // client does (ORA-01013), stops its scripts and exits at the end of its input, so the first
    // step ends it.
    TestSeams seam;
    QTemporaryDir dir;
    const QString home = dir.filePath("home");
    QCOMPARE(CopyStandIn(home), QString());
    QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-service", "ORCL"}), 0);
    QCOMPARE(QProcess::execute(home + "/bin/standin-admin", {"create-user", "ORCL", "scott", "tiger"}), 0);
    const QString script = WriteTestFile(dir.filePath("scripts/long.sql"),
                                         "PROMPT ready\nexec DBMS_SESSION.SLEEP(3600);\nPROMPT after\n");
    seams().findOracleHome = [&] { return home; };
    // The later steps wait longer than the test does: only the interrupt may end it.
    seams().startClient = [](ConsoleRun run) {
        return ConsoleProcess::Start(std::move(run), ClientEndDelays{kWaitMs * 2, kWaitMs * 2});
    };

    QByteArray output;
    const auto lines = [&] {
        QStringList all;
        for (const QByteArray& line : output.split('\n'))
            all << QString::fromUtf8(line).trimmed();
        return all;
    };
    std::optional<ScriptOutcome> outcome;
    ScriptRun run;
    run.row.path = script;
    run.account = ScriptAccount{"scott", "tiger", "ORCL"};
    run.output = [&](QByteArrayView bytes) { output += bytes.toByteArray(); };
    const std::unique_ptr<IClientProcess> runner =
        ScriptRunner::Run(dir.path() + "/", run, [&](const ScriptOutcome& o) { outcome = o; });
    QVERIFY2(QTest::qWaitFor([&] { return lines().contains("ready"); }, kWaitMs), output.constData());
    runner->End();
    QVERIFY(QTest::qWaitFor([&] { return outcome.has_value(); }, kWaitMs));
    QCOMPARE(outcome->result, RunResult::Stopped);
    QCOMPARE(int(outcome->endStep), int(EndStep::Interrupt));
    QCOMPARE(outcome->message, QStringLiteral("脚本已被中止：命令及其启动的进程已结束"));
    QVERIFY2(lines().contains("ORA-01013: user requested cancel of current operation"), output.constData());
    QVERIFY2(!lines().contains("after"), output.constData());
}

QTEST_GUILESS_MAIN(TestExecRun)
#include "tst_exec_run.moc"
