// What only the window shows of a batch: which of Execute and Stop is on screen, the busy notice,
// Stop's caption and label, and the window's own close. The rest of the batch is tested on the
// engine in tst_batch.
#include "FakeClient.h"
#include "TestSeams.h"
#include "app/DefaultSeams.h"
#include "login/LoginState.h"
#include "scripts/TScriptGrid.h"
#include "scripts/UntMain.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

class TestBatchWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;
    std::unique_ptr<TestSeams> m_seams;
    std::unique_ptr<TfrmMain> m_w;
    FakeClient m_client;
    int m_logins = 0;
    int m_loginAnswer = 0;

    TScriptGrid& grid() { return m_w->Grid(); }

    void addRows(const QStringList& paths)
    {
        for (const QString& p : paths)
            grid().Cell(colFileName, grid().AddRow()).SetAsString(p);
        grid().CalculateFooter();
    }
    void logIn()
    {
        CurrentUser = QStringLiteral("scott");
        CurrentServer = QStringLiteral("ORCL");
        CurrentPassword = QStringLiteral("tiger");
    }
    // "<Execute shown>/<Stop shown>/<busy notice shown>"
    QString screen() const
    {
        return QStringLiteral("%1/%2/%3")
            .arg(int(!m_w->btnExecute->isHidden()))
            .arg(int(!m_w->btnStop->isHidden()))
            .arg(int(!m_w->pnlExecute->isHidden()));
    }
    bool idle() const { return !m_w->btnExecute->isHidden() && m_w->btnStop->isHidden(); }

private slots:
    void init()
    {
        ResetLoginState();
        AppFolder = m_app.path() + QLatin1Char('/');
        QDir(m_app.path()).removeRecursively();
        QDir().mkpath(m_app.path());
        // The window's own busy notice; every other seam is scripted.
        InstallDefaultSeams();
        const auto notice = seams().busyNotice;
        m_seams = std::make_unique<TestSeams>();
        seams().busyNotice = notice;
        m_w = std::make_unique<TfrmMain>();
        m_client = FakeClient{};
        m_logins = 0;
        m_loginAnswer = 0;
        seams().runConsoleProcess = [this](ConsoleRun& run) { return m_client(run); };
        seams().runLoginDialog = [this] {
            ++m_logins;
            return AnswerLoginDialog(m_loginAnswer);
        };
        seams().showErrorDialog = [this](const QString& text) {
            m_seams->errorDialogs << text;
            return 0;
        };
    }
    void cleanup()
    {
        m_w.reset();
        m_seams.reset();
        AppFolder.clear();
    }

    void buttonsAndBusyNoticeFollowTheRun_data()
    {
        QTest::addColumn<bool>("batch");
        QTest::addColumn<QString>("during");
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
        m_client.during = [&](const QString&) { seen << screen(); };
        QCOMPARE(screen(), QStringLiteral("1/0/0"));
        if (batch) {
            m_w->btnExecuteClick();
            QCOMPARE(seen, QStringList({during, during}));
        } else {
            grid().SetSelectedRow(1);
            m_w->colOperatorClick();
            QCOMPARE(seen, QStringList({during}));
        }
        QCOMPARE(screen(), QStringLiteral("1/0/0"));
    }

    void stopThenExecuteAgain()
    {
        logIn();
        addRows({"a", "b", "c"});
        m_client.failures.insert(QStringLiteral("b"), QStringLiteral("ORA-01400"));
        m_client.during = [this](const QString& script) {
            if (script == QLatin1String("b"))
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

    void loginBeforeTheBatchShowsTheAccount()
    {
        addRows({"a"});
        m_loginAnswer = -1;
        m_w->btnExecuteClick();
        QCOMPARE(m_logins, 1);
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  无登录"));

        m_loginAnswer = 0;
        m_w->btnExecuteClick();
        QCOMPARE(m_client.runs, QStringList({"a"}));
        QCOMPARE(m_w->windowTitle(), QStringLiteral("Tolmarsh2.0  scott@ORCL"));
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("scott@ORCL"));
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
};

QTEST_MAIN(TestBatchWindow)
#include "tst_batch_window.moc"
