// The status bar's progress text during a batch and after it.
#include "foundation/ManualClock.h"
#include "scripts/BatchProgress.h"

#include <QTest>

// Qt Test cases for BatchProgress, driven by a ManualClock so every elapsed time is exact and
// never read from the wall clock.
class TestBatchProgress : public QObject
{
    Q_OBJECT

private slots:
    // These rows show that seconds are truncated, not rounded (999 ms gives 0:00), and that an
    // hour field appears past 60 minutes: 3723000 ms is 3723 s, which is 1 h 2 min 3 s.
    void durations_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0:00";
        QTest::newRow("under a second") << qint64(999) << "0:00";
        QTest::newRow("65 s") << qint64(65000) << "1:05";
        QTest::newRow("12 minutes") << qint64(12 * 60000) << "12:00";
        QTest::newRow("past an hour") << qint64(3723000) << "1:02:03";
    }
    void durations()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        QCOMPARE(BatchProgress::Duration(ms), text);
    }

    void duringAndAfterABatch()
    {
        ManualClock clock(QDateTime(QDate(2025, 1, 1), QTime(8, 0)));
        BatchProgress progress(clock);
        QCOMPARE(progress.Text(), QString());

        // This second passes before BatchStarted, so neither timer counts it; the batch time later
        // reads 12:05, not 12:06.
        clock.Advance(1000);
        progress.BatchStarted({"scott", "tiger", "ORCL"}, 3);
        progress.FileStarted({0, "/s/a.sql", 1, 3});
        clock.Advance(5000);
        QCOMPARE(progress.Text(), QStringLiteral("正在执行 1/3  本文件 0:05  本批 0:05"));
        FileRun run;
        run.result = RunResult::Succeeded;
        progress.FileFinished(run);
        // The per-file timer restarts with each file while the batch timer keeps running, so 5 s
        // plus 12 min gives 12:05.
        progress.FileStarted({1, "/s/b.sql", 2, 3});
        clock.Advance(12 * 60000);
        QCOMPARE(progress.Text(), QStringLiteral("正在执行 2/3  本文件 12:00  本批 12:05"));

        // The end of a batch only the window brings about says nothing of its own.
        progress.StopRequested(StopReason::RowsReplaced);
        QVERIFY(!progress.Text().contains(QStringLiteral("已停止")));
        // After Stop the operator sees that the batch ends with the running file.
        progress.StopRequested(StopReason::Operator);
        QVERIFY(progress.Text().endsWith(QStringLiteral("已停止：当前文件执行完毕后结束")));
        run.result = RunResult::Failed;
        run.message = QStringLiteral("ORA-00942");
        progress.FileFinished(run);
        BatchSummary summary;
        summary.succeeded = 1;
        summary.failed = 1;
        summary.notRun = 1;
        summary.end = BatchEnd::Stopped;
        progress.BatchFinished(summary);
        // Once BatchFinished runs, the text shows the last-run summary with its three counts, and
        // the 12:05 matches the batch timer.
        QCOMPARE(progress.Text(), QStringLiteral("上次执行：成功 1  失败 1  未执行 1  用时 12:05"));
        QVERIFY(!progress.Running());

        // A stop pressed between batches does not carry over.
        progress.StopRequested(StopReason::Operator);
        // The Operator stop arrived while no batch was running, so the new batch starts without
        // the stopped notice.
        progress.BatchStarted({"scott", "tiger", "ORCL"}, 1);
        QVERIFY(!progress.Text().contains(QStringLiteral("已停止")));
    }
};

QTEST_GUILESS_MAIN(TestBatchProgress)
#include "tst_batchprogress.moc"
