// What the window shows of a batch beyond the outcomes: the progress in the status bar, the
// running row, and the run log from the grid's menu.
#include "ScriptedClient.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "exec/BatchLogger.h"
#include "login/LoginState.h"
#include "scripts/TElidedLabel.h"
#include "scripts/TScriptGrid.h"
#include "scripts/UntMain.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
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
        // An installed copy: the logs go to the data folder, never beside the executable.
        AppFolder = m_app.path() + "/app/";
        AppData = DataFolder(DataFolder::Kind::Installed, m_app.path() + "/data/", AppFolder);
        QDir(m_app.path()).removeRecursively();
        QVERIFY(QDir().mkpath(AppFolder) && QDir().mkpath(AppData.Path()));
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
        seams().startClient = ScriptedClient([&](const ConsoleRun& run, ConsoleResult& result) {
            during << w.lblProgress->FullText();
            runningRows << g.RunningRow();
            if (runningRows.size() == 1) {
                // Stop while the first file runs: the progress says the batch ends after it.
                w.btnStop->click();
                during << w.lblProgress->FullText();
            }
            if (run.output)
                run.output("some output\n");
            result.exitCode = 0;
            return 0;
        });
        w.btnExecute->click();
        QVERIFY(WaitIdle(w.Engine()));

        QCOMPARE(runningRows, QList<int>{0});
        QVERIFY2(during.value(0).startsWith(QStringLiteral("正在执行 1/2")), qPrintable(during.value(0)));
        QVERIFY2(during.value(1).contains(QStringLiteral("当前文件执行完毕后结束")),
                 qPrintable(during.value(1)));
        QVERIFY2(w.lblProgress->FullText().startsWith(QStringLiteral("上次执行：成功 1  失败 0  未执行 1")),
                 qPrintable(w.lblProgress->FullText()));
        QCOMPARE(g.RunningRow(), -1);
        // The progress stands between the account and the version.
        QVERIFY(w.lblProgress->geometry().left() > w.lblUserCode->geometry().right());
        QVERIFY(w.lblProgress->geometry().right() < w.lblVersion->geometry().left());

        // The grid's menu: the four items, then the log and the ledger's history.
        const QList<QAction*> items = w.pmGrid->actions();
        QCOMPARE(items.size(), 6);
        QCOMPARE(items.at(4), w.btnViewLog);
        QCOMPARE(w.btnViewLog->text(), QStringLiteral("查看运行日志"));
        QCOMPARE(items.at(5), w.btnHistory);
        QCOMPARE(w.btnHistory->text(), QStringLiteral("执行历史"));
        g.SetSelectedRow(0);
        w.btnViewLog->trigger();
        QCOMPARE(fakes.opened.size(), 1);
        QCOMPARE(fakes.opened[0], w.Logger().LogPath());
        QCOMPARE(QFileInfo(fakes.opened[0]).dir().absolutePath(), QDir(AppData.LogsFolder()).absolutePath());
        QVERIFY(w.Logger().EntryLine("/s/a.sql") > 0);
        QVERIFY(QDir(AppFolder).isEmpty());
        // The log's head names the data folder.
        QFile log(fakes.opened[0]);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(log.readAll())
                     .split('\n')
                     .contains("数据文件夹: " + QDir::toNativeSeparators(AppData.Path())),
                 qPrintable(fakes.opened[0]));
    }

    void afterARestartTheNewestLogOpens()
    {
        // An earlier process left its logs in the data folder; this one has run nothing yet.
        const QString logs = AppData.LogsFolder() + "/";
        for (const char* name : {"20240102-080000.log", "20240102-080000-2.log", "20240101-235959.log"})
            QVERIFY(!WriteTestFile(logs + QString::fromLatin1(name), "Tolmarsh 运行日志\n").isEmpty());
        QVERIFY(!WriteTestFile(logs + "notes.txt", "x\n").isEmpty());

        TestSeams fakes;
        TfrmMain w;
        QVERIFY(w.Logger().LogPath().isEmpty());
        w.btnViewLog->trigger();
        QCOMPARE(fakes.opened, QStringList{logs + "20240102-080000-2.log"});
        QVERIFY(fakes.messages.isEmpty());

        // Without a program for it the operator learns where the log is.
        fakes.shellOpenAnswer = false;
        w.btnViewLog->trigger();
        QCOMPARE(fakes.messages,
                 QStringList{
                     QStringLiteral("无法打开运行日志：本机没有可以打开此文件的程序。\r\n请手动打开：\r\n") +
                     logs + "20240102-080000-2.log"});
    }

    void stopNoticeFitsBesideTheVersion()
    {
        TestSeams fakes;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TScriptGrid& g = w.Grid();
        for (const char* name : {"/s/a.sql", "/s/b.sql"})
            g.Cell(colFileName, g.AddRow()).SetAsString(QString::fromLatin1(name));
        const QString stopped = QStringLiteral("已停止：当前文件执行完毕后结束");
        const QRect version = w.lblVersion->geometry();
        QLabel* progress = w.lblProgress;
        // What the label shows fits in it: the whole text, or a cut one ending in "…" with the whole
        // text as its tooltip.
        const auto fits = [progress] {
            const QString shown = progress->text();
            if (QFontMetrics(progress->font()).horizontalAdvance(shown) > progress->contentsRect().width())
                return QStringLiteral("too wide for %1 px: %2")
                    .arg(progress->contentsRect().width())
                    .arg(shown);
            if (!progress->toolTip().isEmpty() && !shown.endsWith(QChar(0x2026)))
                return QStringLiteral("a tooltip beside an uncut text: %1").arg(shown);
            return QString();
        };
        QStringList problems;
        QStringList tips;
        QStringList wideTexts;
        QStringList wideTips;
        seams().startClient = ScriptedClient([&](const ConsoleRun&, ConsoleResult& result) {
            w.btnStop->click();
            problems << fits();
            tips << progress->toolTip();
            // A wider window makes room: the whole text shows and the tooltip goes.
            w.resize(1600, w.height());
            if (!QTest::qWaitFor([&] { return w.width() == 1600; }, 30000))
                problems << QStringLiteral("the window did not widen");
            problems << fits();
            wideTexts << progress->text();
            wideTips << progress->toolTip();
            w.resize(796, w.height());
            if (!QTest::qWaitFor([&] { return w.width() == 796; }, 30000))
                problems << QStringLiteral("the window did not narrow");
            problems << fits();
            tips << progress->toolTip();
            result.exitCode = 0;
            return 0;
        });
        w.btnExecute->click();
        QVERIFY(WaitIdle(w.Engine()));

        QCOMPARE(problems, QStringList({QString(), QString(), QString()}));
        QCOMPARE(tips.size(), 2);
        for (const QString& tip : std::as_const(tips))
            QVERIFY2(tip.startsWith(QStringLiteral("正在执行 1/2")) && tip.endsWith(stopped),
                     qPrintable(tip));
        QVERIFY2(wideTexts.value(0).endsWith(stopped), qPrintable(wideTexts.value(0)));
        QCOMPARE(wideTips, QStringList{QString()});
        QCOMPARE(w.lblVersion->geometry(), version);
        QCOMPARE(version, QRect(528, 8, 264, 16));
        QVERIFY(progress->geometry().right() < version.left());
    }
};

QTEST_MAIN(TestWindowRunLog)
#include "tst_window_runlog.moc"
