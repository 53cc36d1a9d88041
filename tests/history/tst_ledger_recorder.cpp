// The ledger as a batch fills it (LedgerRecorder, an observer of the batch) and as the window reads
// it for many files at once (LedgerLookup, off the event loop's thread).
#include "TestFiles.h"
#include "Waiting.h"
#include "foundation/ManualClock.h"
#include "history/LedgerLookup.h"
#include "history/LedgerRecorder.h"
#include "history/RunLedger.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>
#include <memory>
#include <optional>

namespace {

// The one account every run in this file uses; the ledger keys its rows by it as "scott@ORCL", the
// form AllRuns and the state checks pass.
const ScriptAccount kScott{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("ORCL")};
// Base time in UTC, so the stored start times compare exactly; Run places file k at k seconds
// after it.
const QDateTime kStart(QDate(2026, 12, 13), QTime(6, 3), QTimeZone::utc());

// Builds a finished-file report as the batch would hand it over: row index k-1 (zero-based) at
// position k of n, a fixed 1500 ms duration, and a start k seconds after kStart. For example,
// Run(b, Failed, 2, 2, 1) gives row index 1, a start at kStart+2s and exit code 1.
FileRun Run(const QString& path, RunResult result, int k, int n, int exitCode = 0)
{
    FileRun run;
    run.row = BatchRow{k - 1, path, k, n};
    run.account = kScott;
    run.started = kStart.addSecs(k);
    run.durationMs = 1500;
    run.result = result;
    run.exitCode = exitCode;
    return run;
}

// Opens the ledger on its own, apart from the recorder, so it sees only what reached the file. If
// the open fails it returns an empty list, which then fails the callers' size checks. The limit of
// 1000 is far above any row count here.
QList<LedgerEntry> AllRuns(const QString& ledgerPath, const QString& account = QStringLiteral("scott@ORCL"))
{
    RunLedger ledger;
    QList<LedgerEntry> rows;
    if (!ledger.Open(ledgerPath))
        return rows;
    RunLedger::HistoryQuery query(account);
    query.limit = 1000;
    ledger.History(query, rows);
    return rows;
}

// "path result exit log" of a ledger row.
QString Flat(const LedgerEntry& e)
{
    // Any result other than Succeeded or Stopped prints as "failed".
    const char* result = e.result == LedgerResult::Succeeded ? "succeeded"
                         : e.result == LedgerResult::Stopped ? "stopped"
                                                             : "failed";
    // The log name comes last, so a row with no log name ends in a trailing blank, as the
    // stopped-run test expects.
    return QStringLiteral("%1 %2 %3 %4").arg(e.path, QLatin1String(result)).arg(e.exitCode).arg(e.logFile);
}

} // namespace

// All tests share one temporary folder for the whole run; init clears the ledger inside it so each
// test starts with no rows.
class TestLedgerRecorder : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Single ledger path; the "-wal" and "-shm" files named after it sit beside it.
    QString ledgerPath() const { return m_dir.path() + "/history.db"; }

