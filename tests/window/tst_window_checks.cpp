// The checks around a batch as the operator meets them in the window: the question before a batch
// about files that already ran on the account or that the client would misread, the ledger's
// marks in the grid, the invalid objects after a batch (through the stand-in client), and the
// history of runs.
#include "ProcessProbe.h"
#include "RunLogText.h"
#include "ScriptedClient.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "checks/BatchChecks.h"
#include "dialogs/UntBatchQuestion.h"
#include "exec/BatchEngine.h"
#include "exec/BatchLogger.h"
#include "history/LedgerLookup.h"
#include "history/RunLedger.h"
#include "login/LoginBatchHost.h"
#include "login/LoginState.h"
#include "platform/SystemCodec.h"
#include "scripts/LedgerHistoryModel.h"
#include "scripts/TButtonEdit.h"
#include "scripts/TScriptGrid.h"
#include "scripts/TScriptGridView.h"
#include "scripts/UntHistory.h"
#include "scripts/UntMain.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Through the system's converter: Qt has none for GBK where it is built without ICU.
QByteArray Gbk(const QString& text)
{
    return SystemCodec("GBK").encode(text);
}

// The script a run's wrapper starts, read as the client would.
QString ScriptOf(const ConsoleRun& run)
{
    // The wrapper's path is the second space-separated argument without its first character. For
    // example, "x @/tmp/w.sql" gives "/tmp/w.sql". With fewer than two arguments the path is
    // empty, the open fails and the result is empty.
    QFile wrapper(run.arguments.split(QLatin1Char(' '), Qt::SkipEmptyParts).value(1).mid(1));
    if (!wrapper.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : wrapper.readAll().split('\n')) {
        // mid(3, size - 5) drops "@ '" plus the closing quote and one more character, such as the
        // \r of a \r\n ending. For "@ '/s/a.sql'\r" that is 13 - 5 = 8 characters, "/s/a.sql".
        if (line.startsWith("@ '"))
            return QFile::decodeName(line.mid(3, line.size() - 5));
    }
    return {};
}

// A variable of the process's environment for one test, put back afterwards.
class ScopedEnv
{
public:
    // value: null unsets the variable.
    ScopedEnv(const char* name, const QString& value)
        : m_name(name), m_set(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        // Only a null QString unsets the variable. An empty but non-null string sets it to empty.
        if (value.isNull())
            qunsetenv(m_name);
        else
            qputenv(m_name, value.toUtf8());
    }
    // m_set records whether the variable existed, separately from its saved bytes. A variable that
    // was set but empty is restored as set, and one that was absent is unset again.
    ~ScopedEnv()
    {
        if (m_set)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    // A copy would restore the variable a second time, in its own destructor.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    bool m_set;
    QByteArray m_saved;
};

} // namespace

