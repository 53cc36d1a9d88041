// What the window shows of a batch beyond the outcomes: the progress in the status bar, the
// running row, and the run log from the grid's menu.
#include "TestSeams.h"
#include "exec/BatchLogger.h"
#include "login/LoginState.h"
#include "scripts/TScriptGrid.h"
#include "scripts/UntMain.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class TestWindowRunLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;

private slots:
    void init()
    {
        ResetLoginState();
        AppFolder = m_app.path() + "/";
        CurrentUser = "scott";
        CurrentPassword = "tiger";
        CurrentServer = "ORCL";
    }

    void progressRunningRowAndLog()
    {
        TestSeams fakes;
        TfrmMain w;
        TScriptGrid& g = w.Grid();
        for (const char* name : {"/s/a.sql", "/s/b.sql"})
            g.Cell(colFileName, g.AddRow()).SetAsString(QString::fromLatin1(name));

        // Before any batch there is no log to open.
        w.btnViewLog->trigger();
        QCOMPARE(fakes.messages.size(), 1);
        QVERIFY(fakes.opened.isEmpty());

        QStringList during;
        QList<int> runningRows;
        seams().runConsoleProcess = [&](ConsoleRun& run) {
            during << w.lblProgress->text();
            runningRows << g.RunningRow();
            if (runningRows.size() == 1) {
                // Stop while the first file runs: the progress says the batch ends after it.
                w.btnStop->click();
                during << w.lblProgress->text();
            }
            if (run.output)
                run.output("some output\n");
            run.exitCode = 0;
            return 0;
        };
        w.btnExecute->click();

        QCOMPARE(runningRows, QList<int>{0});
        QVERIFY2(during.value(0).startsWith(QStringLiteral("正在执行 1/2")), qPrintable(during.value(0)));
        QVERIFY2(during.value(1).contains(QStringLiteral("当前文件执行完毕后结束")),
                 qPrintable(during.value(1)));
        QVERIFY2(w.lblProgress->text().startsWith(QStringLiteral("上次执行：成功 1  失败 0  未执行 1")),
                 qPrintable(w.lblProgress->text()));
        QCOMPARE(g.RunningRow(), -1);
        // The progress stands between the account and the version.
        QVERIFY(w.lblProgress->geometry().left() > w.lblUserCode->geometry().right());
        QVERIFY(w.lblProgress->geometry().right() < w.lblVersion->geometry().left());

        // The grid's menu: the four items, then the log.
        const QList<QAction*> items = w.pmGrid->actions();
        QCOMPARE(items.size(), 5);
        QCOMPARE(items.last(), w.btnViewLog);
        QCOMPARE(w.btnViewLog->text(), QStringLiteral("查看运行日志"));
        g.SetSelectedRow(0);
        w.btnViewLog->trigger();
        QCOMPARE(fakes.opened.size(), 1);
        QCOMPARE(fakes.opened[0], w.Logger().LogPath());
        QCOMPARE(QFileInfo(fakes.opened[0]).dir().absolutePath(), QDir(AppFolder + "Logs").absolutePath());
        QVERIFY(w.Logger().EntryLine("/s/a.sql") > 0);
    }
};

QTEST_MAIN(TestWindowRunLog)
#include "tst_window_runlog.moc"
