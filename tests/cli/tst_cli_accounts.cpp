#include "cli/AccountList.h"
#include "cli/CliOptions.h"
#include "login/TDBInfo.h"

#include <QTest>

// Where tolmarsh-run takes each account's password from, and that a password that would reach
// the client as commands is refused there, whichever way it came, before any client starts.
class TestCliAccounts : public QObject
{
    Q_OBJECT

private slots:
    void passwordsTheClientCannotTakeAreRefused_data()
    {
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
    void passwordsTheClientCannotTakeAreRefused()
    {
        QFETCH(QString, source);
        QFETCH(QString, password);
        QFETCH(QString, reason);
        CliOptions options;
        QList<TDBInfo> saved{{"PROD", "app", "fine"}};
        QString environment;
        bool prompted = false;
        if (source == "saved" || source == "accounts-file" || source == "all")
            saved.append({"ORCL", "scott", password});
        if (source == "accounts-file")
            options.accountsFile = "/etc/accts.xml";
        if (source == "environment")
            environment = password;
        if (source == "all")
            options.allAccounts = true;
        else
            options.accounts = QStringList{"app@PROD", "scott@ORCL"};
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
        QCOMPARE(prompted, source == "prompt");
    }

    void passwordsTheClientCanTakeAreTakenAsTheyAre()
    {
        // Blanks, '@', '/', quotes other than '"' and non-ASCII are fine: the logon check quotes
        // the password.
        CliOptions options;
        options.accounts = QStringList{"a@S1", "b@S2"};
        const QList<TDBInfo> saved{{"S1", "a", " p@w/d "}};
        const AccountList::Prompt prompt = [](const QString&, QString& typed, QString&) {
            typed = QStringLiteral("密码;'%");
            return true;
        };
        QList<ScriptAccount> accounts;
        QString error;
        QVERIFY2(AccountList::Resolve(options, saved, QString(), prompt, accounts, error), qPrintable(error));
        QCOMPARE(accounts.size(), 2);
        QCOMPARE(accounts.at(0).password, QStringLiteral(" p@w/d "));
        QCOMPARE(accounts.at(1).password, QStringLiteral("密码;'%"));
    }
};

QTEST_GUILESS_MAIN(TestCliAccounts)
#include "tst_cli_accounts.moc"