// m_root lives for the whole test case. init() wipes its app, scripts and home folders and builds
// fresh seams and a fresh main window for each test.
class TestWindowChecks : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    // Created before the window in init() and destroyed after it in cleanup(), so the window never
    // outlives the seams it calls into.
    std::unique_ptr<TestSeams> m_seams;
    std::unique_ptr<TfrmMain> m_w;
    // The scripts the fake client ran, in order.
    QStringList m_ran;

    QString scripts() const { return m_root.path() + "/scripts/"; }
    TScriptGrid& grid() { return m_w->Grid(); }
    // Returns the path of the file written, which tests compare against the paths the client ran.
    QString script(const QString& name, const QByteArray& content)
    {
        return WriteTestFile(scripts() + name, content);
    }
    // Appends rows after any already in the grid. The footer is recalculated once after all rows
    // are added.
    void addRows(const QStringList& paths)
    {
        for (const QString& p : paths)
            grid().Cell(colFileName, grid().AddRow()).SetAsString(p);
        grid().CalculateFooter();
    }
    // Calls the window's select-all handler, so every row is ticked before the next batch.
    void tickAll() { m_w->btnAllClick(); }
    // QVERIFY inside this helper returns only from the helper. The failure is still recorded, but
    // the calling test goes on.
    void execute()
    {
        m_w->btnExecuteClick();
        QVERIFY(WaitIdle(m_w->Engine()));
    }
    // Idle means the Execute button is visible again and the Stop button is hidden.
    bool idle() const { return !m_w->btnExecute->isHidden() && m_w->btnStop->isHidden(); }
    // A fake client that runs every script successfully, and finds no invalid objects.
    void succeedingClient()
    {
        // Records each script the wrapper starts, in order, and reports exit code 0.
        seams().startClient = ScriptedClient([this](const ConsoleRun& run, ConsoleResult& result) {
            m_ran << ScriptOf(run);
            result.exitCode = 0;
            return 0;
        });
    }
    // Waits until the grid's ledger marks are in.
    bool marksIn()
    {
        // The ledger marks come from an asynchronous lookup, so this polls until it stops running,
        // for at most kWaitMs.
        return QTest::qWaitFor([&] { return !m_w->Lookup().IsRunning(); }, kWaitMs);
    }
    QList<LedgerEntry> ledgerRuns()
    {
        // Opens the ledger afresh on each call, so it sees every run written so far. It counts
        // only the runs of scott@ORCL and is empty if the ledger cannot be opened.
        RunLedger ledger;
        QList<LedgerEntry> rows;
        if (ledger.Open(LedgerPath()))
            ledger.History(RunLedger::HistoryQuery("scott@ORCL"), rows);
        return rows;
    }
    // A private stand-in home with the service ORCL and the account scott/tiger.
    QString standinHome()
    {
        const QString home = m_root.path() + "/home";
        // The home is set up at most once per test: init() removes it, and later calls reuse it
        // once its sqlplus exists.
        if (QFile::exists(home + "/bin/sqlplus"))
            return home;
        CopyStandIn(home);
        // The exit codes of both admin calls are ignored, so a failed setup shows only later, as a
        // failing check.
        QProcess::execute(home + "/bin/standin-admin", {"create-service", "ORCL"});
        QProcess::execute(home + "/bin/standin-admin", {"create-user", "ORCL", "scott", "tiger"});
        return home;
    }
    // Runs sql as scott on the stand-in, outside the tool.
    QByteArray standinRun(const QByteArray& sql)
    {
        QProcess process;
        // The client reads the statements from stdin. Closing the write channel after "exit" ends
        // its input, and "no end" is returned if it does not finish within kWaitMs.
        process.start(standinHome() + "/bin/sqlplus", {"-S", "scott/tiger@ORCL"});
        process.write(sql + "\nexit\n");
        process.closeWriteChannel();
        return process.waitForFinished(kWaitMs) ? process.readAll() : QByteArray("no end");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Keeps the event loop running when windows such as the history or the question dialog are
        // closed.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        ResetLoginState();
        QDir(m_root.path() + "/app").removeRecursively();
        QDir(scripts()).removeRecursively();
        QDir(m_root.path() + "/home").removeRecursively();
        QDir().mkpath(m_root.path() + "/app");
        // AppFolder and AppData point into the temporary root, so the ledger and logs of one test
        // never reach another.
        AppFolder = m_root.path() + "/app/";
        AppData = DataFolder::Portable(AppFolder);
        m_seams = std::make_unique<TestSeams>();
        m_ran.clear();
        // Each test starts with the succeeding client. Tests that need another replace
        // seams().startClient after init().
        succeedingClient();
        m_w = std::make_unique<TfrmMain>();
        m_w->show();
        // The login globals are set after the window is shown, as the account scott on ORCL.
        CurrentUser = "scott";
        CurrentServer = "ORCL";
        CurrentPassword = "tiger";
    }
    void cleanup()
    {
        // The window is destroyed before its seams, the reverse of the order in init().
        m_w.reset();
        m_seams.reset();
        AppFolder.clear();
        AppData = DataFolder();
    }

    // a and b ran in the first batch and c is new. Skip runs c alone, RunAll runs all three, and
    // Cancel runs nothing and writes no note.
    void runningTwiceAsksBeforeTheSecondRun_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<QString>("note");
        QTest::newRow("跳过已执行: the new one alone")
            << int(BatchQuestionChoice::Skip) << QStringList{"c.sql"}
            << "执行前确认: 跳过已执行（未执行 2 个文件）";
        QTest::newRow("全部执行") << int(BatchQuestionChoice::RunAll)
                                  << QStringList{"a.sql", "b.sql", "c.sql"}
                                  << "执行前确认: 全部执行（已执行过或编码不符的文件 2 个）";
        QTest::newRow("取消: nothing") << int(BatchQuestionChoice::Cancel) << QStringList{} << "";
    }
    // The first batch of a and b fills the ledger with two runs. The second batch, with c added
    // and every row ticked, must ask once before running.
    void runningTwiceAsksBeforeTheSecondRun()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, ran);
        QFETCH(QString, note);
        const QString a = script("a.sql", "create table a (x number);\n");
        const QString b = script("b.sql", "create table b (x number);\n");
        addRows({a, b});
        execute();
        // The first run asks nothing.
        QCOMPARE(m_ran, (QStringList{a, b}));
        QVERIFY(m_seams->batchQuestions.isEmpty());
        QCOMPARE(ledgerRuns().size(), 2);

        const QString c = script("c.sql", "create table c (x number);\n");
        addRows({c});
        tickAll();
        m_ran.clear();
        // Saved so the Cancel case can prove that no new log was started.
        const QString logBefore = m_w->Logger().LogPath();
        m_seams->batchQuestionAnswer = BatchQuestionChoice(answer);
        execute();

        // One question, naming the two that ran, not the new one.
        QCOMPARE(m_seams->batchQuestions.size(), 1);
        const BatchQuestion& question = m_seams->batchQuestions[0];
        QCOMPARE(question.lines.size(), 2);
        // Each line starts with the ran marker and two spaces, and ends with two spaces and the
        // full path.
        QVERIFY2(question.lines[0].startsWith("已执行  ") && question.lines[0].endsWith("  " + a),
                 qPrintable(question.lines[0]));
        QVERIFY2(question.lines[1].startsWith("已执行  ") && question.lines[1].endsWith("  " + b),
                 qPrintable(question.lines[1]));
        QCOMPARE(question.skipCaption, QStringLiteral("跳过已执行(&S)"));

        QStringList names;
        for (const QString& path : m_ran)
            names << QFileInfo(path).fileName();
        QCOMPARE(names, ran);
        QVERIFY(idle());
        if (answer == int(BatchQuestionChoice::Cancel)) {
            // Nothing ran: no log, the rows as they were.
            QCOMPARE(m_w->Logger().LogPath(), logBefore);
            // After Cancel, all three rows keep their ticks.
            for (int row = 0; row < 3; ++row)
                QVERIFY(grid().Cell(colOperate, row).AsBoolean());
            QCOMPARE(ledgerRuns().size(), 2);
            return;
        }
        // Skipped rows are unticked and keep their last outcome.
        QCOMPARE(grid().Cell(colOperate, 0).AsBoolean(), false);
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 0);
        const RunLogText log = RunLogText::Read(m_w->Logger().LogPath());
        QVERIFY2(log.head.contains(note), qPrintable(log.head.join('\n')));
        // The ledger gains one run per file run: 2 + 1 after Skip, 2 + 3 after RunAll.
        QCOMPARE(ledgerRuns().size(), 2 + ran.size());
    }

    void theRealQuestionAnswersCancelOnEscAndEnter_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Esc") << int(Qt::Key_Escape);
        QTest::newRow("Enter: 取消 is the default") << int(Qt::Key_Return);
    }
    void theRealQuestionAnswersCancelOnEscAndEnter()
    {
        QFETCH(int, key);
        // Uses the real question dialog in place of the scripted answer.
        seams().askBeforeBatch = [this](const BatchQuestion& q,
                                        std::function<void(BatchQuestionChoice)> answer) {
            AskBeforeBatch(q, m_w.get(), std::move(answer));
        };
        const QString a = script("a.sql", "select 1 from dual;\n");
        addRows({a});
        execute();
        tickAll();
        m_ran.clear();
        // The click is made without execute(), because execute() would wait for idle while the
        // dialog is still unanswered.
        m_w->btnExecuteClick();
        TfrmBatchQuestion* dialog = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] { return (dialog = m_w->findChild<TfrmBatchQuestion*>()) && dialog->isVisible(); }, kWaitMs));
        // The dialog is window-modal and lists the one file that ran before.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->btnRunAll->text(), QStringLiteral("全部执行(&A)"));
        QCOMPARE(dialog->btnSkip->text(), QStringLiteral("跳过已执行(&S)"));
        QCOMPARE(dialog->btnCancel->text(), QStringLiteral("取消"));
        // Cancel is the default button, so Enter answers Cancel just as Esc does.
        QVERIFY(dialog->btnCancel->isDefault());
        QCOMPARE(dialog->lstFiles->count(), 1);
        // The batch waits for the answer: Stop shows, nothing runs.
        QVERIFY(m_w->Engine().Busy());
        QTest::keyClick(dialog, Qt::Key(key));
        QVERIFY(WaitIdle(m_w->Engine()));
        QVERIFY(m_ran.isEmpty());
        QVERIFY(idle());
        QVERIFY(grid().Cell(colOperate, 0).AsBoolean());
    }

    // The line's %1 is replaced with the file path. An empty line means no question is expected.
    // Without NLS_LANG the client's character set is expected as US7ASCII. Only a GBK file under a
    // non-GBK character set is asked about.
    void encodingMismatchesAreAsked_data()
    {
        QTest::addColumn<QString>("nlsLang");
        QTest::addColumn<bool>("gbk");
        QTest::addColumn<QString>("line"); // %1: the file; empty: no question
        QTest::newRow("GBK under AL32UTF8")
            << "AMERICAN_AMERICA.AL32UTF8" << true << "编码不符  %1：GBK，客户端字符集为 AL32UTF8";
        QTest::newRow("GBK without NLS_LANG")
            << QString() << true << "编码不符  %1：GBK，客户端字符集为 US7ASCII";
        QTest::newRow("GBK under ZHS16GBK") << "SIMPLIFIED CHINESE_CHINA.ZHS16GBK" << true << "";
        QTest::newRow("ASCII under AL32UTF8") << "AMERICAN_AMERICA.AL32UTF8" << false << "";
        QTest::newRow("ASCII without NLS_LANG") << QString() << false << "";
        QTest::newRow("ASCII under ZHS16GBK") << "SIMPLIFIED CHINESE_CHINA.ZHS16GBK" << false << "";
    }
    void encodingMismatchesAreAsked()
    {
        QFETCH(QString, nlsLang);
        QFETCH(bool, gbk);
        QFETCH(QString, line);
        // A null nlsLang unsets NLS_LANG for this test and restores it afterwards.
        const ScopedEnv environment("NLS_LANG", nlsLang);
        // The file name itself is not ASCII, so paths in the question and the log must survive it.
        const QString file = script("部门人数统计.sql", gbk ? Gbk("select '部门' from dual;\n")
                                                            : QByteArray("select 'dept' from dual;\n"));
        addRows({file});
        m_seams->batchQuestionAnswer = BatchQuestionChoice::RunAll;
        // RunAll is preset, so when a question is asked the file still runs.
        execute();
        if (line.isEmpty()) {
            QVERIFY(m_seams->batchQuestions.isEmpty());
        } else {
            QCOMPARE(m_seams->batchQuestions.size(), 1);
            QCOMPARE(m_seams->batchQuestions[0].lines, QStringList{line.arg(file)});
            QCOMPARE(m_seams->batchQuestions[0].skipCaption, QStringLiteral("跳过编码不符的(&S)"));
        }
        QCOMPARE(m_ran, QStringList{file});
        // The log names the client's character set and the file's encoding.
        const RunLogText log = RunLogText::Read(m_w->Logger().LogPath());
        // The expected name comes from ClientCharset::FromNlsLang, the same conversion the window
        // reports in the log.
        const QString charset = ClientCharset::FromNlsLang(nlsLang).DisplayName();
        QVERIFY2(log.head.contains("客户端字符集: " + charset), qPrintable(log.head.join('\n')));
        // The log's per-file encoding adds the mismatch note only when a question was expected,
        // and gives the pure-ASCII wording for non-GBK files.
        const QString encoding = gbk ? (line.isEmpty() ? "GBK" : "GBK（与客户端字符集不符）") : "纯ASCII";
        QVERIFY2(log.Entry(1, 1, file).contains("脚本编码: " + encoding),
                 qPrintable(log.Entry(1, 1, file).join('\n')));
    }

    void theGridShowsWhatTheLedgerSays()
    {
        const QString dir = scripts() + "release/";
        // The files are numbered so that loading the folder gives the rows in the order a, b, c.
        const QString a = WriteTestFile(dir + "01_a.sql", "create table a (x number);\n");
        const QString b = WriteTestFile(dir + "02_b.sql", "create table b (x number);\n");
        const QString c = WriteTestFile(dir + "03_c.sql", "select * from missing;\n");
        m_w->edtFileName->setText(dir);
        m_w->btnLoadClick();
        QCOMPARE(grid().RowCount(), 3);
        // c fails with ORA-00942 and -1, and every other script succeeds.
        seams().startClient = ScriptedClient([this, c](const ConsoleRun& run, ConsoleResult& result) {
            m_ran << ScriptOf(run);
            if (ScriptOf(run) == c) {
                result.message = "ORA-00942";
                return -1;
            }
            result.exitCode = 0;
            return 0;
        });
        // The error dialog answers Ignore, so the batch goes on past c.
        seams().showErrorDialog = [](const QString&, std::function<void(ErrorChoice)> done) {
            done(ErrorChoice::Ignore);
        };
        execute();
        QVERIFY(marksIn());
        // Row 0 ran cleanly and shows as applied. Row 2 shows as failed the last time.
        QCOMPARE(grid().LedgerKind(0), LedgerStateKind::Applied);
        QCOMPARE(grid().LedgerKind(2), LedgerStateKind::FailedLastTime);
        // The status tip has two lines: the grid's own result, then the ledger's line with the
        // account.
        const QStringList tip = grid().StatusText(0).split('\n');
        QCOMPARE(tip.size(), 2);
        QVERIFY2(tip[0].startsWith("执行成功"), qPrintable(tip[0]));
        QVERIFY2(tip[1].startsWith("已于 ") && tip[1].endsWith(" 在 scott@ORCL 执行成功"),
                 qPrintable(tip[1]));
        QVERIFY2(grid().StatusText(2).split('\n').value(1).startsWith("上次于 "),
                 qPrintable(grid().StatusText(2)));

        // Editing a script shows it as changed, after the next load.
        WriteTestFile(b, "create table b (x number, y number);\n");
        // Reloading recomputes the marks. b's content now differs from its last successful run, so
        // row 1 becomes Changed and row 0 stays Applied.
        m_w->btnLoadClick();
        QVERIFY(marksIn());
        QCOMPARE(grid().LedgerKind(0), LedgerStateKind::Applied);
        QCOMPARE(grid().LedgerKind(1), LedgerStateKind::Changed);
        QCOMPARE(grid().StatusText(1), QStringLiteral("内容已修改：上次成功执行的是另一版本"));
        QCOMPARE(grid().index(1, colImage).data(TScriptGrid::LedgerRole).toInt(),
                 int(LedgerStateKind::Changed));

        // Another account: nothing ran there. Back again: the marks come back.
        m_w->btnCancelClick();
        QCOMPARE(grid().LedgerKind(0), LedgerStateKind::New);
        QCOMPARE(grid().StatusText(1), QString());
        // The login dialog logs back in as scott on ORCL, and the marks are looked up again.
        seams().runLoginDialog = [](std::function<void(bool)> done) {
            CurrentUser = "scott";
            CurrentServer = "ORCL";
            CurrentPassword = "tiger";
            done(true);
        };
        m_w->btnLoginClick();
        QVERIFY(marksIn());
        QCOMPARE(grid().LedgerKind(1), LedgerStateKind::Changed);

        // The batch asks about the changed one too; the skip leaves the changed one ticked.
        tickAll();
        // The question lists a as applied and b as changed. Skip still runs b, along with c, which
        // failed last time and is not asked about.
        m_seams->batchQuestionAnswer = BatchQuestionChoice::Skip;
        m_ran.clear();
        execute();
        QCOMPARE(m_seams->batchQuestions.size(), 1);
        QCOMPARE(m_seams->batchQuestions[0].lines.size(), 2);
        QVERIFY(m_seams->batchQuestions[0].lines[1].startsWith("内容已修改  "));
        QCOMPARE(m_ran, (QStringList{b, c}));
    }

    void aPackageBodyWithAnErrorIsReportedAfterTheBatch()
    {
        const QString home = standinHome();
        // Runs the real client from the prepared home instead of the fake one.
        seams().findOracleHome = [home] { return home; };
        seams().startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
        // Invalid before the batch: never blamed on it.
        standinRun("create or replace procedure p_old as\nbegin\n  null\nend;\n/\n");
        const QString spec =
            script("01_pkg.pks", "create or replace package pkg_report as\n  procedure run;\n"
                                 "end pkg_report;\n/\n");
        const QString body = script("02_pkg.pkb", "create or replace package body pkg_report as\n"
                                                  "  procedure run is\n  begin\n    null\n  end run;\n"
                                                  "end pkg_report;\n/\n");
        addRows({spec, body});
        execute();

        // The body failed (compiled with errors): the error dialog, then one message.
        QCOMPARE(m_seams->errorDialogs.size(), 1);
        QCOMPARE(m_seams->messages.size(), 1);
        const QStringList message = m_seams->messages[0].split("\r\n");
        QCOMPARE(message.value(0), QStringLiteral("本次执行后有 1 个对象变为失效："));
        QVERIFY2(message.value(1).startsWith("PACKAGE BODY PKG_REPORT 第 5 行第 3 列：PLS-00103: "),
                 qPrintable(message.value(1)));
        QCOMPARE(message.value(3),
                 QStringLiteral("另有 1 个对象在执行前就已失效，不是本次执行造成的：PROCEDURE P_OLD"));

        const RunLogText log = RunLogText::Read(m_w->Logger().LogPath());
        // The log's check section repeats the split: one new invalid object and one that was
        // invalid before.
        const QStringList section = log.Section(BatchChecks::LogSectionTitle());
        QCOMPARE(section.value(0), QStringLiteral("失效对象检查: 新失效 1 个，执行前已失效 1 个"));
        QVERIFY2(section.value(1).startsWith("新失效对象: PACKAGE BODY PKG_REPORT 第 5 行第 3 列："),
                 qPrintable(section.join('\n')));
        QCOMPARE(section.value(2), QStringLiteral("执行前已失效（与本次执行无关）: PROCEDURE P_OLD"));

        RunLedger ledger;
        QVERIFY(ledger.Open(LedgerPath()));
        QList<LedgerCheck> checks;
        // One check was stored for the account. It lists two objects, the new one first and marked
        // isNew, then P_OLD.
        QVERIFY(ledger.Checks("scott@ORCL", 10, checks));
        QCOMPARE(checks.size(), 1);
        QCOMPARE(checks[0].result, LedgerCheckResult::Found);
        QCOMPARE(checks[0].objects.size(), 2);
        QCOMPARE(checks[0].objects[0].name, QStringLiteral("PKG_REPORT"));
        QVERIFY(checks[0].objects[0].isNew);
        QCOMPARE(checks[0].objects[1].name, QStringLiteral("P_OLD"));
        QVERIFY(!checks[0].objects[1].isNew);
    }

    void anObjectInvalidBeforeIsNotBlamed()
    {
        const QString home = standinHome();
        seams().findOracleHome = [home] { return home; };
        seams().startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
        standinRun("create or replace procedure p_old as\nbegin\n  null\nend;\n/\n");
        addRows({script("01_t.sql", "create table t (x number);\n")});
        execute();
        // The table script succeeds, so no error dialog appears.
        QVERIFY(m_seams->errorDialogs.isEmpty());
        // Nothing new: no message at all.
        QCOMPARE(m_seams->messages, QStringList());
        // The section still reports the count of zero new objects and names P_OLD as invalid
        // before the batch.
        const QStringList section =
            RunLogText::Read(m_w->Logger().LogPath()).Section(BatchChecks::LogSectionTitle());
        QCOMPARE(section.mid(0, 2), (QStringList{"失效对象检查: 新失效 0 个，执行前已失效 1 个",
                                                 "执行前已失效（与本次执行无关）: PROCEDURE P_OLD"}));
    }

    void theHistoryListsRunsFiltersAndOpensALog()
    {
        const QString a = script("alpha.sql", "select 1 from dual;\n");
        const QString b = script("beta.sql", "select 2 from dual;\n");
        addRows({a, b});
        // Two batches of two files, the second run with RunAll, give four ledger runs.
        execute();
        tickAll();
        m_seams->batchQuestionAnswer = BatchQuestionChoice::RunAll;
        execute();
        QCOMPARE(ledgerRuns().size(), 4);

        m_w->btnHistory->trigger();
        TfrmHistory* history = m_w->History();
        QVERIFY(history);
        QVERIFY(history->isVisible());
        QCOMPARE(history->windowTitle(), QStringLiteral("执行历史 - scott@ORCL"));
        LedgerHistoryModel& model = history->Model();
        // The model loads asynchronously, so the test waits until loading ends with all four rows.
        QVERIFY(QTest::qWaitFor([&] { return !model.Loading() && model.rowCount() == 4; }, kWaitMs));
        const auto cell = [&model](int row, int column) {
            return model.index(row, column).data().toString();
        };
        QStringList headers;
        for (int c = 0; c < model.columnCount(); ++c)
            headers << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers, (QStringList{"时间", "文件", "结果", "耗时"}));
        // Newest first: the second batch's beta.
        QCOMPARE(cell(0, LedgerHistoryModel::colFile), b);
        QCOMPARE(cell(0, LedgerHistoryModel::colResult), QStringLiteral("成功"));
        QVERIFY(cell(0, LedgerHistoryModel::colDuration).endsWith("秒"));

        // The filter is applied asynchronously as well. "alpha" keeps a's two runs.
        history->edtFilter->setText("alpha");
        QVERIFY(QTest::qWaitFor([&] { return model.Filter() == "alpha" && !model.Loading(); }, kWaitMs));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(cell(0, LedgerHistoryModel::colFile), a);
        QCOMPARE(cell(1, LedgerHistoryModel::colFile), a);

        // A double click opens the run's log.
        history->grdHistoryDblClick(0);
        QCOMPARE(m_seams->opened, QStringList{m_w->Logger().LogPath()});
        history->close();
    }

    // A question's size is its line count, and 0 means none was asked. objectChecks is how often
    // the invalid-object callback ran over both batches. notes are the log's lines about the
    // checks turned off. "all" turns off all three checks, and an unknown name is listed as
    // ignored.
    void checksTurnedOffAreLeftOut_data()
    {
        QTest::addColumn<QString>("skip");
        // Lines of the question before the first batch and before the second; 0: not asked.
        QTest::addColumn<int>("firstQuestion");
        QTest::addColumn<int>("secondQuestion");
        QTest::addColumn<int>("objectChecks");
        QTest::addColumn<QStringList>("notes");
        QTest::newRow("none") << QString() << 1 << 3 << 4 << QStringList();
        QTest::newRow("ledger") << "ledger" << 1 << 1 << 4
                                << QStringList{"已关闭的检查: 执行历史（TOLMARSH_SKIP_CHECKS）"};
        QTest::newRow("encoding") << "encoding" << 0 << 2 << 4
                                  << QStringList{"已关闭的检查: 脚本编码（TOLMARSH_SKIP_CHECKS）"};
        QTest::newRow("invalid-objects") << "invalid-objects" << 1 << 3 << 0
                                         << QStringList{"已关闭的检查: 失效对象（TOLMARSH_SKIP_CHECKS）"};
        QTest::newRow("all, and a misspelt name")
            << "all, ledgr" << 0 << 0 << 0
            << QStringList{"已关闭的检查: 执行历史、脚本编码、失效对象（TOLMARSH_SKIP_CHECKS）",
                           "未知的检查名称（已忽略）: ledgr（TOLMARSH_SKIP_CHECKS 只认 ledger、encoding、"
                           "invalid-objects、all）"};
    }
    void checksTurnedOffAreLeftOut()
    {
        QFETCH(QString, skip);
        QFETCH(int, firstQuestion);
        QFETCH(int, secondQuestion);
        QFETCH(int, objectChecks);
        QFETCH(QStringList, notes);
        // With AL32UTF8 the GBK script always mismatches, so the encoding check has something to
        // ask about.
        const ScopedEnv nlsLang("NLS_LANG", "AMERICAN_AMERICA.AL32UTF8");
        const ScopedEnv switches("TOLMARSH_SKIP_CHECKS", skip);
        int checks = 0;
        seams().startClient = ScriptedClient(
            [this](const ConsoleRun& run, ConsoleResult& result) {
                m_ran << ScriptOf(run);
                result.exitCode = 0;
                return 0;
            },
            [&checks](const ConsoleRun& run, ConsoleResult& result) {
                ++checks;
                return NoInvalidObjects(run, result);
            });
        // A GBK script the client would misread, and a plain one.
        const QString gbk = script("报表.sql", Gbk("select '部门' from dual;\n"));
        const QString plain = script("plain.sql", "select 1 from dual;\n");
        addRows({gbk, plain});
        m_seams->batchQuestionAnswer = BatchQuestionChoice::RunAll;
        // Takes the first question from the list, so each batch's question is counted once and
        // then removed.
        const auto linesAsked = [this]() {
            return m_seams->batchQuestions.isEmpty() ? 0
                                                     : int(m_seams->batchQuestions.takeFirst().lines.size());
        };
        execute();
        QCOMPARE(linesAsked(), firstQuestion);
        tickAll();
        execute();
        QCOMPARE(linesAsked(), secondQuestion);
        QVERIFY(m_seams->batchQuestions.isEmpty());

        // Whatever is off, everything ran and the ledger kept every run.
        QCOMPARE(m_ran, (QStringList{gbk, plain, gbk, plain}));
        QCOMPARE(ledgerRuns().size(), 4);
        QCOMPARE(checks, objectChecks);
        // The log says what was off.
        const RunLogText log = RunLogText::Read(m_w->Logger().LogPath());
        QStringList offLines;
        // Only the log head's lines about checks turned off or names not known are compared, in
        // order.
        for (const QString& line : log.head) {
            if (line.startsWith("已关闭的检查: ") || line.startsWith("未知的检查名称"))
                offLines << line;
        }
        QCOMPARE(offLines, notes);
    }

    void aStoppedFileIsKeptAsStopped()
    {
        // A client that runs until it is ended; the check of invalid objects finds none.
        const QString home = m_root.path() + "/fake";
        // With -L the script answers the invalid-object check with its marker. Otherwise it
        // creates the running file and sleeps, so the first script never ends by itself.
        WriteTestFile(home + "/bin/sqlplus",
                      "#!/bin/sh\n"
                      "if [ \"$1\" = -L ]; then cat >/dev/null; echo TOLMARSH_CHECK_DONE; exit 0; fi\n"
                      "touch '" +
                          QFile::encodeName(home) +
                          "/running'\n"
                          "exec sleep 1000\n",
                      true);
        seams().findOracleHome = [home] { return home; };
        seams().startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
        const QString a = script("slow.sql", "select 1 from dual;\n");
        addRows({a, script("next.sql", "select 2 from dual;\n")});
        m_w->btnExecuteClick();
        // Waits for the running file instead of a fixed delay, so the stop comes only after
        // slow.sql has started.
        QVERIFY(QTest::qWaitFor([&] { return QFile::exists(home + "/running"); }, kWaitMs));
        m_w->Engine().RequestStop(StopReason::WindowClosing);
        QVERIFY(WaitIdle(m_w->Engine()));
        // Only slow.sql is in the ledger, kept as Stopped. next.sql never started.
        const QList<LedgerEntry> runs = ledgerRuns();
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].path, a);
        QCOMPARE(runs[0].result, LedgerResult::Stopped);
        // The run names the current log file by file name only, and keeps the digest of the script
        // as it was on disk.
        QCOMPARE(runs[0].logFile, QFileInfo(m_w->Logger().LogPath()).fileName());
        QCOMPARE(runs[0].digest.text, ScriptDigest::OfFile(a).text);
    }
};

QTEST_MAIN(TestWindowChecks)
#include "tst_window_checks.moc"
