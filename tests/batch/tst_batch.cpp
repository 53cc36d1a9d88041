#include "TestSeams.h"
#include "login/LoginState.h"
#include "scripts/TScriptGrid.h"
#include "scripts/UntMain.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

namespace {

// Stands in for the client: reads the wrapper the tool wrote to learn which script runs, records
// it, and answers with the outcome the test scripted for that script.
struct FakeClient
{
    QStringList runs;
    QHash<QString, QString> failures;
    std::function<void(const QString& script)> during;
    QStringList buttonsDuringRun;
    TfrmMain* window = nullptr;

    int operator()(const QString&, const QString& arguments, const QByteArray&, QString& message)
    {
        const QStringList parts = arguments.split(' ', Qt::SkipEmptyParts);
        QFile wrapper(parts.value(1).mid(1));
        if (!wrapper.open(QIODevice::ReadOnly)) {
            message = "no wrapper";
            return -1;
        }
        QString script;
        for (const QByteArray& line : wrapper.readAll().split('\n')) {
            if (line.startsWith("@ '"))
                script = QString::fromLocal8Bit(line.mid(3, line.size() - 5));
        }
        runs << script;
        if (window)
            buttonsDuringRun
                << QString("%1/%2").arg(!window->btnExecute->isHidden()).arg(!window->btnStop->isHidden());
        if (during)
            during(script);
        if (failures.contains(script)) {
            message = failures.value(script);
            return -1;
        }
        return 0;
    }
};

} // namespace

class TestBatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;
    TestSeams* m_seams = nullptr;
    TfrmMain* m_w = nullptr;
    FakeClient m_client;
    int m_logins = 0;
    int m_loginAnswer = 0;
    QList<int> m_dialogAnswers; // 0 OK, 1 Ignore, -1 close box

    TScriptGrid& grid() { return m_w->Grid(); }

    void addRows(const QStringList& paths)
    {
        for (const QString& p : paths)
            grid().Cell(colFileName, grid().AddRow()).SetAsString(p);
        grid().CalculateFooter();
    }
    QString path(const char* name) const { return "/scripts/" + QString::fromLatin1(name); }
    QList<int> statuses()
    {
        QList<int> out;
        for (int r = 0; r < grid().RowCount(); ++r)
            out << grid().Cell(colImage, r).AsInteger();
        return out;
    }
    QList<bool> ticks()
    {
        QList<bool> out;
        for (int r = 0; r < grid().RowCount(); ++r)
            out << grid().Cell(colOperate, r).AsBoolean();
        return out;
    }
    void logIn()
    {
        CurrentUser = "scott";
        CurrentServer = "ORCL";
        CurrentPassword = "tiger";
    }
    bool idle() const { return !m_w->btnExecute->isHidden() && m_w->btnStop->isHidden(); }

