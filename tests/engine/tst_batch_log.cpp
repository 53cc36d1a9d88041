// Whole batches through the engine, the login-state host and the stand-in client, with the run
// log attached as the window attaches it.
#include "RunLogText.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "exec/BatchEngine.h"
#include "exec/BatchLogger.h"
#include "login/LoginBatchHost.h"
#include "login/LoginState.h"
#include "scripts/GridBatchRows.h"
#include "scripts/TScriptGrid.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

namespace {

QString ReadText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The lines of a log's entry that begins with the line head, up to the next entry or the summary.
QStringList EntryLines(const QString& log, const QString& head)
{
    const QStringList lines = log.split(QLatin1Char('\n'));
    const qsizetype start = lines.indexOf(head);
    if (start < 0)
        return {};
    qsizetype end = start + 1;
    while (end < lines.size() && !lines.at(end).startsWith(QLatin1String("=== ")))
        ++end;
    return lines.mid(start, end - start);
}

} // namespace

// Runs whole batches through BatchEngine, LoginBatchHost and GridBatchRows over a TScriptGrid,
// with a BatchLogger attached as an observer, and checks the log file the logger leaves behind.
class TestBatchLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // A fresh application folder for each test, created in init and deleted in cleanup, so the
    // logs of one test cannot be found by the next.
    std::unique_ptr<QTemporaryDir> m_app;
    // The client home is built once in initTestCase and shared by every test; init points the
    // findOracleHome seam at it.
    QString m_home;
    QString m_scripts;
    std::unique_ptr<TestSeams> m_seams;
    // The grid, rows adapter, host and engine each hold a reference to the one before, so they are
    // built in that order in init and reset in reverse in cleanup.
    std::unique_ptr<TScriptGrid> m_grid;
    std::unique_ptr<GridBatchRows> m_rows;
    std::unique_ptr<LoginBatchHost> m_host;
    std::unique_ptr<BatchEngine> m_engine;
    // Collects every message the logger passes to its notify callback; tests that expect a silent
    // logger check that it stays empty.
    QStringList m_notices;

    // Derived from the global AppFolder, which init sets with a trailing slash, so ".../app-ab12/"
    // becomes ".../app-ab12/Logs".
    QString logsFolder() const { return AppFolder + "Logs"; }

    // Replaces the grid's rows with one row per name, holding the full script path in the
    // file-name column; the row order here is the order the batch walks.
    void load(const QStringList& names)
    {
        m_grid->ClearRows();
        for (const QString& n : names)
            m_grid->Cell(colFileName, m_grid->AddRow()).SetAsString(m_scripts + "/" + n);
    }

