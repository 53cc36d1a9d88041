/*
 * Tests the account menu built from the global login state: which items BuildItems offers, and how
 * SwitchUser, given a caption, picks a saved entry or leaves the current account alone. The tests
 * set the globals (CurrentUser, SavedConnections and the rest) directly, call AccountMenu, and
 * read the globals back. ResetLoginState runs before and after each test so no row sees another's
 * state. The last test installs TestSeams so messages are collected rather than shown. It checks
 * that saved passwords the client cannot take are passed over and reported.
 */
#include "LoginTestSupport.h"
#include "TestSeams.h"
#include "login/AccountMenu.h"
#include "login/LoginState.h"

#include <QTest>
// Lets a list of menu items be a data column.
Q_DECLARE_METATYPE(QList<AccountMenuItem>)

namespace {

// One saved entry per name, with server "SRV_"+name and password "PW_"+name. For example,
// Users({"A"}) gives {"SRV_A", "A", "PW_A"}.
QList<TDBInfo> Users(const QStringList& names)
{
    QList<TDBInfo> list;
    for (const QString& name : names)
        list.append({"SRV_" + name, name, "PW_" + name});
    return list;
}

} // namespace

class TestAccountMenu : public QObject
{
    Q_OBJECT

private slots:
    void init() { ResetLoginState(); }
    void cleanup() { ResetLoginState(); }

    void buildItems_data();
    void buildItems();
    void switchUser_data();
    void switchUser();
    void logoutKeepsSavedStateAndTheOfferToSwitch();
    void switchPassesOverPasswordsTheClientCannotTake_data();
    void switchPassesOverPasswordsTheClientCannotTake();
};

// The first item is Login when no one is logged in, and Logout otherwise. Then comes one
// SwitchUser item per distinct saved user name, in the order each name is first seen. Repeats get
// no item, and names differ by letter case. A saved name equal to the first item's caption gets no
// item. The other fixed caption is listed like any name.
void TestAccountMenu::buildItems_data()
{
    QTest::addColumn<QString>("currentUser");
    QTest::addColumn<QList<TDBInfo>>("saved");
    QTest::addColumn<QList<AccountMenuItem>>("expected");

    using I = AccountMenuItem;
    QTest::newRow("nobody, nothing saved") << "" << QList<TDBInfo>{} << QList<I>{{I::Login, "登录"}};
    QTest::newRow("logged in, nothing saved") << "scott" << QList<TDBInfo>{} << QList<I>{{I::Logout, "注销"}};
    QTest::newRow("A, A, B: the repeat gets no item")
        << "A" << Users({"A", "A", "B"})
        << QList<I>{{I::Logout, "注销"}, {I::SwitchUser, "A"}, {I::SwitchUser, "B"}};
    QTest::newRow("nobody still lists the saved users")
        << "" << Users({"B", "A", "B"})
        << QList<I>{{I::Login, "登录"}, {I::SwitchUser, "B"}, {I::SwitchUser, "A"}};
    QTest::newRow("letter case counts")
        << "" << Users({"scott", "SCOTT", "scott"})
        << QList<I>{{I::Login, "登录"}, {I::SwitchUser, "scott"}, {I::SwitchUser, "SCOTT"}};
    QTest::newRow("a user named like the first item gets none")
        << "x" << Users({"注销", "登录"}) << QList<I>{{I::Logout, "注销"}, {I::SwitchUser, "登录"}};
}

// Caption and kind are compared one item at a time, so a failure names the first item and field
// that differ.
void TestAccountMenu::buildItems()
{
    QFETCH(QString, currentUser);
    QFETCH(QList<TDBInfo>, saved);
    QFETCH(QList<AccountMenuItem>, expected);
    CurrentUser = currentUser;
    SavedConnections = saved;

    const QList<AccountMenuItem> items = AccountMenu::BuildItems();
    QCOMPARE(items.size(), expected.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i].caption, expected[i].caption);
        QCOMPARE(items[i].kind, expected[i].kind);
    }
}