private slots:
    void init()
    {
        ResetLoginState();
        AppFolder = m_app.path() + "/";
        QDir(m_app.path()).removeRecursively();
        QDir().mkpath(m_app.path());
        m_seams = new TestSeams;
        m_w = new TfrmMain;
        m_client = FakeClient{};
        m_client.window = m_w;
        m_logins = 0;
        m_loginAnswer = 0;
        m_dialogAnswers.clear();
        seams().runConsoleProcess = [this](ConsoleRun& run_) {
            const QString& e = run_.exePath;
            const QString& a = run_.arguments;
            const QByteArray& i = run_.input;
            QString& m = run_.message;
            return m_client(e, a, i, m);
        };
        seams().runLoginDialog = [this] {
            ++m_logins;
            if (m_loginAnswer == 0 && CurrentUser.isEmpty()) {
                CurrentUser = "scott";
                CurrentPassword = "tiger";
                if (CurrentServer.isEmpty())
                    CurrentServer = "ORCL";
            }
            return m_loginAnswer;
        };
        seams().showErrorDialog = [this](const QString& text) {
            m_seams->errorDialogs << text;
            const int answer = m_dialogAnswers.isEmpty() ? 0 : m_dialogAnswers.takeFirst();
            if (answer == 1)
                IgnoreFailures = true;
            return answer < 0 ? -1 : 0;
        };
    }
    void cleanup()
    {
        delete m_w;
        delete m_seams;
        AppFolder.clear();
    }

    void refusesWithoutRunnableRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rows") << 0 << "" << QStringLiteral("没有文件可以执行！");
        QTest::newRow("all hidden") << 2 << "hide" << QStringLiteral("您没有勾选任何文件！");
        QTest::newRow("none ticked") << 2 << "untick" << QStringLiteral("您没有勾选任何文件！");
        QTest::newRow("only hidden ticked") << 2 << "hide-ticked" << QStringLiteral("您没有勾选任何文件！");
    }
    void refusesWithoutRunnableRows()
    {
        QFETCH(int, rows);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        logIn();
        for (int i = 0; i < rows; ++i)
            addRows({path("x.sql") + QString::number(i)});
        if (setup == "hide") {
            grid().SetRowVisible(0, false);
            grid().SetRowVisible(1, false);
        } else if (setup == "untick") {
            grid().Cell(colOperate, 0).SetAsBoolean(false);
            grid().Cell(colOperate, 1).SetAsBoolean(false);
        } else if (setup == "hide-ticked") {
            grid().SetRowVisible(0, false);
            grid().Cell(colOperate, 1).SetAsBoolean(false);
        }
        m_w->btnExecuteClick();
        QCOMPARE(m_seams->messages, QStringList({message}));
        QVERIFY(m_client.runs.isEmpty());
        QVERIFY(idle());
    }

    void allSucceedTopToBottom()
    {
        logIn();
        addRows({path("a.sql"), path("b.sql"), path("c.sql"), path("d.sql")});
        grid().Cell(colOperate, 2).SetAsBoolean(false);
        grid().Cell(colImage, 0).SetAsInteger(1); // failed in an earlier batch
        grid().Cell(colErrInfo, 0).SetAsString("old error");
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({path("a.sql"), path("b.sql"), path("d.sql")}));
        QCOMPARE(statuses(), QList<int>({0, 0, -1, 0}));
        QCOMPARE(ticks(), QList<bool>({false, false, false, false}));
        QCOMPARE(grid().Cell(colErrInfo, 0).AsString(), QString());
        QCOMPARE(grid().SelectedRow(), 3);
        QCOMPARE(m_client.buttonsDuringRun, QStringList({"0/1", "0/1", "0/1"}));
        QVERIFY(idle());
        QCOMPARE(m_logins, 0);
        QVERIFY(m_seams->errorDialogs.isEmpty());
        // Every wrapper is gone, the Temp folder stays.
        QVERIFY(QDir(AppFolder + "Temp").exists());
        QVERIFY(QDir(AppFolder + "Temp").entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void failureOutcomes_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("runs");
        QTest::addColumn<bool>("failedRowTicked");
        QTest::newRow("ignore goes on") << 1 << QStringList({"a", "b", "c"}) << false;
        QTest::newRow("OK ends the batch") << 0 << QStringList({"a", "b"}) << true;
        QTest::newRow("close box ends it too") << -1 << QStringList({"a", "b"}) << true;
    }
    void failureOutcomes()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, runs);
        QFETCH(bool, failedRowTicked);
        logIn();
        addRows({"a", "b", "c"});
        m_client.failures.insert("b", "ORA-00942: table or view does not exist");
        m_dialogAnswers << answer;
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, runs);
        QCOMPARE(m_seams->errorDialogs, QStringList({"ORA-00942: table or view does not exist"}));
        QCOMPARE(grid().Cell(colImage, 1).AsInteger(), 1);
        QCOMPARE(grid().Cell(colErrInfo, 1).AsString(), QString("ORA-00942: table or view does not exist"));
        QCOMPARE(grid().Cell(colOperate, 1).AsBoolean(), failedRowTicked);
        QCOMPARE(grid().Cell(colImage, 2).AsInteger(), answer == 1 ? 0 : -1);
        QCOMPARE(grid().SelectedRow(), answer == 1 ? 2 : 1);
        QVERIFY(idle());
    }

    void closeBoxLeavesTheTickAsItWas()
    {
        logIn();
        addRows({"a"});
        m_client.failures.insert("a", "SP2-0310");
        // The tick is cleared while the file runs: the close box must not put it back.
        m_client.during = [this](const QString&) { grid().Cell(colOperate, 0).SetAsBoolean(false); };
        m_dialogAnswers << -1;
        m_w->btnExecuteClick();
        QVERIFY(!grid().Cell(colOperate, 0).AsBoolean());
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 1);
    }

    void stopThenExecuteAgain()
    {
        logIn();
        addRows({"a", "b", "c"});
        m_client.failures.insert("b", "ORA-01400");
        m_client.during = [this](const QString& script) {
            if (script == "b")
                m_w->btnStopClick();
        };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a", "b"}));
        QCOMPARE(m_seams->errorDialogs.size(), 1); // the running file's failure is still shown
        QCOMPARE(StoppedServer, QString("ORCL"));
        QVERIFY(CurrentServer.isEmpty());
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  scott@ORCL"));
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("scott@ORCL"));
        QVERIFY(idle());

        // The next Execute restores the service and runs what is still ticked, b included.
        m_client.runs.clear();
        m_client.during = nullptr;
        m_client.failures.clear();
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"b", "c"}));
        QCOMPARE(CurrentServer, QString("ORCL"));
        QCOMPARE(m_logins, 0);
    }

    void stopTwiceEmptiesTheStoppedService()
    {
        logIn();
        addRows({"a", "b"});
        m_client.during = [this](const QString&) {
            m_w->btnStopClick();
            m_w->btnStopClick();
        };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QVERIFY(StoppedServer.isEmpty());
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  scott@"));
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("scott@"));
        // Nothing to restore: the next Execute asks for a login.
        m_loginAnswer = -1;
        m_w->btnExecuteClick();
        QCOMPARE(m_logins, 1);
        QVERIFY(idle());
    }

    void stopLogoutExecuteRestoresTheServiceBeforeTheLogin()
    {
        logIn();
        addRows({"a", "b"});
        m_client.during = [this](const QString&) {
            m_w->btnStopClick();
            m_w->btnCancelClick(); // log out from the account menu
        };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QString serverAtLogin;
        seams().runLoginDialog = [&] {
            serverAtLogin = CurrentServer;
            return -1;
        };
        m_w->btnExecuteClick();
        QCOMPARE(serverAtLogin, QString("ORCL"));
        QVERIFY(idle());
        QCOMPARE(m_client.runs, QStringList({"a"}));
    }

    void loginBeforeTheBatch()
    {
        addRows({"a"});
        m_loginAnswer = -1;
        m_w->btnExecuteClick();
        QCOMPARE(m_logins, 1);
        QVERIFY(m_client.runs.isEmpty());
        QVERIFY(idle());
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  无登录"));

        m_loginAnswer = 0;
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  scott@ORCL"));
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("scott@ORCL"));
    }

    void changesDuringTheRunTakeEffect()
    {
        logIn();
        addRows({"a", "b", "c", "d"});
        m_client.during = [this](const QString& script) {
            if (script != "a")
                return;
            grid().Cell(colOperate, 1).SetAsBoolean(false); // untick b
            grid().SetRowVisible(2, false);                 // remove c
        };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a", "d"}));
    }

    void closingTheWindowEndsTheBatch()
    {
        logIn();
        addRows({"a", "b", "c"});
        m_client.during = [this](const QString&) { m_w->close(); };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a"})); // nothing more runs with no window on screen
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 0);
    }

    void loginCancelledLeavesWithoutAWalk()
    {
        addRows({"a"});
        m_loginAnswer = -1;
        bool handled = false;
        // An event that is still waiting: only the way out of the walk processes pending events.
        QMetaObject::invokeMethod(
            m_w, [&] { handled = true; }, Qt::QueuedConnection);
        m_w->btnExecuteClick();
        QVERIFY(!handled);
        QVERIFY(idle());
        QCoreApplication::processEvents();
        QVERIFY(handled);
    }

    void logoutDuringTheRunEndsTheBatch()
    {
        logIn();
        addRows({"a", "b"});
        m_client.during = [this](const QString&) { m_w->btnCancelClick(); };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 0); // the running file's outcome is recorded
        QVERIFY(StoppedServer.isEmpty());
    }

    void outcomeLandsInTheFirstRowWithThePath()
    {
        logIn();
        addRows({"dup", "x", "dup"});
        grid().SetRowVisible(0, false); // a hidden row above still receives the outcome
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"x", "dup"}));
        QCOMPARE(statuses(), QList<int>({0, 0, -1}));
        QCOMPARE(ticks(), QList<bool>({false, false, true}));
    }

    void draggedRowsStillGetTheirOutcome()
    {
        logIn();
        addRows({"a", "b", "c"});
        m_client.failures.insert("a", "ORA-1");
        m_dialogAnswers << 1;
        m_client.during = [this](const QString& script) {
            if (script == "a")
                grid().MoveRow(0, 2); // a moves to the bottom while it runs
        };
        m_w->btnExecuteClick();
        QCOMPARE(grid().Cell(colFileName, 2).AsString(), QString("a"));
        QCOMPARE(grid().Cell(colImage, 2).AsInteger(), 1);
        QCOMPARE(grid().Cell(colErrInfo, 2).AsString(), QString("ORA-1"));
        // The walk goes on by position: b moved to row 0, already passed; a, unticked by Ignore, is skipped.
        QCOMPARE(m_client.runs, QStringList({"a", "c"}));
    }

    void reloadDuringTheBatchEndsItAfterTheRunningFile()
    {
        logIn();
        addRows({"a", "b", "c"});
        m_client.during = [this](const QString& script) {
            if (script != "a")
                return;
            grid().ClearRows();
            addRows({"a"}); // fewer rows than the batch started with
        };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(grid().RowCount(), 1);
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 0);
        QVERIFY(idle());
        QVERIFY(m_seams->errors.isEmpty());
    }

    void failedFileGoneAfterReloadShowsNoDialog()
    {
        logIn();
        addRows({"a", "b"});
        m_client.failures.insert("a", "ORA-1");
        m_client.during = [this](const QString&) {
            grid().ClearRows();
            addRows({"z"});
        };
        m_w->btnExecuteClick();
        QVERIFY(m_seams->errorDialogs.isEmpty());
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(statuses(), QList<int>({-1}));
    }

    void onlyOneRunAtATime()
    {
        logIn();
        addRows({"a", "b"});
        m_client.during = [this](const QString& script) {
            if (script != "a")
                return;
            m_w->btnExecuteClick(); // the button is hidden; a stray call must not start a second batch
            grid().SetSelectedRow(1);
            m_w->colOperatorClick();
        };
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a", "b"}));
    }

    void errorInsideTheWalkRestoresTheButtons()
    {
        logIn();
        addRows({"a"});
        // A file where the Temp folder should be: the wrapper cannot be written.
        QFile blocker(AppFolder + "Temp");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QTest::mouseClick(m_w->btnExecute, Qt::LeftButton);
        QCOMPARE(m_seams->errors.size(), 1);
        QVERIFY(idle());
        QVERIFY(m_client.runs.isEmpty());
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), -1);
    }

    void singleFileRun()
    {
        logIn();
        addRows({"a", "b"});
        grid().Cell(colImage, 0).SetAsInteger(0);
        grid().SetSelectedRow(0);
        m_client.failures.insert("a", "ORA-9");
        m_dialogAnswers << 1;
        m_w->colOperatorClick();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 1);
        QCOMPARE(grid().Cell(colErrInfo, 0).AsString(), QString("ORA-9"));
        QVERIFY(grid().Cell(colOperate, 0).AsBoolean()); // the tick is never touched
        QVERIFY(idle());

        // The outcome goes to the row selected when the run ends.
        m_client.failures.clear();
        m_client.during = [this](const QString&) { grid().SetSelectedRow(1); };
        grid().SetSelectedRow(0);
        m_w->colOperatorClick();
        QCOMPARE(grid().Cell(colImage, 1).AsInteger(), 0);
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), -1);
    }

    void singleFileRunLoginCancelledClearsTheStatus()
    {
        addRows({"a"});
        grid().Cell(colImage, 0).SetAsInteger(1);
        grid().SetSelectedRow(0);
        m_loginAnswer = -1;
        m_w->colOperatorClick();
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), -1);
        QVERIFY(m_client.runs.isEmpty());
    }
};

QTEST_MAIN(TestBatch)
#include "tst_batch.moc"
