#include "Waiting.h"
#include "exec/ConsoleProcess.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

const QString kChild = QStringLiteral(CONSOLE_CHILD);

// Whether the process with the id is gone (on Linux, a zombie counts as gone: it runs no more).
bool ProcessGone(qint64 pid)
{
#ifdef Q_OS_WIN
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return true;
    const bool gone = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return gone;
#else
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // pid (comm) state ...
    const QByteArray state = stat.readAll().split(')').value(1).trimmed().left(1);
    return state == "Z" || state == "X";
#endif
}

// A client that started a copy of itself and prints the copy's id; both never end.
struct Lingering
{
    std::optional<ConsoleResult> outcome;
    QByteArray output;
    std::unique_ptr<IClientProcess> client;
    qint64 copy = 0;

    bool Start()
    {
        ConsoleRun run;
        run.exePath = kChild;
        run.arguments = QStringLiteral("linger");
        run.output = [this](QByteArrayView bytes) { output += bytes; };
        run.finished = [this](const ConsoleResult& result) { outcome = result; };
        client = ConsoleProcess::Start(std::move(run));
        if (!QTest::qWaitFor([this] { return output.contains('\n') || outcome.has_value(); }, kWaitMs))
            return false;
        copy = output.trimmed().toLongLong();
        return copy > 0;
    }
};

} // namespace

// The process runner against a real console program: what it reads, what it reports, and that
// nothing the program started outlives it.
class TestConsoleProcess : public QObject
{
    Q_OBJECT
private slots:
    void outcome_data();
    void outcome();
    void largeOutputArrivesWhole();
    void missingProgram();
    void endStopsTheClientAndWhatItStarted();
    void destroyingTheHandleStopsThemToo();
};

void TestConsoleProcess::outcome_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("output");

    // Standard input is the input and then its end; standard error joins standard output.
    QTest::newRow("success") << "echo 0" << QByteArray("user/pw@db\n") << 0 << 0 << QString()
                             << QByteArray("user/pw@db\nerr");
    QTest::newRow("another exit code")
        << "echo   3" << QByteArray("x\n") << -1 << 3 << "运行错误" << QByteArray("x\nerr");
    QTest::newRow("no input") << "echo 0" << QByteArray() << 0 << 0 << QString() << QByteArray("err");
    // A Chinese password reaches the client as the bytes given.
    QTest::newRow("bytes as given") << "echo 0" << QByteArray("\xC3\xDC\xC2\xEB\r\n") << 0 << 0 << QString()
                                    << QByteArray("\xC3\xDC\xC2\xEB\r\nerr");
}

void TestConsoleProcess::outcome()
{
    QFETCH(QString, arguments);
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(QByteArray, output);

    QByteArray seen;
    const ConsoleResult result =
        RunToEnd(kChild, arguments, input, [&](QByteArrayView bytes) { seen += bytes; });
    QCOMPARE(result.message, message);
    QCOMPARE(result.code, code);
    QCOMPARE(result.exitCode, exitCode);
    QVERIFY(!result.ended);
    QCOMPARE(seen, output);
}

void TestConsoleProcess::largeOutputArrivesWhole()
{
    // Several times what the pipe holds, read while the client writes and to its last byte after.
    constexpr int kLines = 300000;
    QByteArray expected;
    for (int i = 0; i < kLines; ++i)
        expected += "line " + QByteArray::number(i) + '\n';
    expected += "done\n";

    QByteArray seen;
    const ConsoleResult result = RunToEnd(kChild, "flood " + QString::number(kLines), {},
                                          [&](QByteArrayView bytes) { seen += bytes; });
    QCOMPARE(result.message, QString());
    QCOMPARE(result.code, 0);
    QCOMPARE(seen.size(), expected.size());
    QVERIFY(seen == expected);
}

void TestConsoleProcess::missingProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString missing = dir.filePath("missing.exe");
    const ConsoleResult result = RunToEnd(missing, "x", "pw\n");
    // ENOENT and ERROR_FILE_NOT_FOUND are both 2.
    QCOMPARE(result.message, "错误信息码：2\r\n" + missing);
    QCOMPARE(result.code, -1);
    QCOMPARE(result.exitCode, -1);
}

void TestConsoleProcess::endStopsTheClientAndWhatItStarted()
{
    Lingering run;
    QVERIFY2(run.Start(), run.output.constData());
    QStringList order;
    run.client->End([&] { order << "ended"; });
    QVERIFY(!run.outcome);
    QVERIFY(QTest::qWaitFor([&] { return !order.isEmpty(); }, kWaitMs));
    QVERIFY(run.outcome.has_value());
    QCOMPARE(run.outcome->message, QStringLiteral("脚本已被中止：命令及其启动的进程已结束"));
    QVERIFY(run.outcome->ended);
    QCOMPARE(run.outcome->code, -1);
    QVERIFY(QTest::qWaitFor([&] { return ProcessGone(run.copy); }, kWaitMs));
}

void TestConsoleProcess::destroyingTheHandleStopsThemToo()
{
    Lingering run;
    QVERIFY2(run.Start(), run.output.constData());
    run.client.reset();
    QVERIFY(QTest::qWaitFor([&] { return ProcessGone(run.copy); }, kWaitMs));
    QVERIFY(!run.outcome);
}

QTEST_GUILESS_MAIN(TestConsoleProcess)
#include "tst_console_process.moc"
