// What only the window shows of a batch: which of Execute and Stop is on screen, the busy notice,
// Stop's caption and label, and the window's own close. The rest of the batch is tested on the
// engine in tst_batch.
#include "FakeClient.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "exec/BatchEngine.h"
#include "login/LoginState.h"
#include "scripts/TScriptGrid.h"
#include "scripts/UntMain.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <memory>

// Each test gets a fresh window, TestSeams and FakeClient from init(), with every seam pointed at
// this object's fakes, and cleanup() takes them down in an order that lets the window's leftover
// work finish first.
class TestBatchWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;
    // Recreated in init() so the error dialogs and questions a test reads back hold only what that
    // test caused.
    std::unique_ptr<TestSeams> m_seams;
    // Rebuilt per test and reset first in cleanup(), so the thread-pool wait and deferred deletes
    // that follow cover everything the window left behind.
    std::unique_ptr<TfrmMain> m_w;
    // Its Seam() is installed as startClient; reassigning FakeClient{} in init() clears runs,
    // failures and the during hook between tests.
    FakeClient m_client;
    // Counts every call of the login dialog seam; a test that called logIn() expects it to stay 0
    // when the stored or stopped service is enough.
    int m_logins = 0;
    // Passed to AnswerLoginDialog; the login seam reports success only when that call returns 0.
    int m_loginAnswer = 0;

    TScriptGrid& grid() { return m_w->Grid(); }

    // Adds one row per path in the file-name column, then recomputes the footer once after all
    // rows are in.
    void addRows(const QStringList& paths)
    {
        for (const QString& p : paths)
            grid().Cell(colFileName, grid().AddRow()).SetAsString(p);
        grid().CalculateFooter();
    }
    // Sets the login globals directly, so Execute finds an account and never opens the login
    // dialog.
    void logIn()
    {
        CurrentUser = QStringLiteral("scott");
        CurrentServer = QStringLiteral("ORCL");
        CurrentPassword = QStringLiteral("tiger");
    }
    // "<Execute shown>/<Stop shown>/<busy notice shown>"
    QString screen() const
    {
        // For example "0/1/1" means Execute hidden, Stop shown and the busy notice shown; a window
        // at rest reads "1/0/0".
        return QStringLiteral("%1/%2/%3")
            .arg(int(!m_w->btnExecute->isHidden()))
            .arg(int(!m_w->btnStop->isHidden()))
            .arg(int(!m_w->pnlExecute->isHidden()));
    }
    // Looks only at the two buttons, not at the busy notice.
    bool idle() const { return !m_w->btnExecute->isHidden() && m_w->btnStop->isHidden(); }
    // A click on Execute, and the event loop until the batch it started is over.
    void execute()
    {
        m_w->btnExecuteClick();
        QVERIFY(WaitIdle(m_w->Engine()));
    }

