/*
 * Tests how tolmarsh-run turns account names into logins with passwords. CliOptions::SplitAccount
 * checks and splits each user@service name. AccountList::Resolve then picks each account's
 * password from the sources in a fixed order: the account's own variable, the shared variable, the
 * saved accounts, and last the terminal prompt. It refuses a password the client cannot take and
 * says where that password came from. AccountList::TakePasswordVariables removes every
 * TOLMARSH_PASSWORD variable from the process environment. VariableFor derives each account's
 * variable name, and Name formats an account for the run log.
 */
#include "cli/AccountList.h"
#include "cli/CliOptions.h"
#include "login/TDBInfo.h"

#include <QScopeGuard>
#include <QTest>
#include <cstdlib>

// Where tolmarsh-run takes each account's password from, that a password that would reach the
// client as commands is refused there, whichever way it came, before any client starts, and
// which account names --account takes.
class TestCliAccounts : public QObject
{
    Q_OBJECT

private slots:
    void passwordsTheClientCannotTakeAreRefused_data()
    {
        // Each row names where scott@ORCL's bad password comes from, the bad password itself, and
        // the source phrase the error must quote in its parentheses.
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("reason");
        QTest::newRow("set.xml, line break") << "saved"
                                             << "x\nhost id"
                                             << "（来自已保存的账户（set.xml））";
        QTest::newRow("accounts file, quote") << "accounts-file"
                                              << "a\"b"
                                              << "（来自账户文件 /etc/accts.xml）";
        QTest::newRow("environment, line break") << "environment"
                                                 << "tiger\n"
                                                 << "（来自环境变量 TOLMARSH_PASSWORD）";
        QTest::newRow("prompt, escape") << "prompt"
                                        << "ti\x1bger"
                                        << "（来自终端输入）";
        QTest::newRow("all accounts, DEL") << "all"
                                           << "ti\x7fger"
                                           << "（来自已保存的账户（set.xml））";
    }
    // Only scott@ORCL carries the bad password, and app@PROD always has a usable saved one, so the
    // error must name scott@ORCL whatever the source.
    void passwordsTheClientCannotTakeAreRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        CliOptions options;
        QList<TDBInfo> saved{{"PROD", "app", "fine"}};
        QString environment;
        bool prompted = false;
        // In the saved, accounts-file and all rows, the bad password is stored with the saved
        // entries, so it is found before the prompt would be reached.
        if (source == "saved" || source == "accounts-file" || source == "all")
            saved.append({"ORCL", "scott", password});
        if (source == "accounts-file")
            options.accountsFile = "/etc/accts.xml";
        // The shared variable reaches both accounts here, so nothing is prompted and the refusal
        // comes from the variable itself.
        if (source == "environment")
            environment = password;
        if (source == "all")
            options.allAccounts = true;
        else
            options.accounts = QStringList{"scott@ORCL", "app@PROD"};
        // The prompt records that it ran and answers with the row's password; only the prompt row
        // has no other source for scott@ORCL.
        const AccountList::Prompt prompt = [&](const QString&, QString& typed, QString&) {
            prompted = true;
            typed = password;
            return true;
        };

