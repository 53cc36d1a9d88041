#include "TestFiles.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "login/LoginState.h"
#include "scripts/TButtonEdit.h"
#include "scripts/TScriptGrid.h"
#include "scripts/UntMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// A whole batch through the real runner: the tool writes wrappers, starts a small client program
// found through ORACLE_HOME, reads its output and records every outcome.
class TestBatchClient : public QObject
{
    Q_OBJECT
    QTemporaryDir m_root;

    // Logs scott/tiger in to ORCL, with a fresh application folder at app.
    void logInWith(const QString& app)
    {
        ResetLoginState();
        CurrentUser = "scott";
        CurrentPassword = "tiger";
        CurrentServer = "ORCL";
        AppFolder = app;
        AppData = DataFolder::Portable(AppFolder);
        QDir().mkpath(AppFolder);
    }

private slots:
    void initTestCase()
    {
        const QString home = m_root.path() + "/home";
        // The client logs its logon, the password it read from its standard input and which
        // script each wrapper names, and fails a script that says FAIL the way the real client
        // reports a statement error. The look at the account's invalid objects around the batch
        // finds none.
        WriteTestFile(home + "/bin/sqlplus",
                      "#!/bin/sh\n"
                      "if [ \"$1\" = -L ]; then cat >/dev/null; echo TOLMARSH_CHECK_DONE; exit 0; fi\n"
                      "IFS= read -r pw\n"
                      "wrapper=${2#@}\n"
                      "script=$(sed -n \"s/^@ '\\(.*\\)';$/\\1/p\" \"$wrapper\")\n"
                      "echo \"$1 [$pw] $script\" >> \"" +
                          m_root.path().toUtf8() +
                          "/runs.log\"\n"
                          "echo\n"
                          "if grep -q FAIL \"$script\"; then\n"
                          "  printf 'select * from missing\\n              *\\nERROR at line 1:\\n'\n"
                          "  printf 'ORA-00942: table or view does not exist\\n\\n'\n"
                          "fi\n"
                          "echo 'Table created.'\n"
                          "exit 0\n",
                      true);
        qputenv("ORACLE_HOME", home.toUtf8());
        const QString s = m_root.path() + "/scripts";
        WriteTestFile(s + "/01 tables.sql", "create table t(x number);\n");
        WriteTestFile(s + "/02/view.vw", "FAIL\n");
        WriteTestFile(s + "/03.pck", "create package p;\n");
        WriteTestFile(s + "/04.sql", "FAIL\n");
        WriteTestFile(s + "/05.sql", "commit;\n");
    }

    void runsTheTickedFilesThroughTheClient()
    {
        TestSeams fakes;
        QList<int> answers = {1, 0}; // Ignore the first failure, OK on the second
        seams().showErrorDialog = [&](const QString& text, std::function<void(ErrorChoice)> done) {
            fakes.errorDialogs << text;
            done(answers.takeFirst() == 1 ? ErrorChoice::Ignore : ErrorChoice::Ok);
        };
        logInWith(m_root.path() + "/app/");

        TfrmMain w;
        TScriptGrid& g = w.Grid();
        w.edtFileName->setText(m_root.path() + "/scripts");
        w.btnLoadClick();
        g.HeaderClick(colFileName);
        QCOMPARE(g.RowCount(), 5);
        g.Cell(colOperate, 2).SetAsBoolean(false); // 03.pck does not run

        w.btnExecuteClick();
        QVERIFY(WaitIdle(w.Engine()));

        QFile log(m_root.path() + "/runs.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QString s = m_root.path() + "/scripts/";
        QCOMPARE(
            QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts),
            QStringList({"scott@ORCL [tiger] " + s + "01 tables.sql",
                         "scott@ORCL [tiger] " + s + "02/view.vw", "scott@ORCL [tiger] " + s + "04.sql"}));
        QList<int> statuses;
        QList<bool> ticks;
        for (int r = 0; r < g.RowCount(); ++r) {
            statuses << g.Cell(colImage, r).AsInteger();
            ticks << g.Cell(colOperate, r).AsBoolean();
        }
        QCOMPARE(statuses, QList<int>({0, 1, -1, 1, -1}));
        QCOMPARE(ticks, QList<bool>({false, false, false, true, true}));
        QCOMPARE(fakes.errorDialogs.size(), 2);
        // The account's objects were looked at, before and after, and nothing new is invalid.
        QCOMPARE(fakes.messages, QStringList());
        const QString error = g.Cell(colErrInfo, 1).AsString();
        QCOMPARE(error, fakes.errorDialogs.first());
        QVERIFY2(error.startsWith(QStringLiteral("命令: scott@ORCL @") + AppFolder + "Temp/Import_view.sql "),
                 qPrintable(error));
        QVERIFY2(error.contains("ORA-00942: table or view does not exist\r\n"), qPrintable(error));
        QVERIFY(error.endsWith(QStringLiteral("请检查命令或者脚本\r\n")));
        QVERIFY(!error.contains("tiger"));
        QVERIFY(QDir(AppFolder + "Temp").entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void aNameThatWouldSmuggleSqlFailsItsRow()
    {
        // A file name with line breaks would put a statement of its own into the wrapper; its row
        // fails without any client run, and the batch goes on after Ignore.
        TestSeams fakes;
        seams().showErrorDialog = [&](const QString& text, std::function<void(ErrorChoice)> done) {
            fakes.errorDialogs << text;
            done(ErrorChoice::Ignore);
        };
        logInWith(m_root.path() + "/app2/");
        const QString s = m_root.path() + "/smuggle";
        WriteTestFile(s + "/01 ok.sql", "commit;\n");
        WriteTestFile(s + "/02.sql\nDROP TABLE pwned;\n--.sql", "commit;\n");
        WriteTestFile(s + "/03 ok.sql", "commit;\n");
        QFile::remove(m_root.path() + "/runs.log");

        TfrmMain w;
        TScriptGrid& g = w.Grid();
        w.edtFileName->setText(s);
        w.btnLoadClick();
        g.HeaderClick(colFileName);
        QCOMPARE(g.RowCount(), 3);
        w.btnExecuteClick();
        QVERIFY(WaitIdle(w.Engine()));

        QFile log(m_root.path() + "/runs.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts),
                 QStringList(
                     {"scott@ORCL [tiger] " + s + "/01 ok.sql", "scott@ORCL [tiger] " + s + "/03 ok.sql"}));
        QCOMPARE(g.Cell(colImage, 1).AsInteger(), 1);
        QCOMPARE(fakes.errorDialogs.size(), 1);
        QVERIFY2(fakes.errorDialogs.first().contains("/02.sql\\nDROP TABLE pwned;\\n--.sql"),
                 qPrintable(fakes.errorDialogs.first()));
        QVERIFY(QDir(AppFolder + "Temp").entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
};

QTEST_MAIN(TestBatchClient)
#include "tst_batch_client.moc"