private slots:
    void init()
    {
        // Login state is reset before the window is built, so each test starts logged out unless
        // it calls logIn().
        ResetLoginState();
        // The trailing slash matters: paths such as AppFolder + "Temp" are built by plain
        // concatenation.
        AppFolder = m_app.path() + QLatin1Char('/');
        AppData = DataFolder::Portable(AppFolder);
        // Removal fails while a file in the folder is still open, which is why the message names
        // files in use.
        QVERIFY2(QDir(m_app.path()).removeRecursively(), "an earlier test left files in use");
        QDir().mkpath(m_app.path());
        m_seams = std::make_unique<TestSeams>();
        m_w = std::make_unique<TfrmMain>();
        m_client = FakeClient{};
        m_logins = 0;
        m_loginAnswer = 0;
        // All seams are installed after the fresh TestSeams exists and before any click, so no
        // test reaches a real client or dialog.
        seams().startClient = m_client.Seam();
        seams().runLoginDialog = [this](std::function<void(bool)> done) {
            ++m_logins;
            done(AnswerLoginDialog(m_loginAnswer) == 0);
        };
        seams().showErrorDialog = [this](const QString& text, std::function<void(ErrorChoice)> done) {
            m_seams->errorDialogs << text;
            done(ErrorChoice::Ok);
        };
    }
    void cleanup()
    {
        m_w.reset();
        // What the window left to finish (a ledger read in the background, objects deleted later)
        // lets go of the ledger before the next test removes it: Windows keeps open files.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kWaitMs));
        // Runs pending deleteLater() calls now; without it, objects scheduled for deletion would
        // wait for an event loop that never runs again before the folder is removed.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Dropped only after the window and its background work are gone, so nothing left running
        // can still call into it.
        m_seams.reset();
        AppFolder.clear();
        AppData = DataFolder();
    }

    void buttonsAndBusyNoticeFollowTheRun_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("during");
        // "during" is the screen() string each client start should see: a batch swaps Stop in for
        // Execute, both with the busy notice.
        QTest::newRow("batch: Stop in place of Execute") << true << "0/1/1";
        QTest::newRow("one row's link: Execute stays") << false << "1/0/1";
    }
    void buttonsAndBusyNoticeFollowTheRun()
    {
        QFETCH(bool, batch);
        QFETCH(QString, during);
        logIn();
        addRows({"a", "b"});
        QStringList seen;
        // Recorded once per client start, so a two-row batch yields two entries and a single row's
        // run yields one.
        m_client.during = [&](const QString&) { seen << screen(); };
        QCOMPARE(screen(), QStringLiteral("1/0/0"));
        if (batch) {
            execute();
            QCOMPARE(seen, QStringList({during, during}));
        } else {
            grid().SetSelectedRow(1);
            // Runs only the selected row (row 1), not the batch.
            m_w->colOperatorClick();
            QVERIFY(WaitIdle(m_w->Engine()));
            QCOMPARE(seen, QStringList({during}));
        }
        QCOMPARE(screen(), QStringLiteral("1/0/0"));
    }

    void stopThenExecuteAgain()
    {
        logIn();
        addRows({"a", "b", "c"});
        // b fails, so its error dialog still comes up even though Stop is clicked while it runs.
        m_client.failures.insert(QStringLiteral("b"), QStringLiteral("ORA-01400"));
        m_client.during = [this](const QString& script) {
            if (script == QLatin1String("b"))
                m_w->btnStopClick();
        };
        execute();
        // Stop during b lets b finish but c never starts.
        QCOMPARE(m_client.runs, QStringList({"a", "b"}));
        QCOMPARE(m_seams->errorDialogs.size(), 1); // the running file's failure is still shown
        // Stop moves the service into StoppedServer and empties CurrentServer, while the title and
        // account label keep showing scott@ORCL.
        QCOMPARE(StoppedServer, QString("ORCL"));
        QVERIFY(CurrentServer.isEmpty());
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  scott@ORCL"));
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("scott@ORCL"));
        QVERIFY(idle());

        // The next Execute restores the service and runs what is still ticked, b included.
        m_client.runs.clear();
        m_client.during = nullptr;
        m_client.failures.clear();
        execute();
        // a succeeded and was unticked; b, stopped and failed, keeps its tick, so only b and c
        // run, and m_logins 0 shows the stopped service was reused instead of a login.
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
            // The second Stop clears the stopped service as well, leaving the window showing
            // "scott@" with no server.
            m_w->btnStopClick();
        };
        execute();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QVERIFY(StoppedServer.isEmpty());
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  scott@"));
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("scott@"));
        // Nothing to restore: the next Execute asks for a login.
        m_loginAnswer = -1;
        execute();
        // With nothing to restore the dialog is asked once; its failing answer leaves the window
        // idle with nothing run.
        QCOMPARE(m_logins, 1);
        QVERIFY(idle());
    }

    void stopLogoutExecuteRestoresTheServiceBeforeTheLogin()
    {
        logIn();
        addRows({"a", "b"});
        m_client.during = [this](const QString&) {
            m_w->btnStopClick();
            // Stop keeps the service as stopped before the logout, so the next Execute has
            // something to restore.
            m_w->btnCancelClick(); // log out from the account menu
        };
        execute();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QString serverAtLogin;
        seams().runLoginDialog = [&](std::function<void(bool)> done) {
            // Captures the server at the moment the dialog opens; refusing the login means no
            // script runs.
            serverAtLogin = CurrentServer;
            done(false);
        };
        execute();
        QCOMPARE(serverAtLogin, QString("ORCL"));
        QVERIFY(idle());
        QCOMPARE(m_client.runs, QStringList({"a"}));
    }

    void loginBeforeTheBatchShowsTheAccount()
    {
        addRows({"a"});
        // The refused login leaves the title at the window's no-login text.
        m_loginAnswer = -1;
        execute();
        QCOMPARE(m_logins, 1);
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  无登录"));

        m_loginAnswer = 0;
        // Answer 0 logs in, so the batch runs and the title and label show the account.
        execute();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  scott@ORCL"));
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("scott@ORCL"));
    }

    void busyNoticeAndHourglassGoOnEveryWayOut_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("the client ran") << "ran";
        QTest::newRow("a path no wrapper can hold") << "refused";
        QTest::newRow("no Temp folder to write into") << "no temp";
    }
    void busyNoticeAndHourglassGoOnEveryWayOut()
    {
        QFETCH(QString, way);
        logIn();
        // A path with a line break is refused before any wrapper is written, so the client never
        // starts.
        addRows({way == "refused" ? QStringLiteral("/s/x\ny.sql") : QStringLiteral("a")});
        if (way == "no temp") {
            QFile blocker(AppFolder + QStringLiteral("Temp"));
            // A plain file named Temp sits where the folder would be, so no wrapper can be written
            // there; closing the QFile at the end of the block leaves the file in place.
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QStringList seen;
        // Only called when a client starts, so "refused" and "no temp" leave seen empty.
        m_client.during = [&](const QString&) {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            seen << screen() + (cursor && cursor->shape() == Qt::WaitCursor ? "/hourglass" : "/arrow");
        };
        QList<bool> notices;
        connect(&m_w->Engine(), &BatchEngine::clientRunningChanged, this,
                [&](bool running) { notices << (running && !m_w->pnlExecute->isHidden()); });
        execute();
        QCOMPARE(seen, way == "ran" ? QStringList{"0/1/1/hourglass"} : QStringList{});
        QCOMPARE(notices, (QList<bool>{true, false}));
        QCOMPARE(screen(), QStringLiteral("1/0/0"));
        // The override cursor is popped on every way out, leaving no hourglass behind.
        QVERIFY(!QGuiApplication::overrideCursor());
    }

    void closeQuestionHoldsTheBatchWithoutWaiting_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("No: the batch goes on") << false;
        QTest::newRow("Yes: the window closes, nothing more runs") << true;
    }
    void closeQuestionHoldsTheBatchWithoutWaiting()
    {
        QFETCH(bool, yes);
        logIn();
        addRows({"a", "b"});
        m_w->show();
        // The question opens and the call returns: nothing waits for the answer.
        std::function<void(bool)> answer;
        // Keeps the answer callback instead of answering, so close() has to return without a
        // decision.
        seams().askYesNo = [&](const QString& text, std::function<void(bool)> done) {
            m_seams->questions << text;
            answer = std::move(done);
        };
        bool closedAtOnce = true;
        m_client.during = [&](const QString& script) {
            if (script == QLatin1String("a"))
                closedAtOnce = m_w->close();
        };
        m_w->btnExecuteClick();
        QVERIFY(QTest::qWaitFor([&] { return bool(answer); }, kWaitMs));
        QVERIFY(!closedAtOnce);
        QVERIFY(m_w->isVisible());
        QCOMPARE(m_seams->questions,
                 QStringList{QStringLiteral("脚本正在执行，是否终止正在执行的脚本并退出？")});
        // a's client is over, but while the operator decides the batch takes no next step.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(20);
        // About five 20 ms ticks of the event loop pass to show the batch takes no step while the
        // question is open: b does not start and a's outcome is still unrecorded (-1).
        QVERIFY(QTest::qWaitFor([&] { return ticks >= 5; }, kWaitMs));
        QCOMPARE(m_client.runs, QStringList{"a"});
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), -1);
        QVERIFY(m_w->Engine().Busy());

        // Answering resumes the batch: Yes closes the window and ends it, No runs b; either way
        // a's success is then recorded as 0.
        answer(yes);
        if (yes) {
            QTRY_VERIFY(!m_w->isVisible());
            QVERIFY(QTest::qWaitFor([&] { return m_w->Engine().State() == BatchState::Closed; }, kWaitMs));
            QCOMPARE(m_client.runs, QStringList{"a"});
        } else {
            QVERIFY(WaitIdle(m_w->Engine()));
            QVERIFY(m_w->isVisible());
            QCOMPARE(m_client.runs, (QStringList{"a", "b"}));
        }
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 0);
    }

    void closingTheWindowEndsTheBatch()
    {
        logIn();
        addRows({"a", "b", "c"});
        // The operator confirms the question a close while a script runs asks.
        m_seams->yesNoAnswer = true;
        m_client.during = [this](const QString&) { m_w->close(); };
        m_w->btnExecuteClick();
        QVERIFY(QTest::qWaitFor([&] { return m_w->Engine().State() == BatchState::Closed; }, kWaitMs));
        QTRY_VERIFY(!m_w->isVisible());
        QCOMPARE(m_seams->questions.size(), 1);
        // a's success is still recorded (0) even though the batch ends with the window.
        QCOMPARE(m_client.runs, QStringList({"a"})); // nothing more runs with no window on screen
        QCOMPARE(grid().Cell(colImage, 0).AsInteger(), 0);
    }
};

QTEST_MAIN(TestBatchWindow)
#include "tst_batch_window.moc"