// Only an exact, case-sensitive match of the whole caption chooses an entry. Blanks are kept, a
// doubled ampersand is not undone, and a name that merely contains or is contained in the caption
// does not match. Of several exact matches, the last one in the list wins. With no match, the
// account stays "before".
void TestAccountMenu::switchUser_data()
{
    QTest::addColumn<QList<TDBInfo>>("saved");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<TDBInfo>("expected");

    const TDBInfo before{"OLD_SRV", "old", "old_pw"};
    QTest::newRow("scott2 then scott: choosing scott2")
        << Users({"scott2", "scott"}) << "scott2" << TDBInfo{"SRV_scott2", "scott2", "PW_scott2"};
    QTest::newRow("app_test then app: choosing app_test")
        << QList<TDBInfo>{{"TESTDB", "app_test", "t"}, {"PRODDB", "app", "p"}} << "app_test"
        << TDBInfo{"TESTDB", "app_test", "t"};
    QTest::newRow("app_test then app: choosing app")
        << QList<TDBInfo>{{"TESTDB", "app_test", "t"}, {"PRODDB", "app", "p"}} << "app"
        << TDBInfo{"PRODDB", "app", "p"};
    QTest::newRow("only a shorter name saved: no switch") << Users({"app"}) << "app_test" << before;
    QTest::newRow("only a longer name saved: no switch") << Users({"app_test"}) << "app" << before;
    QTest::newRow("the exact name wins over a later contained one")
        << QList<TDBInfo>{{"S1", "ab", "p1"}, {"S2", "a", "p2"}, {"S3", "b", "p3"}} << "ab"
        << TDBInfo{"S1", "ab", "p1"};
    // "ab" appears at S1 and S3, with the contained names "a" and "b" around them. S3 is the last
    // exact entry, so it is chosen.
    QTest::newRow("repeated exact name among contained ones: the last exact entry")
        << QList<TDBInfo>{{"S1", "ab", "p1"}, {"S2", "a", "p2"}, {"S3", "ab", "p3"}, {"S4", "b", "p4"}}
        << "ab" << TDBInfo{"S3", "ab", "p3"};
    QTest::newRow("blanks around the caption are part of it") << Users({"scott"}) << " scott " << before;
    QTest::newRow("scott2 then scott: choosing scott")
        << Users({"scott2", "scott"}) << "scott" << TDBInfo{"SRV_scott", "scott", "PW_scott"};
    QTest::newRow("scott then scott2: the later longer name wins")
        << Users({"scott", "scott2"}) << "scott2" << TDBInfo{"SRV_scott2", "scott2", "PW_scott2"};
    QTest::newRow("repeated name: the last entry's server and password")
        << QList<TDBInfo>{{"S1", "A", "p1"}, {"S2", "B", "p2"}, {"S3", "A", "p3"}} << "A"
        << TDBInfo{"S3", "A", "p3"};
    QTest::newRow("case-sensitive") << Users({"SCOTT"}) << "scott" << before;
    // "A" still picks S1; the entry with an empty user name after it is never taken.
    QTest::newRow("empty user name never matches")
        << QList<TDBInfo>{{"S1", "A", "p1"}, {"S2", "", "p2"}} << "A" << TDBInfo{"S1", "A", "p1"};
    QTest::newRow("decorated caption splitting the name matches nothing")
        << Users({"a&b"}) << "a&&b" << before;
}

// Besides the current server, user and password, SwitchUser must leave the saved list,
// StoppedServer and RememberUser exactly as they were set here.
void TestAccountMenu::switchUser()
{
    QFETCH(QList<TDBInfo>, saved);
    QFETCH(QString, caption);
    QFETCH(TDBInfo, expected);
    CurrentServer = "OLD_SRV";
    CurrentUser = "old";
    CurrentPassword = "old_pw";
    StoppedServer = "STOPPED";
    RememberUser = false;
    SavedConnections = saved;

    AccountMenu::SwitchUser(caption);
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), expected);
    QCOMPARE(SavedConnections, saved);
    QCOMPARE(StoppedServer, QString("STOPPED"));
    QCOMPARE(RememberUser, false);
}

