/*
 * Checks the start-up steps: creating the main window when its constructor throws, the
 * install-folder check, the application-folder path, text trimming, window captions and the login
 * globals. A replaced global operator new fails one allocation on demand: with
 * failAllocationInMainWindow set, the first allocation once frmMain is non-null throws
 * std::bad_alloc, so CreateMainWindow fails from inside the window's construction. The failure
 * report is checked both through a recorded showMessage seam and through a real message box, which
 * must appear with no parent widget and no main window left set.
 */
#include "TestSeams.h"
#include "app/DefaultSeams.h"
#include "app/Startup.h"
#include "foundation/StartupChecks.h"
#include "login/LoginState.h"
#include "login/WindowTexts.h"
#include "scripts/UntMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <new>

namespace {
// Set by a test: the first allocation on this thread once the main window has announced itself
// fails, which throws out of the middle of its constructor.
thread_local bool failAllocationInMainWindow = false;
} // namespace

// Replaces every global allocation in this test program; the flag is cleared before throwing so
// only one allocation fails, and a zero-byte request still gets its own block by asking malloc for
// 1 byte.
void* operator new(std::size_t size)
{
    if (failAllocationInMainWindow && frmMain != nullptr) {
        failAllocationInMainWindow = false;
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// Both deletes release with std::free because every block comes from std::malloc above.
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void mainWindowFailureShowsMessageWithoutOwner_data()
    {
        QTest::addColumn<bool>("realBox");
        QTest::newRow("recorded message") << false;
        QTest::newRow("real message box") << true;
    }
    void mainWindowFailureShowsMessageWithoutOwner()
    {
        QFETCH(bool, realBox);
        // recorded gathers each message's text, either from the replaced showMessage or from the
        // closer reading the real box.
        TestSeams recorded;
        QList<bool> mainWindowSetWhenShown;
        QList<QWidget*> owners;
        if (realBox) {
            InstallDefaultSeams();
        } else {
            seams().showMessage = [&](const QString& text) {
                recorded.messages << text;
                // Notes whether frmMain was still set at the moment the message was shown; the
                // test expects it not to be.
                mainWindowSetWhenShown << (frmMain != nullptr);
            };
        }
        // Answers the real box once it is up; it has no other way to end.
        QTimer closer;
        closer.setInterval(0);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            recorded.messages << box->text();
            // Keeps the box's parent widget so the test can check that the real box is shown
            // without one.
            owners << box->parentWidget();
            box->accept();
        });
        closer.start();

        // Whatever the outcome, the next row starts without a main window.
        const auto reset = qScopeGuard([] { frmMain = nullptr; });
        failAllocationInMainWindow = true;
        const int rc = CreateMainWindow();
        // Only the failing allocation clears the flag, so a flag still set means construction
        // never reached that allocation.
        const bool injected = !failAllocationInMainWindow;
        // Cleared in every case so that later allocations in the test succeed.
        failAllocationInMainWindow = false;
        // The box opens without waiting for its answer; the closer answers it on the next turns.
        QTRY_COMPARE(recorded.messages.size(), 1);
        closer.stop();

        QVERIFY2(injected, "the main window was created without reaching the injected failure");
        // CreateMainWindow reports the failure with -1 and leaves frmMain null.
        QCOMPARE(rc, -1);
        QVERIFY(frmMain == nullptr);
        // The expected text is the fixed prefix followed by bad_alloc's message, converted from
        // the local 8-bit encoding.
        QCOMPARE(recorded.messages, QStringList{QStringLiteral("加载主窗体出错！") +
                                                QString::fromLocal8Bit(std::bad_alloc().what())});
        if (realBox)
            QCOMPARE(owners, QList<QWidget*>{nullptr});
        else
            QCOMPARE(mainWindowSetWhenShown, QList<bool>{false});
    }

    void installFolder_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("refused");
        QTest::newRow("blank") << "/opt/Program Files/Tool/" << true;
        QTest::newRow("ascii open bracket") << "/opt/tools(old/" << true;
        QTest::newRow("ascii close bracket") << "/opt/tools)/" << true;
        QTest::newRow("both ascii brackets") << "/opt/tools(old)/" << true;
        QTest::newRow("full-width open") << QStringLiteral("/opt/工具（旧/") << true;
        QTest::newRow("full-width close") << QStringLiteral("/opt/工具）/") << true;
        QTest::newRow("plain") << "/opt/tools/" << false;
        QTest::newRow("hyphen underscore dot") << "/opt/my-tools_2.0/" << false;
        QTest::newRow("cjk") << QStringLiteral("/opt/脚本工具/") << false;
        // A tab is accepted and so are square brackets: only the space and round brackets, ASCII
        // or full-width, are refused.
        QTest::newRow("tab is not a blank") << "/opt/a\tb/" << false;
        QTest::newRow("square brackets") << "/opt/[x]/" << false;
    }
    void installFolder()
    {
        QFETCH(QString, folder);
        QFETCH(bool, refused);
        // An empty result means the folder is accepted; otherwise it is the message to show.
        const QString message = InstallFolderRefusal(folder);
        if (!refused) {
            QVERIFY2(message.isEmpty(), qPrintable(message));
            return;
        }
        // The folder stands between the quotes, trailing separator included.
        QCOMPARE(message, QStringLiteral("当前文件路径'") + folder +
                              QStringLiteral("'包含空格或者括号，请重新设置路径！"));
    }

    void appFolderEndsWithSeparator()
    {
#ifdef Q_OS_WIN
        // On Windows the result uses backslashes and ends with one, also for a drive root.
        QCOMPARE(AppFolderFromExecutable("C:/Tolmarsh/Tolmarsh.exe"), QString("C:\\Tolmarsh\\"));
        QCOMPARE(AppFolderFromExecutable("D:\\Tolmarsh.exe"), QString("D:\\"));
#else
        // The folder keeps its trailing slash, and a file at the root gives "/".
        QCOMPARE(AppFolderFromExecutable("/opt/tolmarsh/tolmarsh"), QString("/opt/tolmarsh/"));
        QCOMPARE(AppFolderFromExecutable("/tolmarsh"), QString("/"));
#endif
    }

    void trim_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("blanks") << "  ORCL  "
                                << "ORCL";
        // Tab, CR, LF, 0x01 and 0x1F at the ends are trimmed like spaces.
        QTest::newRow("controls") << QString("\t\r\n\x01ORCL\x1f") << "ORCL";
        QTest::newRow("inner kept") << " a b "
                                    << "a b";
        // The ideographic space U+3000 is not trimmed at either end.
        QTest::newRow("full-width blank kept")
            << QStringLiteral("\u3000a\u3000") << QStringLiteral("\u3000a\u3000");
        // A string of only blanks trims to empty.
        QTest::newRow("only blanks") << " \t "
                                     << "";
    }
    void trim()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(TrimText(in), out);
    }

    void windowTexts()
    {
        // Nobody gives the logged-out text; ForAccount gives user@service for the label and the
        // same after the program name and two spaces for the caption.
        const WindowTexts nobody = WindowTexts::Nobody();
        QCOMPARE(nobody.caption, QStringLiteral("Tolmarsh2.0  无登录"));
        QCOMPARE(nobody.label, QStringLiteral("无登录"));
        const WindowTexts scott = WindowTexts::ForAccount("scott", "ORCL");
        QCOMPARE(scott.caption, QStringLiteral("Tolmarsh2.0  scott@ORCL"));
        QCOMPARE(scott.label, QStringLiteral("scott@ORCL"));
        // After Stop twice the service is empty and the texts show it as such.
        QCOMPARE(WindowTexts::ForAccount("scott", "").caption, QStringLiteral("Tolmarsh2.0  scott@"));
    }

    void stoppedServerComesBack_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("stopped");
        QTest::addColumn<QString>("after");
        QTest::newRow("after a Stop") << ""
                                      << "ORCL"
                                      << "ORCL";
        QTest::newRow("after two Stops: nothing to put back") << ""
                                                              << ""
                                                              << "";
        QTest::newRow("a service set since is kept") << "TEST"
                                                     << "ORCL"
                                                     << "TEST";
    }
    void stoppedServerComesBack()
    {
        QFETCH(QString, current);
        QFETCH(QString, stopped);
        QFETCH(QString, after);
        ResetLoginState();
        // Across the rows, RestoreStoppedServer copies StoppedServer back only when CurrentServer
        // is empty, and leaves StoppedServer unchanged.
        CurrentServer = current;
        StoppedServer = stopped;
        RestoreStoppedServer();
        QCOMPARE(CurrentServer, after);
        QCOMPARE(StoppedServer, stopped);
    }

    void loginStateStartValues()
    {
        CurrentUser = "x";
        RememberUser = false;
        SavedConnections.append({"S", "U", "P"});
        LastPickedFolder = "/tmp";
        // InitLoginStateOnStart sets RememberUser and empties the saved connections and the last
        // folder; ResetLoginState then clears user, server, password and the stopped server.
        InitLoginStateOnStart();
        QVERIFY(RememberUser);
        QVERIFY(SavedConnections.isEmpty());
        QVERIFY(LastPickedFolder.isEmpty());
        ResetLoginState();
        QVERIFY(CurrentUser.isEmpty() && CurrentServer.isEmpty() && CurrentPassword.isEmpty());
        QVERIFY(StoppedServer.isEmpty());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
