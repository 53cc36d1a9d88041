/*
 * Every slot starts from a temporary folder: init clears the login state, points AppFolder and a
 * portable AppData at it and removes any set.xml, so each window built later reads only what that
 * test wrote. A TestSeams made at the top of each test records errors, messages and opened paths
 * and answers for the login dialog and the folder picker, so the asserts read what the window
 * reported instead of waiting on dialogs. The account-menu helpers call pmUserNamePopup before
 * reading pmUserName's actions, as opening the menu would, so the captions they see follow the
 * current login. The order inside each test matters: set.xml is written and the seams are set
 * before TfrmMain is constructed, because the window reads them when it is built.
 */
#include "TestSeams.h"
#include "login/LoginState.h"
#include "login/SavedConnectionFile.h"
#include "scripts/TButtonEdit.h"
#include "scripts/TScriptGrid.h"
#include "scripts/TScriptGridView.h"
#include "scripts/UntMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

// The main window's handlers reach the right logic: the account menu, the saved file at start,
// the grid's keys and menu, and the path field's buttons.
class TestWindowWiring : public QObject
{
    Q_OBJECT
    QTemporaryDir m_app;

    // Returns the captions in menu order; logged out the first is 登录, and after a login it becomes
    // 注销.
    QStringList menuCaptions(TfrmMain& w)
    {
        w.pmUserNamePopup();
        QStringList out;
        for (QAction* a : w.pmUserName->actions())
            out << a->text();
        return out;
    }
    // Matches the shown caption, so a name holding '&' must be passed doubled, as "B&&C". Returns
    // nullptr when nothing matches, and the callers trigger the result without checking it.
    QAction* menuItem(TfrmMain& w, const QString& caption)
    {
        w.pmUserNamePopup();
        for (QAction* a : w.pmUserName->actions())
            if (a->text() == caption)
                return a;
        return nullptr;
    }
    // The window reads this file only when it is constructed, so this must run before TfrmMain is
    // built.
    void writeSetXml(const QByteArray& content)
    {
        QFile f(AppFolder + "set.xml");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    void init()
    {
        // The login globals and the saved list outlive a window, so each test starts logged out
        // with nothing read.
        ResetLoginState();
        AppFolder = m_app.path() + "/";
        AppData = DataFolder::Portable(AppFolder);
        QFile::remove(AppFolder + "set.xml");
    }

    void savedAccountsAreReadAtStartButNobodyIsLoggedIn()
    {
        TestSeams seams;
        // Three entries but two names: A is saved for ORCL with p and again for X with q.
        writeSetXml(
            "<?xml version=\"1.0\" encoding=\"GB2312\"?><SetDB>"
            "<SetInfo><servername>ORCL</servername><username>A</username><userpwd>p</userpwd></SetInfo>"
            "<SetInfo><servername>X</servername><username>A</username><userpwd>q</userpwd></SetInfo>"
            "<SetInfo><servername>DEV</servername><username>B&amp;C</username><userpwd>r</userpwd></SetInfo>"
            "</SetDB>");
        TfrmMain w;
        // All three entries are kept even though the menu below shows A only once.
        QCOMPARE(SavedConnections.size(), 3);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolmarsh2.0  无登录"));
        // One item per distinct name; '&' shows as itself.
        QCOMPARE(menuCaptions(w), QStringList({QStringLiteral("登录"), "A", "B&&C"}));

        // Choosing an account from the menu logs in at once with its saved server and password; no
        // dialog is shown.
        menuItem(w, "B&&C")->trigger();
        QCOMPARE(CurrentUser, QString("B&C"));
        QCOMPARE(CurrentServer, QString("DEV"));
        QCOMPARE(CurrentPassword, QString("r"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolmarsh2.0  B&C@DEV"));
        QCOMPARE(w.lblUserCode->text(), QStringLiteral("B&C@DEV"));
        QCOMPARE(menuCaptions(w).first(), QStringLiteral("注销"));

        // The last saved entry with the name wins.
        menuItem(w, "A")->trigger();
        // A's second entry, X with q, is the one used; its first, ORCL with p, is passed over.
        QCOMPARE(CurrentServer, QString("X"));
        QCOMPARE(CurrentPassword, QString("q"));

        menuItem(w, QStringLiteral("注销"))->trigger();
        QVERIFY(CurrentUser.isEmpty() && CurrentServer.isEmpty() && CurrentPassword.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolmarsh2.0  无登录"));
        QCOMPARE(w.lblUserCode->text(), QStringLiteral("无登录"));
        QVERIFY(seams.errors.isEmpty());
    }

    void installedCopyStartsFromTheAccountsBesideIt()
    {
        // An installed copy: set.xml beside the executable gives the starting accounts while the
        // data folder has none, and is read where it is. The version label names the folders.
        TestSeams seams;
        // The data folder is a separate temporary folder, while AppFolder stays the one init set,
        // so the file beside the executable and the data folder can be told apart.
        QTemporaryDir data;
        AppData = DataFolder(DataFolder::Kind::Installed, data.path() + "/", AppFolder,
                             QStringLiteral("用户的数据文件夹（测试）"));
        writeSetXml(
            "<?xml version=\"1.0\" encoding=\"GB2312\"?><SetDB>"
            "<SetInfo><servername>ORCL</servername><username>A</username><userpwd>p</userpwd></SetInfo>"
            "</SetDB>");
        QFile beside(AppFolder + "set.xml");
        QVERIFY(beside.open(QIODevice::ReadOnly));
        // The bytes are kept to prove afterwards that reading the file did not rewrite it.
        const QByteArray before = beside.readAll();
        beside.close();
        {
            TfrmMain w;
            QCOMPARE(SavedConnections, (QList<TDBInfo>{{"ORCL", "A", "p"}}));
            QCOMPARE(w.lblVersion->toolTip().split('\n'),
                     QStringList(
                         {QStringLiteral("数据文件夹：") + QDir::toNativeSeparators(AppData.Path()),
                          QStringLiteral("用户的数据文件夹（测试）"),
                          QStringLiteral("已保存的账户取自：") + QDir::toNativeSeparators(AppFolder) +
                              QStringLiteral(
                                  "set.xml（只读；第一次保存账户时，这些账户连同新账户写入数据文件夹）")}));
        }
        QVERIFY(seams.errors.isEmpty());
        // Nothing written beside the executable: no lock, no copy, the same bytes.
        QCOMPARE(QDir(AppFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"set.xml"});
        QVERIFY(beside.open(QIODevice::ReadOnly));
        QCOMPARE(beside.readAll(), before);

        // Once the data folder has a file of its own, that one alone is read.
        SavedConnectionFile::Write(AppData.Path(), {{"DEV", "B", "q"}});
        // Login state starts over, so the second window's list comes only from its own read at
        // construction.
        ResetLoginState();
        TfrmMain w;
        QCOMPARE(SavedConnections, (QList<TDBInfo>{{"DEV", "B", "q"}}));
        QCOMPARE(w.lblVersion->toolTip().split('\n'),
                 QStringList({QStringLiteral("数据文件夹：") + QDir::toNativeSeparators(AppData.Path()),
                              QStringLiteral("用户的数据文件夹（测试）")}));
    }

    void damagedStartingAccountsStayWhereTheyAre()
    {
        // Even where the folder could be written: the starting file is the installer's, not ours.
        TestSeams seams;
        QTemporaryDir data;
        AppData = DataFolder(DataFolder::Kind::Installed, data.path() + "/", AppFolder);
        // The SetInfo element is never closed, so the file cannot be parsed.
        const QByteArray broken = "<?xml version=\"1.0\"?><SetDB><SetInfo>";
        writeSetXml(broken);
        TfrmMain w;
        // Exactly one error is reported, nothing is read, and no repaired copy appears in either
        // folder.
        QCOMPARE(seams.errors.size(), 1);
        QVERIFY2(seams.errors[0].contains(QStringLiteral("文件保持原样")), qPrintable(seams.errors[0]));
        QVERIFY(SavedConnections.isEmpty());
        QCOMPARE(QDir(AppFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"set.xml"});
        QCOMPARE(QDir(AppData.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void brokenFileIsReportedAndTheWindowOpens()
    {
        TestSeams seams;
        writeSetXml("<?xml version=\"1.0\"?><SetDB><SetInfo>");
        TfrmMain w;
        QCOMPARE(seams.errors.size(), 1);
        QVERIFY(SavedConnections.isEmpty());
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolmarsh2.0  无登录"));
    }

    void loginItemOpensTheDialogOnlyWhenLoggedOut()
    {
        TestSeams fakes;
        int dialogs = 0;
        // The dialog seam counts its calls, sets scott@ORCL and calls done(true) at once, so the
        // caption is already updated when trigger returns.
        seams().runLoginDialog = [&](std::function<void(bool)> done) {
            ++dialogs;
            CurrentUser = "scott";
            CurrentServer = "ORCL";
            done(true);
        };
        TfrmMain w;
        menuItem(w, QStringLiteral("登录"))->trigger();
        QCOMPARE(dialogs, 1);
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolmarsh2.0  scott@ORCL"));
        // The handler opens the dialog only while nobody is logged in, so the count stays at 1.
        w.btnLoginClick(); // somebody is logged in: nothing happens
        QCOMPARE(dialogs, 1);
    }

    void gridKeysMenuAndPathButtons()
    {
        TestSeams seams;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TScriptGrid& g = w.Grid();
        // Three rows, the third with the same path as the first.
        for (const char* n : {"/s/a.sql", "/s/b.sql", "/s/a.sql"})
            g.Cell(colFileName, g.AddRow()).SetAsString(n);
        g.CalculateFooter();
        g.SetSelectedRow(0);
        w.grdList->setFocus();
        // Shift+Delete hides the selected row and every row sharing its path; the footer still
        // counts 3 because the rows are hidden, not removed.
        QTest::keyClick(w.grdList, Qt::Key_Delete, Qt::ShiftModifier);
        QVERIFY(!g.RowVisible(0));
        QVERIFY(g.RowVisible(1));
        QVERIFY(!g.RowVisible(2)); // the duplicate path goes with it
        QCOMPARE(g.FooterCount(), 3);

        w.btnUnAll->trigger();
        QVERIFY(!g.Cell(colOperate, 1).AsBoolean());
        // Row 0 is hidden and still ticked after btnUnAll, so the untick reaches visible rows
        // only.
        QVERIFY(g.Cell(colOperate, 0).AsBoolean()); // hidden rows keep their ticks
        w.btnAll->trigger();
        QVERIFY(g.Cell(colOperate, 1).AsBoolean());

        w.btnEdit->trigger();
        // btnEdit opens the selected row's path through the shell seam; row 0 holds /s/a.sql.
        QCOMPARE(seams.opened, QStringList({"/s/a.sql"}));

        w.edtFileName->setText("/somewhere");
        w.edtFileName->ClearButton()->click();
        QVERIFY(w.edtFileName->text().isEmpty());
        // The clear button empties the field only; all three rows stay in the grid.
        QCOMPARE(g.RowCount(), 3);

        // The folder button: leaving the picker without a choice clears the path and the grid.
        w.edtFileName->setText("/somewhere");
        w.edtFileName->FolderButton()->click();
        QVERIFY(w.edtFileName->text().isEmpty());
        QCOMPARE(g.RowCount(), 0);
        QCOMPARE(g.FooterCount(), 0);
    }

    void refreshLoadsTheTypedFolders()
    {
        TestSeams seams;
        QTemporaryDir scripts;
        QDir(scripts.path()).mkpath("sub");
        // Three files, one of them in a subfolder; the load below counts two of them as scripts.
        for (const char* n : {"a.sql", "sub/b.pck", "c.txt.bak"}) {
            QFile f(scripts.path() + "/" + n);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        TfrmMain w;
        w.edtFileName->setText(scripts.path());
        QTest::mouseClick(w.btnLoad, Qt::LeftButton);
        QCOMPARE(w.Grid().RowCount(), 2);
        QCOMPARE(w.Grid().FooterCount(), 2);
        QVERIFY(seams.messages.isEmpty());
        w.edtFileName->setText(scripts.path() + "/missing");
        QTest::mouseClick(w.btnLoad, Qt::LeftButton);
        // A missing folder gives one message, the typed path followed directly by the notice with
        // no separator between them.
        QCOMPARE(seams.messages, QStringList({scripts.path() + QStringLiteral("/missing文件夹路径不存在!")}));
    }
};

QTEST_MAIN(TestWindowWiring)
#include "tst_window_wiring.moc"