// Logout clears only the current account; the saved list still gives Login plus one switch item
// each for scott and system. Choosing items[2], the caption "system", then switches to that saved
// entry.
void TestAccountMenu::logoutKeepsSavedStateAndTheOfferToSwitch()
{
    CurrentServer = "ORCL";
    CurrentUser = "scott";
    CurrentPassword = "tiger";
    StoppedServer = "STOPPED";
    RememberUser = false;
    SavedConnections = Users({"scott", "system"});

    AccountMenu::Logout();
    QVERIFY(CurrentServer.isEmpty());
    QVERIFY(CurrentUser.isEmpty());
    QVERIFY(CurrentPassword.isEmpty());
    QCOMPARE(StoppedServer, QString("STOPPED"));
    QCOMPARE(RememberUser, false);
    QCOMPARE(SavedConnections, Users({"scott", "system"}));

    const QList<AccountMenuItem> items = AccountMenu::BuildItems();
    QCOMPARE(items.size(), 3);
    QCOMPARE(items.first().kind, AccountMenuItem::Login);

    AccountMenu::SwitchUser(items[2].caption);
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), Users({"system"}).first());
}

// Every saved entry for the chosen name is checked, not just the one taken. Each bad password
// (line break, double quote, control character) is passed over and reported, with a message naming
// user@server. The last clean exact entry wins. If none is clean, the account stays "before".
// Entries for other names are not checked, so they give no message.
void TestAccountMenu::switchPassesOverPasswordsTheClientCannotTake_data()
{
    QTest::addColumn<QList<TDBInfo>>("saved");
    QTest::addColumn<TDBInfo>("expected");
    QTest::addColumn<QString>("message");
    // Saved by hand: the dialog never lets such a password in, the file does.
    const TDBInfo before{"OLD_SRV", "old", "old_pw"};
    QTest::newRow("line break: the account stays as it was")
        << QList<TDBInfo>{{"ORCL", "A", "x\nhost rm -rf ~"}} << before
        << "已保存的账号A@ORCL的密码中含有换行符";
    QTest::newRow("quote in the last entry: the earlier one is taken")
        << QList<TDBInfo>{{"S1", "A", "good"}, {"S2", "A", "a\"b"}} << TDBInfo{"S1", "A", "good"}
        << "已保存的账号A@S2的密码中含有双引号";
    QTest::newRow("escape in an earlier entry: the later one is taken as before")
        << QList<TDBInfo>{{"S1", "A", "\x1b[2J"}, {"S2", "A", "good"}} << TDBInfo{"S2", "A", "good"}
        << "已保存的账号A@S1的密码中含有控制字符 U+001B";
    QTest::newRow("other entries are not looked at")
        << QList<TDBInfo>{{"S1", "B", "x\ny"}, {"S2", "A", "good"}} << TDBInfo{"S2", "A", "good"} << "";
}

void TestAccountMenu::switchPassesOverPasswordsTheClientCannotTake()
{
    QFETCH(QList<TDBInfo>, saved);
    QFETCH(TDBInfo, expected);
    QFETCH(QString, message);
    // Collects shown messages into seams.messages for the checks below.
    TestSeams seams;
    CurrentServer = "OLD_SRV";
    CurrentUser = "old";
    CurrentPassword = "old_pw";
    SavedConnections = saved;

    AccountMenu::SwitchUser("A");
    QCOMPARE((TDBInfo{CurrentServer, CurrentUser, CurrentPassword}), expected);
    QCOMPARE(SavedConnections, saved);
    if (message.isEmpty()) {
        QCOMPARE(seams.messages, QStringList());
    } else {
        QCOMPARE(seams.messages.size(), 1);
        // Only the start of the message is fixed; the rest of it is free.
        QVERIFY2(seams.messages.first().startsWith(message), qPrintable(seams.messages.first()));
    }
}

QTEST_GUILESS_MAIN(TestAccountMenu)
#include "test_account_menu.moc"
