// The batch as the window drives it, without the window: the grid model, the grid as batch rows,
// the login-state host and the engine, wired as TfrmMain wires them. The client is a fake behind
// seams().startClient; the Execute/Stop swap is what the engine reports through stateChanged.
#include "FakeClient.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "exec/BatchEngine.h"
#include "foundation/HandlerGuard.h"
#include "login/AccountMenu.h"
#include "login/LoginBatchHost.h"
#include "login/LoginState.h"
#include "scripts/GridBatchRows.h"
#include "scripts/TScriptGrid.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestBatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;
    std::unique_ptr<TestSeams> m_seams;
    std::unique_ptr<TScriptGrid> m_grid;
    std::unique_ptr<GridBatchRows> m_rows;
    std::unique_ptr<LoginBatchHost> m_host;
    std::unique_ptr<BatchEngine> m_engine;
    FakeClient m_client;
    // Every state the engine reported (the window swaps Execute and Stop on these).
    QList<BatchState> m_states;
    // The state last reported when each file's client ran.
    QList<BatchState> m_statesDuringRun;
    // The caption and label the window was told to show after a login the batch asked for.
    QStringList m_accountTexts;
    int m_logins = 0;
    int m_loginAnswer = 0;
    QList<int> m_dialogAnswers; // 0 OK, 1 Ignore, -1 close box

    TScriptGrid& grid() { return *m_grid; }
    BatchEngine& engine() { return *m_engine; }

    void addRows(const QStringList& paths)
    {
        for (const QString& p : paths)
            grid().Cell(colFileName, grid().AddRow()).SetAsString(p);
        grid().CalculateFooter();
    }
    QString path(const char* name) const { return QStringLiteral("/scripts/") + QString::fromLatin1(name); }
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
        CurrentUser = QStringLiteral("scott");
        CurrentServer = QStringLiteral("ORCL");
        CurrentPassword = QStringLiteral("tiger");
    }
    // The Execute button's handler, and the event loop until the batch it started is over.
    void execute()
    {
        engine().RunBatch();
        QVERIFY(WaitIdle(engine()));
    }
    void runSelected()
    {
        engine().RunSelected();
        QVERIFY(WaitIdle(engine()));
    }
    // Execute shows again: the engine is idle and the last state it reported was idle.
    bool idle() const
    {
        return !m_engine->Busy() && (m_states.isEmpty() || m_states.last() == BatchState::Idle);
    }

