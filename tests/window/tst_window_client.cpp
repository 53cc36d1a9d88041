// The main window with a real client process: a small shell script in a temporary Oracle home,
// started by the real runner. Whatever the window does while that client runs happens from a
// timer, on the event loop the batch runs on, as a click would.
#include "ProcessProbe.h"
#include "RunLogText.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "exec/BatchEngine.h"
#include "exec/BatchLogger.h"
#include "login/ConnectionTester.h"
#include "login/LoginState.h"
#include "scripts/TScriptGrid.h"
#include "scripts/UntMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>

namespace {

// A process that still runs; a zombie has ended.
bool Alive(qint64 pid)
{
    return pid > 0 && !probe::Gone(pid);
}

using probe::ReadAll;

} // namespace

class TestWindowClient : public QObject
{
    Q_OBJECT

    QTemporaryDir m_root;
    std::unique_ptr<TestSeams> m_seams;
    std::unique_ptr<TfrmMain> m_w;

    QString root() const { return m_root.path(); }

    void writeClient(const QByteArray& body)
    {
        const QString path = root() + QStringLiteral("/home/bin/sqlplus");
        QDir().mkpath(root() + QStringLiteral("/home/bin"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("#!/bin/sh\nroot='" + QFile::encodeName(root()) + "'\n" + body);
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner));
    }
    void addRows(const QStringList& names)
    {
        TScriptGrid& g = m_w->Grid();
        for (const QString& n : names)
            g.Cell(colFileName, g.AddRow()).SetAsString(root() + QStringLiteral("/scripts/") + n);
        g.CalculateFooter();
    }
    // Calls step every few milliseconds from the event loop until it returns true.
    void poll(const std::function<bool()>& step)
    {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, [timer, step] {
            if (step()) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start(10);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        // Closing the window in a test must not end the test's event processing.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void init()
    {
        ResetLoginState();
        QDir(root()).removeRecursively();
        QDir().mkpath(root() + QStringLiteral("/app"));
        AppFolder = root() + QStringLiteral("/app/");
        AppData = DataFolder::Portable(AppFolder);
        m_seams = std::make_unique<TestSeams>();
        const QString home = root() + QStringLiteral("/home");
        seams().findOracleHome = [home] { return home; };
        m_w = std::make_unique<TfrmMain>();
        m_w->show();
        CurrentUser = QStringLiteral("scott");
        CurrentServer = QStringLiteral("ORCL");
        CurrentPassword = QStringLiteral("tiger");
    }
    void cleanup()
    {
        // A step that never came true must not outlive the test whose locals it uses.
        qDeleteAll(findChildren<QTimer*>());
        m_w.reset();
        m_seams.reset();
        AppFolder.clear();
        AppData = DataFolder();
    }

    void closingWhileAClientRunsAsksAndEndsItsGroup()
    {
        // A client that never ends, with a child of its own in its process group; the check of
        // the account's invalid objects around the batch finds none.
        writeClient("if [ \"$1\" = -L ]; then cat >/dev/null; echo TOLMARSH_CHECK_DONE; exit 0; fi\n"
                    "sleep 1000 &\n"
                    "echo \"$$ $!\" > \"$root/pids.tmp\" && mv \"$root/pids.tmp\" \"$root/pids\"\n"
                    "wait\n");
        addRows({QStringLiteral("never.sql"), QStringLiteral("next.sql")});
        const QString pids = root() + QStringLiteral("/pids");

        qint64 client = 0;
        qint64 child = 0;
        bool keptOpenOnNo = false;
        bool stillRunningAfterNo = false;
        poll([&] {
            if (!QFile::exists(pids))
                return false;
            const QList<QByteArray> ids = ReadAll(pids).trimmed().split(' ');
            client = ids.value(0).toLongLong();
            child = ids.value(1).toLongLong();
            m_seams->yesNoAnswer = false;
            keptOpenOnNo = !m_w->close() && m_w->isVisible();
            stillRunningAfterNo =
                Alive(client) && Alive(child) && m_w->Engine().ClientRunning() && m_w->Engine().Busy();
            // Yes closes the window once the answer is done with.
            m_seams->yesNoAnswer = true;
            m_w->close();
            return true;
        });
        // Before the window could end the client the batch would wait for it for ever; this ends
        // it so that the test fails instead of hanging.
        bool watchdogFired = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        connect(&watchdog, &QTimer::timeout, this, [&] {
            if (!Alive(client) && !Alive(child) && client > 0)
                return;
            watchdogFired = true;
            if (client > 0)
                ::kill(pid_t(-client), SIGKILL);
            if (child > 0)
                ::kill(pid_t(child), SIGKILL);
            m_w->Engine().RequestStop(StopReason::Interrupt);
        });
        watchdog.start(120000);
        // Whatever the outcome, nothing this test started outlives it.
        const auto reap = qScopeGuard([&] {
            if (Alive(client))
                ::kill(pid_t(-client), SIGKILL);
            if (Alive(child))
                ::kill(pid_t(child), SIGKILL);
        });

        m_w->btnExecuteClick();
        QVERIFY(WaitIdle(m_w->Engine()));

        QVERIFY(!watchdogFired);
        QCOMPARE(m_seams->questions.size(), 2);
        QVERIFY(keptOpenOnNo);
        QVERIFY(stillRunningAfterNo);
        QTRY_VERIFY(!m_w->isVisible()); // closed on Yes
        QVERIFY(client > 0 && child > 0);
        QTRY_VERIFY_WITH_TIMEOUT(!Alive(client) && !Alive(child), 60000);
        TScriptGrid& g = m_w->Grid();
        QCOMPARE(g.Cell(colImage, 0).AsInteger(), 1);
        QCOMPARE(g.Cell(colImage, 1).AsInteger(), -1); // nothing more runs
        QVERIFY(m_seams->errorDialogs.isEmpty());
        QVERIFY(m_seams->errors.isEmpty());
        QVERIFY(!m_w->Engine().ClientRunning());
        QCOMPARE(QDir(AppFolder + QStringLiteral("Temp")).entryList(QDir::Files | QDir::Hidden),
                 QStringList());
    }

    void closingEndsTheClientGently()
    {
        // A client that takes the interrupt as the real one does: it notes it, finishes what it
        // was doing (until the test lets it) and exits. What it started goes with it. The look at
        // the account's objects (-L) finds nothing.
        writeClient("if [ \"$1\" = -L ]; then cat >/dev/null; echo TOLMARSH_CHECK_DONE; exit 0; fi\n"
                    "trap 'echo int > \"$root/int\"; n=0; "
                    "while [ ! -e \"$root/go\" ] && [ $n -lt 2400 ]; do sleep 0.05; n=$((n+1)); done; "
                    "exit 0' INT\n"
                    "sleep 1000 &\n"
                    "echo \"$$ $!\" > \"$root/pids.tmp\" && mv \"$root/pids.tmp\" \"$root/pids\"\n"
                    "wait\n");
        addRows({QStringLiteral("never.sql"), QStringLiteral("next.sql")});
        const QString pids = root() + QStringLiteral("/pids");

        qint64 client = 0;
        qint64 child = 0;
        bool closedAtOnce = true;
        bool visibleWhileEnding = false;
        bool runningWhileEnding = false;
        QString notice;
        poll([&] {
            if (client == 0) {
                if (!QFile::exists(pids))
                    return false;
                const QList<QByteArray> ids = ReadAll(pids).trimmed().split(' ');
                client = ids.value(0).toLongLong();
                child = ids.value(1).toLongLong();
                m_seams->yesNoAnswer = true;
                closedAtOnce = m_w->close();
                return false;
            }
            // The client has the interrupt and takes its time: the window waits for it, turning.
            if (!QFile::exists(root() + QStringLiteral("/int")))
                return false;
            visibleWhileEnding = m_w->isVisible();
            runningWhileEnding = m_w->Engine().ClientRunning();
            notice = m_w->pnlExecute->isVisible() ? m_w->pnlExecute->text() : QString();
            QFile go(root() + QStringLiteral("/go"));
            go.open(QIODevice::WriteOnly);
            return true;
        });
        const auto reap = qScopeGuard([&] {
            if (Alive(client))
                ::kill(pid_t(-client), SIGKILL);
            if (Alive(child))
                ::kill(pid_t(child), SIGKILL);
        });

        m_w->btnExecuteClick();
        QVERIFY(WaitIdle(m_w->Engine()));
        QTRY_VERIFY(!m_w->isVisible());

        QVERIFY(!closedAtOnce);
        QCOMPARE(m_seams->questions.size(), 1);
        QVERIFY(visibleWhileEnding);
        QVERIFY(runningWhileEnding);
        QCOMPARE(notice, QStringLiteral("正在结束正在执行的脚本，请稍后。。。"));
        QTRY_VERIFY_WITH_TIMEOUT(!Alive(client) && !Alive(child), 60000);
        TScriptGrid& g = m_w->Grid();
        QCOMPARE(g.Cell(colImage, 0).AsInteger(), 1);
        QCOMPARE(g.Cell(colImage, 1).AsInteger(), -1);
        QVERIFY(m_seams->errorDialogs.isEmpty());
        // The log names the step that ended the client.
        const RunLogText log = RunLogText::Read(m_w->Logger().LogPath());
        const QStringList entry = log.Entry(1, 2, root() + QStringLiteral("/scripts/never.sql"));
        QVERIFY2(entry.contains(QStringLiteral("结束方式: 中断信号（SIGINT）")),
                 qPrintable(entry.join('\n')));
        QVERIFY2(log.summary.contains(QStringLiteral("停止: 是（窗口已关闭）")),
                 qPrintable(log.summary.join('\n')));
    }

    void loggingInFromTheMenuWhileAScriptRuns()
    {
        // The logon check (-L, the connect line on standard input) knows two accounts; a script
        // run logs the logon it was started with, the password it read and the script, and the
        // first script waits until the test lets it end.
        writeClient(
            "if [ \"$1\" = -L ]; then\n"
            "  IFS= read -r line\n"
            "  case \"$line\" in\n"
            "    'connect scott/tiger@ORCL'|'connect app/secret@TEST') echo TOLMARSH_LOGON_OK ;;\n"
            "    *) echo 'ORA-01017: invalid username/password; logon denied' ;;\n"
            "  esac\n"
            "  exit 0\n"
            "fi\n"
            "IFS= read -r pw\n"
            "wrapper=${2#@}\n"
            "script=$(sed -n \"s/^@ '\\(.*\\)';$/\\1/p\" \"$wrapper\")\n"
            "echo \"$1 [$pw] ${script##*/}\" >> \"$root/runs.log\"\n"
            "case \"$script\" in *first*)\n"
            "  n=0; while [ ! -e \"$root/go\" ] && [ $n -lt 2400 ]; do sleep 0.05; n=$((n+1)); done ;;\n"
            "esac\n"
            "echo 'Table created.'\n"
            "exit 0\n");
        addRows({QStringLiteral("01_first.sql"), QStringLiteral("02.sql"), QStringLiteral("03.sql")});

        // What the login dialog does when OK is pressed: the logon check through the client,
        // then the account becomes the current one.
        QString checkMessage;
        std::unique_ptr<IClientProcess> check;
        seams().runLoginDialog = [&](std::function<void(bool)> done) {
            check =
                ConnectionTester::Test(QStringLiteral("TEST"), QStringLiteral("app"),
                                       QStringLiteral("secret"), [&, done](bool ok, const QString& message) {
                                           checkMessage = message;
                                           if (ok) {
                                               CurrentServer = QStringLiteral("TEST");
                                               CurrentUser = QStringLiteral("app");
                                               CurrentPassword = QStringLiteral("secret");
                                           }
                                           done(ok);
                                       });
        };
        bool duringTheFirstFile = false;
        bool loggingIn = false;
        QString captionAfterLogin;
        poll([&] {
            if (!loggingIn) {
                if (!ReadAll(root() + QStringLiteral("/runs.log")).contains("01_first.sql"))
                    return false;
                duringTheFirstFile = m_w->Engine().ClientRunning();
                m_w->btnCancelClick();
                m_w->btnLoginClick();
                loggingIn = true;
            }
            // The logon check answers from the event loop; the first script waits meanwhile.
            if (m_w->windowTitle() == QStringLiteral("Tolmarsh2.0  无登录"))
                return false;
            captionAfterLogin = m_w->windowTitle();
            QFile go(root() + QStringLiteral("/go"));
            go.open(QIODevice::WriteOnly);
            return true;
        });

        m_w->btnExecuteClick();
        QVERIFY(WaitIdle(m_w->Engine()));

        QVERIFY(duringTheFirstFile);
        QCOMPARE(checkMessage, QString());
        QCOMPARE(captionAfterLogin, QStringLiteral("Tolmarsh2.0  app@TEST"));
        QCOMPARE(QString::fromUtf8(ReadAll(root() + QStringLiteral("/runs.log")))
                     .split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({QStringLiteral("scott@ORCL [tiger] 01_first.sql"),
                              QStringLiteral("app@TEST [secret] 02.sql"),
                              QStringLiteral("app@TEST [secret] 03.sql")}));
        TScriptGrid& g = m_w->Grid();
        for (int r = 0; r < 3; ++r)
            QCOMPARE(g.Cell(colImage, r).AsInteger(), 0);
        QVERIFY(m_seams->errorDialogs.isEmpty());
        QCOMPARE(m_w->lblUserCode->text(), QStringLiteral("app@TEST"));
    }
};

QTEST_MAIN(TestWindowClient)
#include "tst_window_client.moc"