private slots:
    // Removes the ledger and both side files, so no row or state from an earlier test is left for
    // AllRuns or States to find.
    void init()
    {
        QFile::remove(ledgerPath());
        QFile::remove(ledgerPath() + "-wal");
        QFile::remove(ledgerPath() + "-shm");
    }

    // A digest handed in through SetDigests is the one recorded, even if the file has changed
    // since. A file with no digest given is read when it starts. Only the file name of the logFile
    // callback's path is stored in each row.
    void everyRunIsRecordedWithTheDigestsTakenBefore()
    {
        const QString a = WriteTestFile(m_dir.path() + "/s/a.sql", "create table a (x number);\n");
        const QString b = WriteTestFile(m_dir.path() + "/s/b.sql", "drop table b;\n");
        ManualClock clock(kStart);
        LedgerRecorder recorder(ledgerPath(), clock);
        recorder.logFile = [this] { return m_dir.path() + "/Logs/20261213-060300.log"; };
        // The check before the batch read a.sql as it was then; it is edited before it runs.
        recorder.SetDigests({{a, ScriptDigest::OfBytes("create table a (x number);\n")}});
        // The edit comes after SetDigests. If the recorder read a.sql when it ran, the stored
        // digest would be of this new text, and the digest check below would fail.
        WriteTestFile(a, "create table a (x number, y number);\n");

        recorder.BatchStarted(kScott, 2);
        recorder.FileStarted(BatchRow{0, a, 1, 2});
        recorder.FileFinished(Run(a, RunResult::Succeeded, 1, 2));
        recorder.FileStarted(BatchRow{1, b, 2, 2});
        recorder.FileFinished(Run(b, RunResult::Failed, 2, 2, 1));
        recorder.BatchFinished({});

        const QList<LedgerEntry> rows = AllRuns(ledgerPath());
        QCOMPARE(rows.size(), 2);
        // Newest first.
        QCOMPARE(Flat(rows[0]), b + " failed 1 20261213-060300.log");
        QCOMPARE(Flat(rows[1]), a + " succeeded 0 20261213-060300.log");
        QCOMPARE(rows[1].account, QStringLiteral("scott@ORCL"));
        QCOMPARE(rows[1].fileName, QStringLiteral("a.sql"));
        QCOMPARE(rows[1].started, kStart.addSecs(1));
        QCOMPARE(rows[1].durationMs, qint64(1500));
        QVERIFY(!rows[1].osUser.isEmpty() && !rows[1].host.isEmpty());
        // The digests given, not the file's content now; the other file read when it started.
        QCOMPARE(rows[1].digest.text, ScriptDigest::OfBytes("create table a (x number);\n").text);
        // 27 is the byte length of "create table a (x number);\n", counting the final newline.
        QCOMPARE(rows[1].digest.size, qint64(27));
        QCOMPARE(rows[0].digest.bytes, ScriptDigest::OfBytes("drop table b;\n").bytes);
    }

    // A file reported Stopped is stored as stopped. So is a file that was started but never
    // finished when the recorder is destroyed, with exit code -1 and the time measured on the
    // clock.
    void aStoppedFileIsRecordedAsStopped()
    {
        const QString a = WriteTestFile(m_dir.path() + "/s/a.sql", "select 1 from dual;\n");
        const QString b = WriteTestFile(m_dir.path() + "/s/b.sql", "select 2 from dual;\n");
        ManualClock clock(kStart);
        {
            // The recorder is destroyed at the closing brace; that is the program going away while
            // b.sql runs.
            LedgerRecorder recorder(ledgerPath(), clock);
            recorder.BatchStarted(kScott, 2);
            // Ended from outside: the client was stopped.
            recorder.FileStarted(BatchRow{0, a, 1, 2});
            recorder.FileFinished(Run(a, RunResult::Stopped, 1, 2, -1));
            // The program goes while the next file runs.
            recorder.FileStarted(BatchRow{1, b, 2, 2});
            // The clock moves 700 ms between b.sql's start and the recorder's end, so its stored
            // duration must be exactly 700. No logFile callback is set, so both rows have an empty
            // log name.
            clock.Advance(700);
        }
        const QList<LedgerEntry> rows = AllRuns(ledgerPath());
        QCOMPARE(rows.size(), 2);
        QStringList flat;
        for (const LedgerEntry& e : rows)
            flat << Flat(e);
        // Sorted, because the test does not depend on which row the ledger returns first.
        flat.sort();
        QCOMPARE(flat, (QStringList{a + " stopped -1 ", b + " stopped -1 "}));
        for (const LedgerEntry& e : rows) {
            if (e.path == b)
                QCOMPARE(e.durationMs, qint64(700));
        }
        // A stopped run is no success: the files stay new there, the last one failed last time.
        RunLedger ledger;
        QVERIFY(ledger.Open(ledgerPath()));
        QList<LedgerState> states;
        // Asked with a.sql's current digest: no success is stored for it, so it counts as failed
        // last time, with Stopped as its last result.
        QVERIFY(ledger.States("scott@ORCL", {{a, ScriptDigest::OfFile(a)}}, states));
        QCOMPARE(states.value(0).kind, LedgerStateKind::FailedLastTime);
        QCOMPARE(states.value(0).lastResult, LedgerResult::Stopped);
    }

    // A folder at the ledger path makes every write fail. The recorder keeps taking every call and
    // RecordCheck returns false. notify fires once for each batch, not for each file or check, so
    // two batches give two messages.
    void anUnusableLedgerIsToldOncePerBatchAndRunsGoOn()
    {
        // A folder where the ledger file should be.
        const QString blocked = m_dir.path() + "/blocked.db";
        QVERIFY(QDir().mkpath(blocked));
        // No clock is passed here, so the recorder uses its own.
        LedgerRecorder recorder(blocked);
        QStringList told;
        recorder.notify = [&told](const QString& text) { told << text; };
        for (int batch = 0; batch < 2; ++batch) {
            recorder.BatchStarted(kScott, 2);
            for (int k = 1; k <= 2; ++k) {
                const QString path = QStringLiteral("/s/%1.sql").arg(k);
                recorder.FileStarted(BatchRow{k - 1, path, k, 2});
                recorder.FileFinished(Run(path, RunResult::Succeeded, k, 2));
            }
            LedgerCheck check;
            check.account = "scott@ORCL";
            check.kind = LedgerCheck::InvalidObjects();
            QVERIFY(!recorder.RecordCheck(check));
            recorder.BatchFinished({});
        }
        // Two messages: one per batch, despite four failed file records and two failed checks.
        QCOMPARE(told.size(), 2);
        QVERIFY2(told[0].startsWith(
                     QStringLiteral("执行历史无法记录，本次执行的结果不会记入执行历史，脚本照常执行：\r\n")),
                 qPrintable(told[0]));
        QVERIFY2(told[0].contains(blocked), qPrintable(told[0]));
    }

    // The lookup hands states over in pieces of kPieceSize, in the order the paths were given.
    // kPieceSize+10 paths must come as one full piece and then a piece of 10. Path 3 has a success
    // with its current digest (Applied). The last path has a success with another digest
    // (Changed). All others have no row (New).
    void lookupBringsEveryFileInPiecesInOrder()
    {
        // More files than one piece holds, one of them applied, one changed.
        QStringList paths;
        for (int i = 0; i < LedgerLookup::kPieceSize + 10; ++i)
            paths << WriteTestFile(m_dir.path() +
                                       QStringLiteral("/many/%1.sql").arg(i, 4, 10, QLatin1Char('0')),
                                   QByteArray::number(i) + "\n");
        {
            RunLedger ledger;
            QVERIFY2(ledger.Open(ledgerPath()), qPrintable(ledger.Error()));
            LedgerEntry applied;
            applied.account = "scott@ORCL";
            applied.path = paths[3];
            applied.digest = ScriptDigest::OfFile(paths[3]);
            applied.result = LedgerResult::Succeeded;
            LedgerEntry changed = applied;
            changed.path = paths.last();
            changed.digest = ScriptDigest::OfBytes("an older version\n");
            // The inner scope closes this ledger before the lookup opens the same file.
            QVERIFY(ledger.Record({applied, changed}));
        }
        LedgerLookup lookup;
        QList<int> pieces;
        QList<LedgerState> states;
        std::optional<QString> done;
        // Start returns before the work is done. Each piece arrives through the first callback.
        // The second callback gets an empty string when all went well, or the error text
        // otherwise.
        lookup.Start(
            {ledgerPath(), "scott@ORCL", paths},
            [&](const QList<LedgerState>& piece) {
                pieces << int(piece.size());
                states << piece;
            },
            [&](const QString& error) { done = error; });
        QVERIFY(lookup.IsRunning());
        // Only the done callback ends the wait, so every piece must have been delivered by the
        // time it fires.
        QVERIFY(QTest::qWaitFor([&] { return done.has_value(); }, kWaitMs));
        QCOMPARE(*done, QString());
        QVERIFY(!lookup.IsRunning());
        QCOMPARE(pieces, (QList<int>{LedgerLookup::kPieceSize, 10}));
        QCOMPARE(states.size(), paths.size());
        for (int i = 0; i < paths.size(); ++i) {
            QCOMPARE(states[i].path, paths[i]);
            const LedgerStateKind expected = i == 3                  ? LedgerStateKind::Applied
                                             : i == paths.size() - 1 ? LedgerStateKind::Changed
                                                                     : LedgerStateKind::New;
            QCOMPARE(states[i].kind, expected);
        }
    }

    // After Cancel, after a new Start, or after the lookup is destroyed, no callback of the
    // earlier work may run. The paths do not exist, so every state is New. Four pieces' worth of
    // them keeps the work busy long enough to be cut off.
    void lookupCancelledOrGoneSaysNothingMore()
    {
        QStringList paths;
        for (int i = 0; i < 4 * LedgerLookup::kPieceSize; ++i)
            paths << m_dir.path() + QStringLiteral("/none/%1.sql").arg(i);
        int heard = 0;
        {
            LedgerLookup lookup;
            lookup.Start(
                {ledgerPath(), "scott@ORCL", paths}, [&](const QList<LedgerState>&) { ++heard; },
                [&](const QString&) { ++heard; });
            lookup.Cancel();
            QVERIFY(!lookup.IsRunning());
            // Turns the event loop once, so anything the cancelled work had queued would be
            // delivered now and counted in heard.
            QTest::qWait(0);
            // A second one replaces a first that is still running; only the second is heard.
            int second = 0;
            lookup.Start(
                {ledgerPath(), "scott@ORCL", paths}, [&](const QList<LedgerState>&) { ++heard; },
                [&](const QString&) { ++heard; });
            lookup.Start(
                {ledgerPath(), "scott@ORCL", paths.mid(0, 1)}, [&](const QList<LedgerState>&) { ++second; },
                [&](const QString&) { ++second; });
            // Two calls are expected for the second lookup: one piece holding its single path,
            // then done.
            QVERIFY(QTest::qWaitFor([&] { return second == 2; }, kWaitMs));
            // And a third is under way when the lookup goes.
            lookup.Start(
                {ledgerPath(), "scott@ORCL", paths}, [&](const QList<LedgerState>&) { ++heard; },
                [&](const QString&) { ++heard; });
        }
        // The work that was under way ends by itself; whatever it handed on is gone with the lookup.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kWaitMs));
        QCoreApplication::processEvents();
        QCOMPARE(heard, 0);
    }
};

QTEST_GUILESS_MAIN(TestLedgerRecorder)
#include "tst_ledger_recorder.moc"