private slots:
    void init()
    {
        ResetLoginState();
        // An installed copy: the wrappers go to the data folder, never beside the executable.
        AppFolder = m_app.path() + QStringLiteral("/app/");
        AppData = DataFolder(DataFolder::Kind::Installed, m_app.path() + QStringLiteral("/data/"), AppFolder);
        QDir(m_app.path()).removeRecursively();
        QDir().mkpath(AppFolder);
        QDir().mkpath(AppData.Path());
        m_seams = std::make_unique<TestSeams>();
        m_client = FakeClient{};
        m_states.clear();
        m_statesDuringRun.clear();
        m_accountTexts.clear();
        m_logins = 0;
        m_loginAnswer = 0;
        m_dialogAnswers.clear();

        m_grid = std::make_unique<TScriptGrid>();
        m_rows = std::make_unique<GridBatchRows>(*m_grid);
        m_host = std::make_unique<LoginBatchHost>(*m_rows);
        m_host->accountChanged = [this](const WindowTexts& texts) {
            m_accountTexts << texts.caption << texts.label;
        };
        m_engine = std::make_unique<BatchEngine>(*m_rows, *m_host);
        connect(m_engine.get(), &BatchEngine::stateChanged, this,
                [this](BatchState state) { m_states << state; });
        // As the window does: a load under a running batch ends it after the running file.
        connect(m_grid.get(), &QAbstractItemModel::modelReset, this,
                [this] { m_engine->RequestStop(StopReason::RowsReplaced); });

        seams().startClient = ScriptedClient([this](const ConsoleRun& run, ConsoleResult& result) {
            m_statesDuringRun << (m_states.isEmpty() ? BatchState::Idle : m_states.last());
            return m_client(run, result);
        });
        seams().runLoginDialog = [this](std::function<void(bool)> done) {
            ++m_logins;
            done(AnswerLoginDialog(m_loginAnswer) == 0);
        };
        seams().showErrorDialog = [this](const QString& text, std::function<void(ErrorChoice)> done) {
            m_seams->errorDialogs << text;
            const int answer = m_dialogAnswers.isEmpty() ? 0 : m_dialogAnswers.takeFirst();
            done(answer < 0 ? ErrorChoice::Closed : answer == 1 ? ErrorChoice::Ignore : ErrorChoice::Ok);
        };
    }
    void cleanup()
    {
        m_engine.reset();
        m_host.reset();
        m_rows.reset();
        m_grid.reset();
        m_seams.reset();
        AppFolder.clear();
        AppData = DataFolder();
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
        if (setup == QLatin1String("hide")) {
            grid().SetRowVisible(0, false);
            grid().SetRowVisible(1, false);
        } else if (setup == QLatin1String("untick")) {
            grid().Cell(colOperate, 0).SetAsBoolean(false);
            grid().Cell(colOperate, 1).SetAsBoolean(false);
        } else if (setup == QLatin1String("hide-ticked")) {
            grid().SetRowVisible(0, false);
            grid().Cell(colOperate, 1).SetAsBoolean(false);
        }
        execute();
        QCOMPARE(m_seams->messages, QStringList({message}));
        QVERIFY(m_client.runs.isEmpty());
        QVERIFY(m_states.isEmpty()); // the buttons never swapped
        QVERIFY(idle());
    }

    void allSucceedTopToBottom()
    {
        logIn();
        addRows({path("a.sql"), path("b.sql"), path("c.sql"), path("d.sql")});
        grid().Cell(colOperate, 2).SetAsBoolean(false);
        grid().Cell(colImage, 0).SetAsInteger(1); // failed in an earlier batch
        grid().Cell(colErrInfo, 0).SetAsString(QStringLiteral("old error"));
        execute();
        QCOMPARE(m_client.runs, QStringList({path("a.sql"), path("b.sql"), path("d.sql")}));
        QCOMPARE(m_client.logons, QStringList({"scott@ORCL", "scott@ORCL", "scott@ORCL"}));
        QCOMPARE(statuses(), QList<int>({0, 0, -1, 0}));
        QCOMPARE(ticks(), QList<bool>({false, false, false, false}));
        QCOMPARE(grid().Cell(colErrInfo, 0).AsString(), QString());
        QCOMPARE(grid().SelectedRow(), 3);
        // Stop shows while every file runs, Execute again after the last.
        QCOMPARE(m_statesDuringRun,
                 QList<BatchState>({BatchState::Batch, BatchState::Batch, BatchState::Batch}));
        QCOMPARE(m_states, QList<BatchState>({BatchState::Batch, BatchState::Idle}));
        QVERIFY(idle());
        QCOMPARE(m_logins, 0);
        QVERIFY(m_seams->errorDialogs.isEmpty());
        // Every wrapper is gone, the Temp folder stays; nothing was written beside the executable.
        QVERIFY(QDir(AppData.TempFolder()).exists());
        QVERIFY(QDir(AppData.TempFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(QDir(AppFolder).isEmpty());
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
        const QString error = QStringLiteral("ORA-00942: table or view does not exist");
        logIn();
        addRows({"a", "b", "c"});
        m_client.failures.insert(QStringLiteral("b"), error);
        m_dialogAnswers << answer;
        execute();
        QCOMPARE(m_client.runs, runs);
        QCOMPARE(m_seams->errorDialogs, QStringList({error}));
        QCOMPARE(grid().Cell(colImage, 1).AsInteger(), 1);
        QCOMPARE(grid().Cell(colErrInfo, 1).AsString(), error);
        QCOMPARE(grid().Cell(colOperate, 1).AsBoolean(), failedRowTicked);
        QCOMPARE(grid().Cell(colImage, 2).AsInteger(), answer == 1 ? 0 : -1);
        QCOMPARE(grid().SelectedRow(), answer == 1 ? 2 : 1);
        QVERIFY(idle());
    }

    void closeBoxLeavesTheTickAsItWas()
    {
        logIn();
        addRows({"a"});
        m_client.failures.insert(QStringLiteral("a"), QStringLiteral("SP2-0310"));
        // The tick is cleared while the file runs: the close box must not put it back.
        m_client.during = [this](const QString&) { grid().Cell(colOperate, 0).SetAsBoolean(false); };
        m_dialogAnswers << -1;
        execute();
        QVERIFY(!grid().Cell(colOperate, 0).AsBoolean());
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 1);
    }

    void loginBeforeTheBatch()
    {
        addRows({"a"});
        m_loginAnswer = -1;
        execute();
        QCOMPARE(m_logins, 1);
        QVERIFY(m_client.runs.isEmpty());
        QVERIFY(idle());
        QVERIFY(m_accountTexts.isEmpty());

        m_loginAnswer = 0;
        execute();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(m_client.logons, QStringList({"scott@ORCL"}));
        // The window shows the account the batch logged in with.
        QCOMPARE(m_accountTexts,
                 QStringList({QStringLiteral("Tolmarsh2.0  scott@ORCL"), QStringLiteral("scott@ORCL")}));
    }

    void changesDuringTheRunTakeEffect()
    {
        logIn();
        addRows({"a", "b", "c", "d"});
        m_client.during = [this](const QString& script) {
            if (script != QLatin1String("a"))
                return;
            grid().Cell(colOperate, 1).SetAsBoolean(false); // untick b
            grid().SetRowVisible(2, false);                 // remove c
        };
        execute();
        QCOMPARE(m_client.runs, QStringList({"a", "d"}));
    }

    void loginCancelledLeavesWithoutAWalk()
    {
        addRows({"a"});
        m_loginAnswer = -1;
        bool handled = false;
        // An event that is still waiting: only the way out of the walk processes pending events.
        QMetaObject::invokeMethod(
            m_grid.get(), [&] { handled = true; }, Qt::QueuedConnection);
        engine().RunBatch();
        QVERIFY(!handled);
        QVERIFY(idle());
        QCoreApplication::processEvents();
        QVERIFY(handled);
    }

    void logoutDuringTheRunEndsTheBatch()
    {
        logIn();
        addRows({"a", "b"});
        m_client.during = [](const QString&) { AccountMenu::Logout(); };
        execute();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 0); // the running file's outcome is recorded
        QVERIFY(StoppedServer.isEmpty());
        QVERIFY(idle());
    }

    void outcomeLandsInTheFirstRowWithThePath()
    {
        logIn();
        addRows({"dup", "x", "dup"});
        grid().SetRowVisible(0, false); // a hidden row above still receives the outcome
        execute();
        QCOMPARE(m_client.runs, QStringList({"x", "dup"}));
        QCOMPARE(statuses(), QList<int>({0, 0, -1}));
        QCOMPARE(ticks(), QList<bool>({false, false, true}));
    }

    void draggedRowsStillGetTheirOutcome()
    {
        logIn();
        addRows({"a", "b", "c"});
        m_client.failures.insert(QStringLiteral("a"), QStringLiteral("ORA-1"));
        m_dialogAnswers << 1;
        m_client.during = [this](const QString& script) {
            if (script == QLatin1String("a"))
                grid().MoveRow(0, 2); // a moves to the bottom while it runs
        };
        execute();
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
            if (script != QLatin1String("a"))
                return;
            grid().ClearRows();
            addRows({"a"}); // fewer rows than the batch started with
        };
        execute();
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
        m_client.failures.insert(QStringLiteral("a"), QStringLiteral("ORA-1"));
        m_client.during = [this](const QString&) {
            grid().ClearRows();
            addRows({"z"});
        };
        execute();
        QVERIFY(m_seams->errorDialogs.isEmpty());
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(statuses(), QList<int>({-1}));
    }

    void onlyOneRunAtATime()
    {
        logIn();
        addRows({"a", "b"});
        m_client.during = [this](const QString& script) {
            if (script != QLatin1String("a"))
                return;
            engine().RunBatch(); // Execute is hidden; a stray call must not start a second batch
            grid().SetSelectedRow(1);
            engine().RunSelected();
        };
        execute();
        QCOMPARE(m_client.runs, QStringList({"a", "b"}));
    }

    void errorInsideTheWalkRestoresTheButtons()
    {
        logIn();
        addRows({"a"});
        // A file where the Temp folder should be: the wrapper cannot be written.
        QFile blocker(AppData.Path() + QStringLiteral("Temp"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        // As the Execute button's handler is entered.
        Guarded([this] { engine().RunBatch(); });
        QVERIFY(WaitIdle(engine()));
        QCOMPARE(m_seams->errors.size(), 1);
        QCOMPARE(m_states, QList<BatchState>({BatchState::Batch, BatchState::Idle}));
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
        m_client.failures.insert(QStringLiteral("a"), QStringLiteral("ORA-9"));
        m_dialogAnswers << 1;
        runSelected();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 1);
        QCOMPARE(grid().Cell(colErrInfo, 0).AsString(), QString("ORA-9"));
        QVERIFY(grid().Cell(colOperate, 0).AsBoolean()); // the tick is never touched
        // Not a batch: Execute stays, Stop never shows.
        QCOMPARE(m_statesDuringRun, QList<BatchState>({BatchState::SingleFile}));
        QVERIFY(!m_states.contains(BatchState::Batch));
        QVERIFY(idle());

        // The outcome goes to the row selected when the run ends.
        m_client.failures.clear();
        m_client.during = [this](const QString&) { grid().SetSelectedRow(1); };
        grid().SetSelectedRow(0);
        runSelected();
        QCOMPARE(grid().Cell(colImage, 1).AsInteger(), 0);
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), -1);
    }

    void singleFileRunLoginCancelledClearsTheStatus()
    {
        addRows({"a"});
        grid().Cell(colImage, 0).SetAsInteger(1);
        grid().SetSelectedRow(0);
        m_loginAnswer = -1;
        runSelected();
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), -1);
        QVERIFY(m_client.runs.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