private slots:
    // Runs once for the whole class: a private client home, a service and a user whose password
    // contains a blank, plus four scripts shared by all tests.
    void initTestCase()
    {
        // A private stand-in home with the service DEMO and an account whose password has a blank.
        m_home = m_root.path() + "/home";
        // An empty string from CopyStandIn means the copy succeeded.
        QCOMPARE(CopyStandIn(m_home), QString());
        QCOMPARE(QProcess::execute(m_home + "/bin/standin-admin", {"create-service", "DEMO"}), 0);
        QCOMPARE(QProcess::execute(m_home + "/bin/standin-admin", {"create-user", "DEMO", "scott", "ti ger"}),
                 0);

        m_scripts = m_root.path() + "/scripts";
        // The first script creates a table, inserts 42 and selects it, so its output should show
        // both the creation message and the value.
        WriteTestFile(m_scripts + "/01_table.sql", "create table t(x number);\ninsert into t values (42);\n"
                                                   "select x from t;\n");
        // No script creates missing_table, so this file fails with ORA-00942, which gives the
        // tests a failing entry.
        WriteTestFile(m_scripts + "/02_missing.sql", "select * from missing_table;\n");
        WriteTestFile(m_scripts + "/03_count.sql", "select count(*) from t;\n");
        WriteTestFile(m_scripts + "/04_dual.sql", "select 'ok' from dual;\n");
    }

    // Global login state and the seams are reset before each test, so a seam a test overrides
    // (findOracleHome, showErrorDialog) lasts only for that test.
    void init()
    {
        ResetLoginState();
        m_seams = std::make_unique<TestSeams>();
        const QString home = m_home;
        // The home is captured by value, so the lambda does not depend on this test object.
        seams().findOracleHome = [home] { return home; };
        // A fresh application folder per test, so no test finds another's logs.
        m_app = std::make_unique<QTemporaryDir>(m_root.path() + "/app-XXXXXX");
        QVERIFY(m_app->isValid());
        // The trailing slash matters: logsFolder appends "Logs" directly to AppFolder.
        AppFolder = m_app->path() + "/";
        AppData = DataFolder::Portable(AppFolder);
        // The account the host runs with; the password's blank lets the tests check that the
        // password is kept out of the log.
        CurrentUser = "scott";
        CurrentPassword = "ti ger";
        CurrentServer = "DEMO";
        m_grid = std::make_unique<TScriptGrid>();
        m_rows = std::make_unique<GridBatchRows>(*m_grid);
        m_host = std::make_unique<LoginBatchHost>(*m_rows);
        m_engine = std::make_unique<BatchEngine>(*m_rows, *m_host);
        m_notices.clear();
    }
    void cleanup()
    {
        // The engine goes first because it holds references to the host and rows; m_app goes last
        // and deletes the folder with the logs.
        m_engine.reset();
        m_host.reset();
        m_rows.reset();
        m_grid.reset();
        m_seams.reset();
        m_app.reset();
    }

    // Three files, the middle one failing and answered with Ignore, then the whole log is checked:
    // file mode, head, each entry, the summary and the entry positions used by the menu.
    void logTellsTheWholeBatch()
    {
        BatchLogger logger(logsFolder());
        // The logger asks for the folders through this callback when it writes the folder line in
        // the log's head.
        logger.folders = [this] { return QStringList{m_scripts}; };
        logger.notify = [this](const QString& t) { m_notices << t; };
        m_engine->AddObserver(&logger);
        // The error dialog is answered Ignore at once, so the batch goes past the failing second
        // file to the third.
        seams().showErrorDialog = [](const QString&, std::function<void(ErrorChoice)> done) {
            done(ErrorChoice::Ignore);
        };
        load({"01_table.sql", "02_missing.sql", "03_count.sql"});
        m_engine->RunBatch();
        QVERIFY(WaitIdle(*m_engine));

        // No notice means the logger could create and write its log.
        QVERIFY(m_notices.isEmpty());
        const QString path = logger.LogPath();
        QVERIFY(QFileInfo(path).isFile());
        QCOMPARE(QFileInfo(path).dir().absolutePath(), QDir(logsFolder()).absolutePath());
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        // Only the owner may read or write the log, checked on the permission bits alone.
        QCOMPARE(st.st_mode & 0777, 0600u);

        const QString text = ReadText(path);
        QVERIFY2(!text.contains("ti ger"), "the password is in the log");
        // Parse splits the text into the head, one line list per file entry, and the summary.
        const RunLogText log = RunLogText::Parse(text);
        QVERIFY2(log.head.contains("账号: scott@DEMO"), qPrintable(text));
        QVERIFY(log.head.contains("文件夹: " + m_scripts));
        QVERIFY(log.head.contains("文件数: 3"));
        // Every file in order, with what the client printed, its result and its time.
        QCOMPARE(log.entries.size(), 3);
        const QStringList table = log.entries[0];
        const QStringList missing = log.entries[1];
        const QStringList count = log.entries[2];
        QCOMPARE(table.first(), "=== [1/3] " + m_scripts + "/01_table.sql");
        QCOMPARE(missing.first(), "=== [2/3] " + m_scripts + "/02_missing.sql");
        QCOMPARE(count.first(), "=== [3/3] " + m_scripts + "/03_count.sql");
        // Quoted picks out the lines the client printed inside an entry.
        const QStringList printed = RunLogText::Quoted(table);
        QVERIFY2(printed.contains("Table created."), qPrintable(table.join('\n')));
        // Compared after trimming, so any padding the client prints around the value does not
        // matter.
        QVERIFY2(
            std::any_of(printed.begin(), printed.end(), [](const QString& l) { return l.trimmed() == "42"; }),
            qPrintable(table.join('\n')));
        QVERIFY2(RunLogText::HasLineStarting(RunLogText::Quoted(missing), "ORA-00942: "),
                 qPrintable(missing.join('\n')));
        QVERIFY(table.contains("结果: 成功") && missing.contains("结果: 失败") &&
                count.contains("结果: 成功"));
        for (const QStringList& entry : log.entries)
            QVERIFY(RunLogText::HasLineStarting(entry, "耗时: "));
        // The composed text, as the error dialog showed it.
        QVERIFY(missing.contains("错误信息:"));
        // The failing entry quotes the command with the account and the script, and the password
        // check above shows the password is not part of it.
        QVERIFY(RunLogText::HasLineStarting(RunLogText::Quoted(missing), "命令: scott@DEMO @"));
        QVERIFY(!table.contains("错误信息:") && !count.contains("错误信息:"));
        // Worked from the three files: 01 and 03 succeeded, 02 failed and was ignored, so 2
        // succeeded, 1 failed, 0 not run, and the batch was not stopped.
        QVERIFY2(log.summary.contains("成功: 2") && log.summary.contains("失败: 1") &&
                     log.summary.contains("未执行: 0") && log.summary.contains("停止: 否"),
                 qPrintable(log.summary.join('\n')));
        // The row the menu opens the log at.
        QVERIFY(logger.EntryLine(m_scripts + "/02_missing.sql") >
                logger.EntryLine(m_scripts + "/01_table.sql"));
    }

    void aStoppedBatchSaysSo()
    {
        BatchLogger logger(logsFolder());
        m_engine->AddObserver(&logger);
        // Stop while the first file runs: its outcome is recorded, nothing else runs.
        struct StopAtFirstFile : IBatchObserver
        {
            // An observer that asks the engine to stop as soon as the first file starts, so only
            // that file's outcome can reach the log.
            BatchEngine* engine = nullptr;
            void FileStarted(const BatchRow&) override { engine->RequestStop(StopReason::Operator); }
        } stop;
        stop.engine = m_engine.get();
        m_engine->AddObserver(&stop);
        // 04_dual runs and succeeds; the failing 02_missing is never reached, so no error dialog
        // answer is needed.
        load({"04_dual.sql", "03_count.sql", "02_missing.sql"});
        m_engine->RunBatch();
        QVERIFY(WaitIdle(*m_engine));
        const RunLogText log = RunLogText::Read(logger.LogPath());
        QCOMPARE(log.entries.size(), 1);
        QCOMPARE(log.entries[0].first(), "=== [1/3] " + m_scripts + "/04_dual.sql");
        // Worked from three files: one ran and succeeded, two were not run, and the summary names
        // the operator as the reason for the stop.
        QVERIFY2(log.summary.contains("成功: 1") && log.summary.contains("未执行: 2") &&
                     log.summary.contains("停止: 是（操作员选择了停止）"),
                 qPrintable(log.summary.join('\n')));
    }

    // A client that prints far more than a small cap; the entry should say how many bytes were
    // left out and the log file must stay small.
    void outputBeyondTheCapIsCounted()
    {
        // A client that prints far more than the cap; the log keeps the cap and counts the rest.
        const QString home = m_root.path() + "/loud";
        // A shell script in place of the client: it reads one line (the password) from standard
        // input, then prints 200000 bytes and exits with 0.
        WriteTestFile(home + "/bin/sqlplus",
                      "#!/bin/sh\nread -r pw\nhead -c 200000 /dev/zero | tr '\\\\0' x\nexit 0\n", true);
        // Points the client lookup at the noisy home for this test only; init restores the shared
        // home for the next test.
        seams().findOracleHome = [home] { return home; };
        RunLogOptions options;
        options.outputCapPerFile = 1000;
        BatchLogger logger(logsFolder(), options);
        m_engine->AddObserver(&logger);
        load({"03_count.sql"});
        m_engine->RunBatch();
        QVERIFY(WaitIdle(*m_engine));
        const RunLogText log = RunLogText::Read(logger.LogPath());
        QCOMPARE(log.entries.size(), 1);
        // With 200000 bytes printed and a cap of 1000, the note counts 200000 - 1000 = 199000
        // bytes as not written.
        QVERIFY2(
            log.entries[0].contains("（输出超过每个文件 1000 字节的上限，其后的 199000 字节没有写入日志）"),
            qPrintable(log.entries[0].join('\n').right(400)));
        // Well under the 200000 bytes printed, which shows the bulk of the output never reached
        // the file.
        QVERIFY(QFileInfo(logger.LogPath()).size() < 10000);
        QCOMPARE(m_grid->Row(0).status, 0);
    }

    // The operator's answer to the error dialog and the client's path are written into the log,
    // for a batch and for a single-file run.
    void answersAndTheClientAreLogged()
    {
        BatchLogger logger(logsFolder());
        m_engine->AddObserver(&logger);
        seams().showErrorDialog = [](const QString&, std::function<void(ErrorChoice)> done) {
            done(ErrorChoice::Ignore); // 忽略
        };
        load({"02_missing.sql", "04_dual.sql"});
        m_engine->RunBatch();
        QVERIFY(WaitIdle(*m_engine));
        const QString log = ReadText(logger.LogPath());
        const QStringList lines = log.split('\n');
        // The log names the client it ran, found under the home the seam returns.
        QVERIFY2(lines.contains("客户端: " + m_home + "/bin/sqlplus"), qPrintable(log));
        const QStringList failed = EntryLines(log, "=== [1/2] " + m_scripts + "/02_missing.sql");
        QVERIFY2(failed.contains("结果: 失败"), qPrintable(log));
        // The answer line must follow the error text in the failing entry and be followed at once
        // by the time of the answer.
        const qsizetype answer = failed.indexOf("操作员选择: 忽略");
        QVERIFY2(answer > failed.indexOf("错误信息:"), qPrintable(log));
        QVERIFY(failed.value(answer + 1).startsWith("选择时间: "));
        // The succeeding file was never asked about, so its entry has no answer line.
        QVERIFY(
            !EntryLines(log, "=== [2/2] " + m_scripts + "/04_dual.sql").join('\n').contains("操作员选择"));

        // The per-row link: 确定 is logged in that run's own log.
        seams().showErrorDialog = [](const QString&, std::function<void(ErrorChoice)> done) {
            done(ErrorChoice::Ok); // 确定
        };
        // Row 0 holds 02_missing, so the single-file run fails again and this time the dialog is
        // answered OK.
        m_grid->SetSelectedRow(0);
        m_engine->RunSelected();
        QVERIFY(WaitIdle(*m_engine));
        // LogPath after the second run gives a log whose only entry is numbered 1/1.
        const QStringList single =
            EntryLines(ReadText(logger.LogPath()), "=== [1/1] " + m_scripts + "/02_missing.sql");
        QVERIFY2(single.contains("操作员选择: 确定"), qPrintable(single.join('\n')));
    }

    // Two ways the logs folder can be open to change by others: a symbolic link, and a folder
    // writable by everybody.
    void aLogsFolderOthersCanChangeIsNotWritten_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to a folder") << "link";
        QTest::newRow("writable by everybody") << "0777";
    }
    void aLogsFolderOthersCanChangeIsNotWritten()
    {
        QFETCH(QString, kind);
        const QString elsewhere = AppFolder + "elsewhere";
        QVERIFY(QDir().mkpath(elsewhere));
        if (kind == "link") {
            // Logs becomes a link to the elsewhere folder; writing through it would put files in
            // elsewhere.
            QVERIFY(QFile::link(elsewhere, logsFolder()));
        } else {
            QVERIFY(QDir().mkpath(logsFolder()));
            // Set explicitly, because the mode mkpath gives depends on the process umask.
            QCOMPARE(::chmod(QFile::encodeName(logsFolder()).constData(), 0777), 0);
        }
        BatchLogger logger(logsFolder());
        logger.notify = [this](const QString& t) { m_notices << t; };
        m_engine->AddObserver(&logger);
        load({"04_dual.sql", "03_count.sql"});
        m_engine->RunBatch();
        QVERIFY(WaitIdle(*m_engine));
        // Said once, and the files ran as usual.
        QCOMPARE(m_notices.size(), 1);
        QVERIFY2(m_notices[0].contains(QStringLiteral("为安全起见")) && m_notices[0].endsWith(logsFolder()),
                 qPrintable(m_notices[0]));
        QCOMPARE(m_grid->Row(0).status, 0);
        QCOMPARE(m_grid->Row(1).status, 0);
        // An empty LogPath means no log was written.
        QVERIFY(logger.LogPath().isEmpty());
        // Both folders must stay empty: nothing was written through the link or into the open
        // folder; in the link case both paths reach the same folder.
        QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
        QCOMPARE(QDir(logsFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A failure to create the log is reported once and does not change how the files run.
    void aLogThatCannotBeWrittenNeverFailsARun()
    {
        // A file where the logs folder should be.
        WriteTestFile(logsFolder(), "not a folder");
        BatchLogger logger(logsFolder());
        logger.notify = [this](const QString& t) { m_notices << t; };
        m_engine->AddObserver(&logger);
        load({"04_dual.sql", "03_count.sql"});
        m_engine->RunBatch();
        QVERIFY(WaitIdle(*m_engine));
        QCOMPARE(m_notices.size(), 1);
        QVERIFY(m_notices[0].contains(logsFolder()));
        QCOMPARE(m_grid->Row(0).status, 0);
        QCOMPARE(m_grid->Row(1).status, 0);
        QVERIFY(logger.LogPath().isEmpty());
    }
};

// Runs the tests with a non-GUI application object and event loop; no widgets are needed.
QTEST_GUILESS_MAIN(TestBatchLog)
#include "tst_batch_log.moc"