        QList<ScriptAccount> accounts;
        QString error;
        QVERIFY(!AccountList::Resolve(options, saved, environment, prompt, accounts, error));
        QVERIFY2(error.startsWith("账户 scott@ORCL 的密码" + reason + "不能使用：密码中含有"),
                 qPrintable(error));
        // A refused password from another source must not lead to a prompt, so the check happens
        // when each password is taken, not after a later source has been tried.
        QCOMPARE(prompted, source == "prompt");
    }

    // The account's own variable wins over the saved password "fine", so its line break is what
    // gets refused, and the error names that variable.
    void accountVariableIsCheckedToo()
    {
        CliOptions options;
        options.accounts = QStringList{"scott@ORCL"};
        const QList<TDBInfo> saved{{"ORCL", "scott", "fine"}};
        QList<AccountList::Resolved> accounts;
        QString error;
        QVERIFY(!AccountList::Resolve(options, saved, {{"TOLMARSH_PASSWORD_SCOTT_ORCL", "ti\nger"}}, {},
                                      accounts, error));
        QVERIFY2(
            error.startsWith("账户 scott@ORCL 的密码（来自环境变量 TOLMARSH_PASSWORD_SCOTT_ORCL）不能使用："),
            qPrintable(error));
    }

    void passwordSourcesInOrder_data()
    {
        // What is set for the account: its own variable, the shared one, a saved password, and
        // whether a terminal answers. Then the password taken and where it came from.
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("shared");
        QTest::addColumn<QString>("savedPassword");
        QTest::addColumn<bool>("terminal");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("source");
        QTest::addColumn<QString>("sourceName");
        // The source column holds the enum as an int, and -1 means no password could be found.
        const int own = int(AccountList::PasswordSource::AccountVariable);
        const int shared = int(AccountList::PasswordSource::SharedVariable);
        const int saved = int(AccountList::PasswordSource::SavedAccounts);
        const int prompt = int(AccountList::PasswordSource::Prompt);
        // Traced from the account below: APP_USER, then '_', then "//db-1.example:1521/orcl" with
        // each character outside A-Z and 0-9 turned to '_', which gives ___DB_1_EXAMPLE_1521_ORCL.
        const QString ownName = "环境变量 TOLMARSH_PASSWORD_APP_USER___DB_1_EXAMPLE_1521_ORCL";

        QTest::newRow("own variable over everything") << "p-own"
                                                      << "p-shared"
                                                      << "p-saved" << true << "p-own" << own << ownName;
        QTest::newRow("shared variable over the saved file")
            << ""
            << "p-shared"
            << "p-saved" << true << "p-shared" << shared << "环境变量 TOLMARSH_PASSWORD";
        QTest::newRow("saved file over the prompt")
            << ""
            << ""
            << "p-saved" << true << "p-saved" << saved << "已保存的账户（set.xml）";
        QTest::newRow("prompt last") << ""
                                     << ""
                                     << "" << true << "p-typed" << prompt << "终端输入";
        // "<empty>" sets both variables to the empty string. The saved password must still win, so
        // with no terminal the prompt is never called.
        QTest::newRow("empty variables count as unset")
            << "<empty>"
            << "<empty>"
            << "p-saved" << false << "p-saved" << saved << "已保存的账户（set.xml）";
        // With nothing set and no terminal, the prompt refuses and Resolve must fail with the
        // prompt's reason.
        QTest::newRow("no source at all") << ""
                                          << ""
                                          << "" << false << "" << -1 << "";
    }
    void passwordSourcesInOrder()
    {
        QFETCH(QString, own);
        QFETCH(QString, shared);
        QFETCH(QString, savedPassword);
        QFETCH(bool, terminal);
        QFETCH(QString, password);
        QFETCH(int, source);
        QFETCH(QString, sourceName);

        // An Easy Connect account, named on the command line in other case than it was saved.
        const QString account = "App_User@//db-1.example:1521/orcl";
        CliOptions options;
        options.accounts = QStringList{account};
        // The entries for other@ORCL and its TOLMARSH_PASSWORD_OTHER_ORCL variable are decoys.
        // Taking either value would show that another account's password was matched.
        QList<TDBInfo> saved{{"ORCL", "other", "p-other"}};
        if (!savedPassword.isEmpty())
            saved.append({"//DB-1.example:1521/ORCL", "app_user", savedPassword});
        AccountList::PasswordVariables variables{{"TOLMARSH_PASSWORD_OTHER_ORCL", "p-wrong"}};
        // An empty column leaves the variable unset, so unset can be told apart from the "<empty>"
        // value.
        const auto put = [&](const QString& name, const QString& value) {
            if (!value.isEmpty())
                variables.insert(name, value == "<empty>" ? QString("") : value);
        };
        put("TOLMARSH_PASSWORD_APP_USER___DB_1_EXAMPLE_1521_ORCL", own);
        put("TOLMARSH_PASSWORD", shared);
        QStringList asked;
        // The prompt records each account it is asked for and, with no terminal, fails with a
        // reason instead of a password.
        const AccountList::Prompt prompt = [&](const QString& name, QString& typed, QString& reason) {
            asked << name;
            if (!terminal) {
                reason = "no terminal";
                return false;
            }
            typed = "p-typed";
            return true;
        };

        QList<AccountList::Resolved> accounts;
        QString error;
        const bool ok = AccountList::Resolve(options, saved, variables, prompt, accounts, error);
        QCOMPARE(ok, source >= 0);
        // The prompt must be called only when no earlier source gave a password, and exactly once,
        // for this account.
        const bool asks = source == int(AccountList::PasswordSource::Prompt) || source < 0;
        QCOMPARE(asked, asks ? QStringList{account} : QStringList());
        if (!ok) {
            QCOMPARE(error, "无法得到账户 " + account + " 的密码：no terminal");
            return;
        }
        QCOMPARE(accounts.size(), 1);
        const AccountList::Resolved& r = accounts.first();
        // The resolved name keeps the command-line spelling, not the saved entry's casing.
        QCOMPARE(AccountList::Name(r.account), account);
        QCOMPARE(r.account.password, password);
        QCOMPARE(int(r.source), source);
        QCOMPARE(r.sourceName, sourceName);
        // The source name goes into messages, so it must never carry the password.
        QVERIFY(!r.sourceName.contains(password));
    }

    void withoutAPromptTheMessageNamesTheVariables()
    {
        CliOptions options;
        options.accounts = QStringList{"scott@ORCL"};
        QList<AccountList::Resolved> accounts;
        QString error;
        // There is no saved account, variable or prompt. With a default-constructed Prompt,
        // Resolve still fails and tells the user which two variables would work.
        QVERIFY(!AccountList::Resolve(options, {}, {}, {}, accounts, error));
        QVERIFY2(error.contains("TOLMARSH_PASSWORD_SCOTT_ORCL") && error.contains("TOLMARSH_PASSWORD"),
                 qPrintable(error));
    }

    // With --all-accounts and an accounts file, every saved entry is resolved, and the variables
    // still come before the saved passwords.
    void everySavedAccountTakesTheVariablesFirst()
    {
        CliOptions options;
        options.allAccounts = true;
        options.accountsFile = "/srv/accts.xml";
        const QList<TDBInfo> saved{
            {"ORCL", "scott", "old"}, {"TEST", "app", "p-test"}, {"ORCL", "SCOTT", "p-orcl"}};
        QList<AccountList::Resolved> accounts;
        QString error;
        QVERIFY2(AccountList::Resolve(options, saved, {{"TOLMARSH_PASSWORD_APP_TEST", "p-own"}}, {}, accounts,
                                      error),
                 qPrintable(error));
        // Three entries give two accounts. The merged scott@ORCL comes first and keeps the later
        // entry's password p-orcl, while app@TEST takes p-own from its own variable instead of
        // p-test.
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts.at(0).account.password, QString("p-orcl"));
        // With an accounts file given, the saved source is named after that file instead of
        // set.xml.
        QCOMPARE(accounts.at(0).sourceName, QString("账户文件 /srv/accts.xml"));
        QCOMPARE(accounts.at(1).account.password, QString("p-own"));
        QCOMPARE(accounts.at(1).source, AccountList::PasswordSource::AccountVariable);
    }

    void variableNames_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "scott"
                               << "ORCL"
                               << "TOLMARSH_PASSWORD_SCOTT_ORCL";
        QTest::newRow("net service name") << "app_1"
                                          << "prod-db.world"
                                          << "TOLMARSH_PASSWORD_APP_1_PROD_DB_WORLD";
        // c##dba becomes C__DBA and //h:1521/svc becomes __H_1521_SVC, joined by one '_' into
        // C__DBA___H_1521_SVC.
        QTest::newRow("easy connect") << "c##dba"
                                      << "//h:1521/svc"
                                      << "TOLMARSH_PASSWORD_C__DBA___H_1521_SVC";
        // One '_' per character, also beyond the BMP; no letter outside A-Z survives upper-casing.
        QTest::newRow("other letters")
            << QStringLiteral("用户\U0001F600") << QStringLiteral("straße") << "TOLMARSH_PASSWORD_____STRA_E";
    }
    void variableNames()
    {
        QFETCH(QString, user);
        QFETCH(QString, server);
        QFETCH(QString, name);
        QCOMPARE(AccountList::VariableFor(user, server), name);
    }

    void passwordVariablesLeaveTheEnvironment()
    {
        // Whatever their suffix, even bytes that are no text, none of them reaches a client.
        AccountList::TakePasswordVariables();
        const QList<QByteArray> names{"TOLMARSH_PASSWORD", "TOLMARSH_PASSWORD_SCOTT_ORCL",
                                      "TOLMARSH_PASSWORD_\xff\xfe", "TOLMARSH_PASSWORDX"};
        for (const QByteArray& name : names)
            QVERIFY(::setenv(name.constData(), ("secret-" + name.right(2)).constData(), 1) == 0);
        // TOLMARSH_PASSWORS differs only in its last letter. It must survive, which shows the
        // match is on the prefix and not on something looser.
        qputenv("TOLMARSH_PASSWORS", "kept");
        const auto cleanup = qScopeGuard([] { qunsetenv("TOLMARSH_PASSWORS"); });

        const AccountList::PasswordVariables taken = AccountList::TakePasswordVariables();
        for (const QByteArray& name : names)
            QVERIFY2(!qEnvironmentVariableIsSet(name.constData()), name.constData());
        QCOMPARE(qgetenv("TOLMARSH_PASSWORS"), QByteArray("kept"));
        // All four names are returned, the byte-only one included, and all four are removed from
        // the environment.
        QCOMPARE(taken.size(), names.size());
        QCOMPARE(taken.value("TOLMARSH_PASSWORD"), QString("secret-RD"));
        QCOMPARE(taken.value("TOLMARSH_PASSWORD_SCOTT_ORCL"), QString("secret-CL"));
        // A second call finds nothing, because taking the variables also unsets them.
        QVERIFY(AccountList::TakePasswordVariables().isEmpty());
    }

    void accountForms_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("server");
        // Each row must split at the first '@' and leave the server text exactly as written, in
        // every Easy Connect form from net service name to IPv6 with instance.
        QTest::newRow("net service name") << "scott@ORCL"
                                          << "scott"
                                          << "ORCL";
        QTest::newRow("name with - . _") << "scott@prod-db.eu_1.world"
                                         << "scott"
                                         << "prod-db.eu_1.world";
        QTest::newRow("easy connect //host:port/service") << "scott@//db.example.com:1521/orcl.example.com"
                                                          << "scott"
                                                          << "//db.example.com:1521/orcl.example.com";
        QTest::newRow("host:port/service") << "scott@db-1:1521/orcl"
                                           << "scott"
                                           << "db-1:1521/orcl";
        QTest::newRow("host/service") << "scott@10.0.0.5/orcl"
                                      << "scott"
                                      << "10.0.0.5/orcl";
        QTest::newRow("host only") << "scott@db:1522"
                                   << "scott"
                                   << "db:1522";
        QTest::newRow("server type") << "scott@db:1521/orcl:dedicated"
                                     << "scott"
                                     << "db:1521/orcl:dedicated";
        QTest::newRow("instance") << "scott@db:1521/orcl:pooled/orcl1"
                                  << "scott"
                                  << "db:1521/orcl:pooled/orcl1";
        QTest::newRow("ipv6") << "scott@//[2001:db8::1]:1521/orcl"
                              << "scott"
                              << "//[2001:db8::1]:1521/orcl";
        QTest::newRow("user with _ # $") << "c##app_1$@ORCL"
                                         << "c##app_1$"
                                         << "ORCL";
    }
    // SplitAccount must accept the name, and then Name must rebuild the original text from the
    // parts.
    void accountForms()
    {
        QFETCH(QString, account);
        QFETCH(QString, user);
        QFETCH(QString, server);
        QString gotUser;
        QString gotServer;
        QString error;
        QVERIFY2(CliOptions::SplitAccount(account, gotUser, gotServer, error), qPrintable(error));
        QCOMPARE(gotUser, user);
        QCOMPARE(gotServer, server);
        // As the run log and the reports name it.
        QCOMPARE(AccountList::Name(ScriptAccount{gotUser, "", gotServer}), account);
    }

    void refusedAccounts_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("message");
        // Every service-name refusal quotes the character in curly quotes. Control characters are
        // reported by the word 控制字符 and non-ASCII blanks by 空白字符 instead of the character itself.
        const QString charIn = "的服务名含有不允许的字符“%1”";
        QTest::newRow("no service") << "scott"
                                    << "格式不对";
        QTest::newRow("empty service") << "scott@"
                                       << "格式不对";
        QTest::newRow("empty user") << "@ORCL"
                                    << "格式不对";
        // A plain space is reported as itself, while a tab, a line break or U+2028 is reported
        // only as a control character.
        QTest::newRow("blank") << "scott@db 1/orcl" << charIn.arg(" ");
        QTest::newRow("tab") << "scott@db\t1" << charIn.arg("控制字符");
        QTest::newRow("line break") << "scott@ORCL\nconnect x" << charIn.arg("控制字符");
        QTest::newRow("line separator") << QStringLiteral("scott@ORCL\u2028x") << charIn.arg("控制字符");
        QTest::newRow("ideographic space") << QStringLiteral("scott@OR\u3000CL") << charIn.arg("空白字符");
        QTest::newRow("double quote") << "scott@\"ORCL\"" << charIn.arg("\"");
        QTest::newRow("single quote") << "scott@OR'CL" << charIn.arg("'");
        // After the first '@' the rest is the service, so a second '@' is refused as a service
        // character and not as a format error.
        QTest::newRow("second @") << "scott@a@b" << charIn.arg("@");
        QTest::newRow("substitution") << "scott@&svc" << charIn.arg("&");
        QTest::newRow("pipe") << "scott@db|x" << charIn.arg("|");
        QTest::newRow("redirect") << "scott@db>x" << charIn.arg(">");
        // A user such as scott/tiger is refused for its '/', so a password cannot be given inside
        // the account name. A leading '-' in the user name is refused as well.
        QTest::newRow("password in user") << "scott/tiger@ORCL"
                                          << "的用户名含有不允许的字符“/”";
        QTest::newRow("dash in user") << "-x@ORCL"
                                      << "的用户名含有不允许的字符“-”";
        // These names use only allowed characters but fit neither form. For example, host:port:sid
        // is refused although host:port/service is accepted.
        const QString form = "既不是网络服务名，也不是 Easy Connect 写法";
        QTest::newRow("port not a number") << "scott@db:port/orcl" << form;
        QTest::newRow("single leading slash") << "scott@/orcl" << form;
        QTest::newRow("empty host") << "scott@//:1521/orcl" << form;
        QTest::newRow("too many parts") << "scott@db:1521/orcl/inst/x" << form;
        QTest::newRow("trailing slash") << "scott@db:1521/orcl/" << form;
        QTest::newRow("host:port:sid") << "scott@db:1521:orcl" << form;
        QTest::newRow("unclosed bracket") << "scott@[::1:1521/orcl" << form;
    }
    void refusedAccounts()
    {
        QFETCH(QString, account);
        QFETCH(QString, message);
        QString user;
        QString server;
        QString error;
        QVERIFY(!CliOptions::SplitAccount(account, user, server, error));
        // Every message starts with the account quoted in full, so the user can see which argument
        // was refused.
        QVERIFY2(error.startsWith("账户“" + account + "”") && error.contains(message), qPrintable(error));
    }

    void passwordsTheClientCanTakeAreTakenAsTheyAre()
    {
        // Blanks, '@', '/', quotes other than '"' and non-ASCII are fine: the logon check quotes
        // the password.
        CliOptions options;
        // a@S1 takes its saved password, and b@S2 has no saved entry, so it falls through to the
        // prompt. The result keeps the command-line order.
        options.accounts = QStringList{"a@S1", "b@S2"};
        const QList<TDBInfo> saved{{"S1", "a", " p@w/d "}};
        const AccountList::Prompt prompt = [](const QString&, QString& typed, QString&) {
            typed = QStringLiteral("密码;'%");
            return true;
        };
        QList<ScriptAccount> accounts;
        QString error;
        // The shared-variable argument is an empty QString, so the shared variable takes no part
        // and the saved password and the prompt are reached.
        QVERIFY2(AccountList::Resolve(options, saved, QString(), prompt, accounts, error), qPrintable(error));
        QCOMPARE(accounts.size(), 2);
        // The leading and trailing blanks must survive, so passwords are not trimmed.
        QCOMPARE(accounts.at(0).password, QStringLiteral(" p@w/d "));
        QCOMPARE(accounts.at(1).password, QStringLiteral("密码;'%"));
    }
};

// QTEST_GUILESS_MAIN runs the tests without a GUI application. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestCliAccounts)
#include "tst_cli_accounts.moc"
