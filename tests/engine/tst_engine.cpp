// The batch engine on its own: rows in a vector, a host that records what it was asked and
// answers from a script, a clock that moves only when told. No widget, no login state, no process.
#include "Waiting.h"
#include "exec/BatchEngine.h"
#include "foundation/ManualClock.h"

#include <QHash>
#include <QPointer>
#include <QTest>
#include <QTimeZone>
#include <functional>
#include <vector>

namespace {

// The state a grid row holds, kept in plain fields; durationMs stays -1 until the engine records a
// run time for the row.
struct Row
{
    explicit Row(QString p, bool t = true, bool v = true) : path(std::move(p)), ticked(t), visible(v) {}
    QString path;
    bool ticked = true;
    bool visible = true;
    ScriptStatus status = ScriptStatus::None;
    QString error;
    qint64 durationMs = -1;
    bool running = false;
};

// IBatchRows over a vector, so tests can change rows directly between and during engine steps;
// at() throws on an index outside the vector.
class Rows : public IBatchRows
{
public:
    std::vector<Row> rows;
    // -1 means no row is selected.
    int selected = -1;

    int RowCount() const override { return int(rows.size()); }
    bool RowVisible(int r) const override { return rows.at(size_t(r)).visible; }
    bool RowTicked(int r) const override { return rows.at(size_t(r)).ticked; }
    QString RowPath(int r) const override { return rows.at(size_t(r)).path; }
    void SetRowTicked(int r, bool t) override { rows.at(size_t(r)).ticked = t; }
    void SetRowStatus(int r, ScriptStatus s) override { rows.at(size_t(r)).status = s; }
    void SetRowErrorText(int r, const QString& e) override { rows.at(size_t(r)).error = e; }
    int SelectedRow() const override { return selected; }
    void SetSelectedRow(int r) override { selected = r; }
    void SetRowDuration(int r, qint64 ms) override { rows.at(size_t(r)).durationMs = ms; }
    // Marks only row r as running, so -1 clears every mark; each call is also appended to
    // runningRows, so a test can see the last mark the engine set.
    void SetRunningRow(int r) override
    {
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].running = int(i) == r;
        runningRows << r;
    }
    QList<int> runningRows;
};

// A file's client as the host hands it to the engine: it plays on the next turn of the event
// loop, or has played already when the host answers at once.
class FakeRun : public QObject, public IClientProcess
{
public:
    // With playNow the run plays inside the constructor, before StartScript returns; otherwise it
    // is queued to the event loop with this object as context, so the queued call is dropped if
    // the object is deleted first.
    FakeRun(std::function<void()> play, int& ends, bool playNow) : FPlay(std::move(play)), FEnds(ends)
    {
        if (playNow)
            Play();
        else
            QMetaObject::invokeMethod(
                this, [this] { Play(); }, Qt::QueuedConnection);
    }
    // Counts each end in the host's counter and calls the callback before returning.
    void End(std::function<void()> ended) override
    {
        ++FEnds;
        if (ended)
            ended();
    }

private:
    void Play()
    {
        // exchange empties FPlay before the call, so the run plays at most once.
        if (const auto play = std::exchange(FPlay, nullptr))
            play();
    }
    std::function<void()> FPlay;
    // Refers to Host::ends, so the host must outlive every run it hands out.
    int& FEnds;
};

// An IBatchHost that records each request and answers from fields a test sets beforehand or
// changes from the during hook.
class Host : public IBatchHost
{
public:
    // A logged-in account by default; clearing its user makes the engine ask for a login.
    ScriptAccount account{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("ORCL")};
    bool loginSucceeds = true;
    QHash<QString, QString> failures;           // path -> error text
    QList<ErrorChoice> choices;                 // answers to the error dialog, in order
    std::function<void(const QString&)> during; // runs while a file "runs"
    // Every answer comes before the call that asked returns.
    bool answerAtOnce = false;
    // Makes StartScript throw before recording a run, so the engine sees an error from the host
    // itself.
    bool throwOnStart = false;
    // The steps before and after the walk; empty: go on at once.
    std::function<void(const QList<BatchRow>&, std::function<void(bool)>)> prepare;
    std::function<void(const BatchSummary&, std::function<void()>)> finish;

    QStringList messages;
    QStringList runs;
    QStringList errorsShown;
    QStringList reported;
    // The kind of every run the step before the walk was asked about.
    QList<BatchState> prepared;
    int logins = 0;
    int ends = 0;
    // depth counts StartScript calls in progress and deepest keeps its highest value; deepest 1
    // means no StartScript call happened inside another.
    int depth = 0;
    int deepest = 0;

    void ShowMessage(const QString& t) override { messages << t; }
    ScriptAccount CurrentAccount() override { return account; }
    // Answers before returning; on success the account becomes app@TEST, so the runs that follow
    // are recorded with @app.
    void LogIn(std::function<void(bool)> done) override
    {
        ++logins;
        if (loginSucceeds)
            account = {QStringLiteral("app"), QStringLiteral("pw"), QStringLiteral("TEST")};
        done(loginSucceeds);
    }
    // Records the kind of run asked about; a prepare hook may keep done and answer later, and
    // until it answers the walk does not begin.
    void PrepareBatch(BatchState kind, const QList<BatchRow>& files, std::function<void(bool)> done) override
    {
        prepared << kind;
        if (prepare)
            prepare(files, std::move(done));
        else
            done(true);
    }
    std::unique_ptr<IClientProcess> StartScript(const ScriptRun& run,
                                                std::function<void(const ScriptOutcome&)> done) override
    {
        // The scope guard lowers depth again however the call leaves, including the throw below.
        deepest = std::max(deepest, ++depth);
        const auto leave = qScopeGuard([this] { --depth; });
        if (throwOnStart)
            throw std::runtime_error("disk full");
        // Recorded as "path@user", e.g. "/s/a.sql@scott", so tests can see which account ran each
        // file; Paths strips the user.
        runs << run.row.path + QLatin1Char('@') + run.account.user;
        // run and done are captured by value, so they remain valid when the run plays later from
        // the event loop.
        auto play = [this, run, done] {
            if (run.output)
                run.output(QByteArray("output of ") + run.row.path.toUtf8());
            // The during hook runs after the output and before the outcome is delivered, i.e.
            // while the engine still treats the file as running.
            if (during)
                during(run.row.path);
            ScriptOutcome outcome;
            // A failing file gets its message and exit code 1, and its result is not set to
            // Succeeded.
            if (failures.contains(run.row.path)) {
                outcome.message = failures.value(run.row.path);
                outcome.exitCode = 1;
            } else {
                outcome.result = RunResult::Succeeded;
                outcome.exitCode = 0;
            }
            done(outcome);
        };
        return std::make_unique<FakeRun>(play, ends, answerAtOnce);
    }
    // Answers with the queued choices in order and with Closed once the queue is empty.
    void ShowError(const QString& t, std::function<void(ErrorChoice)> done) override
    {
        errorsShown << t;
        done(choices.isEmpty() ? ErrorChoice::Closed : choices.takeFirst());
    }
    void ReportError(const QString& text) override { reported << text; }
    // Without a finish hook the step after the walk completes at once.
    void FinishBatch(const BatchSummary& summary, std::function<void()> done) override
    {
        if (finish)
            finish(summary, std::move(done));
        else
            done();
    }
};

// Writes down every event in order, one line each.
class Recorder : public IBatchObserver
{
public:
    QStringList events;
    BatchSummary summary;
    QList<FileRun> files;
    QList<StopReason> stops;

    void BatchStarted(const ScriptAccount& a, int n) override
    {
        events << QStringLiteral("start %1@%2 %3").arg(a.user, a.server).arg(n);
    }
    void FileStarted(const BatchRow& row) override
    {
        // k/n is the file's place among the files the batch runs, index its grid row; with row 2
        // unticked, the third file is "3/3" on row 3.
        events << QStringLiteral("file %1/%2 %3 row %4").arg(row.k).arg(row.n).arg(row.path).arg(row.index);
    }
    void Output(const BatchRow& row, QByteArrayView bytes) override
    {
        events << QStringLiteral("out %1: ").arg(row.index) + QString::fromUtf8(bytes);
    }
    void FileFinished(const FileRun& run) override
    {
        files << run;
        // An empty message still leaves the trailing space, so a success reads "end ok 0 ".
        events << QStringLiteral("end %1 %2 %3")
                      .arg(run.Succeeded() ? "ok" : "failed")
                      .arg(run.exitCode)
                      .arg(run.message);
    }
    void FailureDecided(ErrorChoice choice) override
    {
        // Indexed by the choice's int value, in the order ok, ignore, closed.
        const char* names[] = {"ok", "ignore", "closed"};
        events << QStringLiteral("decided ") + QLatin1String(names[int(choice)]);
    }
    // Stops are kept in their own list and not in events, so the expected event lists never
    // contain them.
    void StopRequested(StopReason reason) override { stops << reason; }
    void BatchFinished(const BatchSummary& s) override
    {
        summary = s;
        events << QStringLiteral("finished");
    }
};

// Keeps the text before the first '@', turning "/s/a.sql@scott" into "/s/a.sql".
QStringList Paths(const QStringList& runs)
{
    QStringList out;
    for (const QString& r : runs)
        out << r.section(QLatin1Char('@'), 0, 0);
    return out;
}

} // namespace

// Drives BatchEngine against the Rows and Host above and a manual clock, checking which files run,
// what each row ends with, which states are signalled and what observers hear.
class TestEngine : public QObject
{
    Q_OBJECT

    Rows FRows;
    Host FHost;
    std::unique_ptr<ManualClock> FClock;
    // Created on first use by engine(), after init has reset the rows, host and clock it refers
    // to.
    std::unique_ptr<BatchEngine> FEngine;
    // Each stateChanged value in order, for checks such as Batch then Idle.
    QList<BatchState> FStates;
    QList<bool> FClientRunning;

    void addRows(const QStringList& paths)
    {
        for (const QString& p : paths)
            FRows.rows.emplace_back(p);
    }
    // The stateChanged and clientRunningChanged signals are connected once per engine, so FStates
    // and FClientRunning hold only this test's changes.
    BatchEngine& engine()
    {
        if (!FEngine) {
            FEngine = std::make_unique<BatchEngine>(FRows, FHost, *FClock);
            connect(FEngine.get(), &BatchEngine::stateChanged, this, [this](BatchState s) { FStates << s; });
            connect(FEngine.get(), &BatchEngine::clientRunningChanged, this,
                    [this](bool running) { FClientRunning << running; });
        }
        return *FEngine;
    }
    // Runs the batch to its end, as the Execute button's handler and the event loop after it.
    void runBatch()
    {
        engine().RunBatch();
        QVERIFY(WaitIdle(engine()));
    }
    void runSelected()
    {
        engine().RunSelected();
        QVERIFY(WaitIdle(engine()));
    }

private slots:
    void init()
    {
        // The engine refers to FRows, FHost and FClock, so it is deleted before they are replaced.
        FEngine.reset();
        FRows = Rows{};
        FHost = Host();
        FClock = std::make_unique<ManualClock>(QDateTime(QDate(2025, 3, 4), QTime(9, 0), QTimeZone::utc()));
        FStates.clear();
        FClientRunning.clear();
    }
    void cleanup() { FEngine.reset(); }

    // No rows at all gives one message; rows that are not both ticked and visible give another.
    void refusesWithoutRowsOrTicks_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("message");
        QTest::newRow("no rows") << 0 << false << true << QStringLiteral("没有文件可以执行！");
        QTest::newRow("none ticked") << 2 << false << false << QStringLiteral("您没有勾选任何文件！");
        QTest::newRow("ticked rows all hidden")
            << 2 << true << true << QStringLiteral("您没有勾选任何文件！");
    }
    void refusesWithoutRowsOrTicks()
    {
        QFETCH(int, rows);
        QFETCH(bool, hidden);
        QFETCH(bool, ticked);
        QFETCH(QString, message);
        for (int i = 0; i < rows; ++i)
            FRows.rows.emplace_back(QStringLiteral("/s/%1.sql").arg(i), ticked, !hidden);
        // CanRunBatch agrees with what RunBatch does: one message, no run and no state change.
        QVERIFY(!engine().CanRunBatch());
        engine().RunBatch();
        QCOMPARE(FHost.messages, QStringList{message});
        QVERIFY(FHost.runs.isEmpty());
        QVERIFY(FStates.isEmpty());
    }

    void everyTickedVisibleRowRunsInOrder_data()
    {
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("answers from the event loop") << false;
        QTest::newRow("answers before the call returns") << true;
    }
    // Rows b (unticked) and c (hidden) are left out, so only a and d run, and the results are the
    // same whether the host answers at once or from the event loop.
    void everyTickedVisibleRowRunsInOrder()
    {
        QFETCH(bool, atOnce);
        FHost.answerAtOnce = atOnce;
        addRows({"/s/a.sql", "/s/b.sql", "/s/c.sql", "/s/d.sql"});
        FRows.rows[1].ticked = false;
        FRows.rows[2].visible = false;
        QVERIFY(engine().CanRunBatch());
        engine().RunBatch();
        // The call returns at once; the batch goes on from the event loop.
        QCOMPARE(engine().Busy(), !atOnce);
        QVERIFY(WaitIdle(engine()));
        QCOMPARE(Paths(FHost.runs), (QStringList{"/s/a.sql", "/s/d.sql"}));
        QCOMPARE(FRows.rows[0].status, ScriptStatus::Succeeded);
        // A file that succeeds loses its tick, while the skipped rows keep theirs.
        QVERIFY(!FRows.rows[0].ticked);
        QCOMPARE(FRows.rows[1].status, ScriptStatus::None);
        QVERIFY(FRows.rows[2].ticked); // hidden rows are not acted on
        // The selection ends on the last row that ran, row 3.
        QCOMPARE(FRows.selected, 3);
        QCOMPARE(FStates, (QList<BatchState>{BatchState::Batch, BatchState::Idle}));
        // One true/false pair for each of the two files run.
        QCOMPARE(FClientRunning, (QList<bool>{true, false, true, false}));
        QCOMPARE(engine().State(), BatchState::Idle);
    }

    // Every file fails and every dialog is answered Ignore before the call returns, so this checks
    // that 3000 runs do not nest as calls.
    void answersThatComeAtOnceDoNotNest()
    {
        // Thousands of files whose clients and dialogs all answer before their calls return:
        // each file is a step after the last, never a call inside it.
        constexpr int kFiles = 3000;
        FHost.answerAtOnce = true;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = QStringLiteral("/s/%1.sql").arg(i);
            FRows.rows.emplace_back(path);
            FHost.failures.insert(path, QStringLiteral("ORA-%1").arg(i));
            FHost.choices << ErrorChoice::Ignore;
        }
        runBatch();
        QCOMPARE(FHost.runs.size(), kFiles);
        // The last of 3000 files is /s/2999.sql, run by the logged-in user.
        QCOMPARE(FHost.runs.last(), QStringLiteral("/s/%1.sql@scott").arg(kFiles - 1));
        // A depth of 1 shows each StartScript ran after the previous one returned, not from within
        // it.
        QCOMPARE(FHost.deepest, 1);
        QCOMPARE(FHost.errorsShown.size(), kFiles);
    }

    // The three answers to the dialog after b fails: OK ends the batch and keeps b's tick, Ignore
    // unticks b and goes on to c, Closed ends it without touching the tick.
    void failureChoices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<bool>("failedRowTicked");
        QTest::addColumn<int>("end");
        QTest::newRow("OK ends the batch, row stays ticked")
            << int(ErrorChoice::Ok) << QStringList{"/s/a.sql", "/s/b.sql"} << true
            << int(BatchEnd::FailureOk);
        QTest::newRow("Ignore goes on, row unticked")
            << int(ErrorChoice::Ignore) << QStringList{"/s/a.sql", "/s/b.sql", "/s/c.sql"} << false
            << int(BatchEnd::Completed);
        QTest::newRow("closed ends the batch, tick untouched")
            << int(ErrorChoice::Closed) << QStringList{"/s/a.sql", "/s/b.sql"} << true
            << int(BatchEnd::FailureClosed);
    }
    void failureChoices()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, ran);
        QFETCH(bool, failedRowTicked);
        QFETCH(int, end);
        addRows({"/s/a.sql", "/s/b.sql", "/s/c.sql"});
        FHost.failures.insert(QStringLiteral("/s/b.sql"), QStringLiteral("ORA-00942"));
        FHost.choices = {ErrorChoice(choice)};
        Recorder recorder;
        engine().AddObserver(&recorder);
        runBatch();
        QCOMPARE(Paths(FHost.runs), ran);
        // The dialog shows the outcome's message, and the same text becomes the row's error text.
        QCOMPARE(FHost.errorsShown, QStringList{"ORA-00942"});
        QCOMPARE(FRows.rows[1].status, ScriptStatus::Failed);
        QCOMPARE(FRows.rows[1].error, QStringLiteral("ORA-00942"));
        QCOMPARE(FRows.rows[1].ticked, failedRowTicked);
        QCOMPARE(int(recorder.summary.end), end);
        QCOMPARE(engine().State(), BatchState::Idle);
    }

    // The outcome goes to the first row whose path matches, even if that row is hidden and another
    // row was the one run.
    void outcomeLandsInTheFirstRowWithThePath()
    {
        // The same file twice (a folder listed twice), the upper copy hidden.
        addRows({"/s/a.sql", "/s/b.sql", "/s/a.sql"});
        // Row 0 is hidden and row 1 unticked, so row 2 is the only one run; its outcome is still
        // written to row 0.
        FRows.rows[0].visible = false;
        FRows.rows[1].ticked = false;
        runBatch();
        QCOMPARE(Paths(FHost.runs), QStringList{"/s/a.sql"});
        QCOMPARE(FRows.rows[0].status, ScriptStatus::Succeeded);
        QCOMPARE(FRows.rows[2].status, ScriptStatus::None);
        QVERIFY(FRows.rows[2].ticked);
    }

    // Each case changes something while the first file runs and checks its effect when the engine
    // picks the next row; reason -1 means the batch must end without a stop.
    void changesDuringARunTakeEffectAtTheNextRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<int>("reason"); // -1: the batch ran to its end
        QTest::newRow("stop") << "stop" << QStringList{"/s/a.sql@scott"} << int(StopReason::Operator);
        QTest::newRow("log out") << "logout" << QStringList{"/s/a.sql@scott"} << int(StopReason::Logout);
        QTest::newRow("switch account")
            << "switch" << QStringList{"/s/a.sql@scott", "/s/b.sql@app", "/s/c.sql@app"} << -1;
        // A stop stays a stop, whatever the operator does after it.
        QTest::newRow("stop then switch")
            << "stopswitch" << QStringList{"/s/a.sql@scott"} << int(StopReason::Operator);
        QTest::newRow("untick next") << "untick" << QStringList{"/s/a.sql@scott", "/s/c.sql@scott"} << -1;
        QTest::newRow("rows replaced")
            << "reload" << QStringList{"/s/a.sql@scott"} << int(StopReason::RowsReplaced);
        // Rows b and c are erased, so after a there is nothing left to run and the batch ends as
        // completed, not stopped.
        QTest::newRow("rows shrink") << "shrink" << QStringList{"/s/a.sql@scott"} << -1;
    }
    void changesDuringARunTakeEffectAtTheNextRow()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, ran);
        QFETCH(int, reason);
        addRows({"/s/a.sql", "/s/b.sql", "/s/c.sql"});
        Recorder recorder;
        engine().AddObserver(&recorder);
        // The hook acts on the first file only; later files run unchanged.
        bool once = false;
        FHost.during = [&](const QString&) {
            if (once)
                return;
            once = true;
            if (change == QLatin1String("stop"))
                engine().RequestStop(StopReason::Operator);
            else if (change == QLatin1String("logout"))
                FHost.account = {};
            else if (change == QLatin1String("switch"))
                FHost.account = {QStringLiteral("app"), QStringLiteral("pw"), QStringLiteral("TEST")};
            else if (change == QLatin1String("stopswitch")) {
                engine().RequestStop(StopReason::Operator);
                FHost.account = {QStringLiteral("app"), QStringLiteral("pw"), QStringLiteral("TEST")};
            } else if (change == QLatin1String("untick"))
                FRows.rows[1].ticked = false;
            else if (change == QLatin1String("reload"))
                engine().RequestStop(StopReason::RowsReplaced);
            else if (change == QLatin1String("shrink"))
                FRows.rows.erase(FRows.rows.begin() + 1, FRows.rows.end());
            // A second batch or a single-file run cannot start while one runs.
            FRows.selected = 0;
            engine().RunBatch();
            engine().RunSelected();
        };
        runBatch();
        QCOMPARE(FHost.runs, ran);
        QCOMPARE(FRows.rows[0].status, ScriptStatus::Succeeded);
        QCOMPARE(engine().State(), BatchState::Idle);
        if (reason >= 0) {
            QCOMPARE(recorder.summary.end, BatchEnd::Stopped);
            QCOMPARE(int(recorder.summary.stopReason), reason);
        }
        // Only a stop that does not wait for the running client ends it.
        QCOMPARE(FHost.ends, 0);
    }

    // Stops that cannot wait for the client: closing the window leaves the engine Closed, an
    // interrupt leaves it Idle.
    void stopsThatCannotWaitEndTheRunningClient_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<int>("state");
        QTest::newRow("window closing") << int(StopReason::WindowClosing) << int(BatchState::Closed);
        QTest::newRow("interrupt") << int(StopReason::Interrupt) << int(BatchState::Idle);
    }
    void stopsThatCannotWaitEndTheRunningClient()
    {
        QFETCH(int, reason);
        QFETCH(int, state);
        addRows({"/s/a.sql", "/s/b.sql"});
        FHost.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("killed"));
        Recorder recorder;
        engine().AddObserver(&recorder);
        // Started without waiting: the client plays from the event loop, so it is still running
        // when the stop comes.
        engine().RunBatch();
        QVERIFY(engine().ClientRunning());
        engine().RequestStop(StopReason(reason));
        // The stop ends the running client before RequestStop returns.
        QCOMPARE(FHost.ends, 1);
        // Waits on Busy rather than WaitIdle, because the window-closing case ends in Closed, not
        // Idle.
        QVERIFY(QTest::qWaitFor([&] { return !engine().Busy(); }, kWaitMs));
        // The outcome is recorded; nobody is asked about the failure and nothing more runs.
        QCOMPARE(FHost.runs, QStringList{"/s/a.sql@scott"});
        QVERIFY(FHost.errorsShown.isEmpty());
        QCOMPARE(FRows.rows[0].status, ScriptStatus::Failed);
        QCOMPARE(recorder.summary.end, BatchEnd::Stopped);
        QCOMPARE(int(recorder.summary.stopReason), reason);
        QCOMPARE(recorder.stops, QList<StopReason>{StopReason(reason)});
        QCOMPARE(int(engine().State()), state);
    }

    // b's row changes its path while b runs, so b's outcome finds no row; the batch ends there
    // unless a failure was already ignored earlier in it.
    void vanishedRowEndsTheBatchUnlessIgnoredBefore_data()
    {
        QTest::addColumn<bool>("ignoredBefore");
        QTest::addColumn<int>("runs");
        QTest::newRow("no earlier ignore: ends") << false << 2;
        QTest::newRow("earlier ignore: goes on") << true << 3;
    }
    void vanishedRowEndsTheBatchUnlessIgnoredBefore()
    {
        QFETCH(bool, ignoredBefore);
        QFETCH(int, runs);
        addRows({"/s/a.sql", "/s/b.sql", "/s/c.sql"});
        if (ignoredBefore) {
            FHost.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("ORA-1"));
            FHost.choices = {ErrorChoice::Ignore};
        }
        FHost.failures.insert(QStringLiteral("/s/b.sql"), QStringLiteral("ORA-2"));
        // Moves row 1 to another path while b runs, so a lookup by b's path no longer finds it.
        FHost.during = [&](const QString& path) {
            if (path == QLatin1String("/s/b.sql"))
                FRows.rows[1].path = QStringLiteral("/elsewhere/b.sql");
        };
        runBatch();
        QCOMPARE(FHost.runs.size(), runs);
        // In both cases nobody is asked about b's failure.
        QVERIFY(!FHost.errorsShown.contains(QStringLiteral("ORA-2")));
    }

    // Login is asked only when the account has no user; a successful login runs the file as app, a
    // cancelled one runs nothing.
    void loginAskedOnlyWithoutAccount_data()
    {
        QTest::addColumn<bool>("hasAccount");
        QTest::addColumn<bool>("loginSucceeds");
        QTest::addColumn<int>("logins");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("logged in") << true << true << 0 << QStringList{"/s/a.sql@scott"};
        QTest::newRow("login succeeds") << false << true << 1 << QStringList{"/s/a.sql@app"};
        QTest::newRow("login cancelled") << false << false << 1 << QStringList{};
    }
    void loginAskedOnlyWithoutAccount()
    {
        QFETCH(bool, hasAccount);
        QFETCH(bool, loginSucceeds);
        QFETCH(int, logins);
        QFETCH(QStringList, ran);
        addRows({"/s/a.sql"});
        if (!hasAccount)
            FHost.account.user.clear();
        FHost.loginSucceeds = loginSucceeds;
        runBatch();
        QCOMPARE(FHost.logins, logins);
        QCOMPARE(FHost.runs, ran);
        // However the login ends, the last state signalled is Idle.
        QCOMPARE(FStates.last(), BatchState::Idle);
    }

    // Closing the window while the first file runs, in a batch and in a single-file run; a fails
    // with "killed" so the recorded outcome is a failure.
    void closingRecordsTheRunningFileAndAsksNothing_data()
    {
        QTest::addColumn<bool>("single");
        QTest::newRow("batch") << false;
        QTest::newRow("single file") << true;
    }
    void closingRecordsTheRunningFileAndAsksNothing()
    {
        QFETCH(bool, single);
        addRows({"/s/a.sql", "/s/b.sql"});
        FRows.selected = 0;
        FHost.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("killed"));
        FHost.during = [&](const QString&) { engine().RequestStop(StopReason::WindowClosing); };
        single ? engine().RunSelected() : engine().RunBatch();
        // The state is Closed here, not Idle, so this waits for it explicitly.
        QVERIFY(QTest::qWaitFor([&] { return engine().State() == BatchState::Closed; }, kWaitMs));
        QCOMPARE(FHost.runs, QStringList{"/s/a.sql@scott"});
        QVERIFY(FHost.errorsShown.isEmpty());
        QCOMPARE(FRows.rows[0].status, ScriptStatus::Failed);
        QCOMPARE(FRows.rows[0].error, QStringLiteral("killed"));
        // Nothing runs after the window is gone.
        engine().RunBatch();
        engine().RunSelected();
        // Lets any queued call run before checking that nothing more started.
        QTest::qWait(0);
        QCOMPARE(FHost.runs.size(), 1);
        QCOMPARE(engine().State(), BatchState::Closed);
    }

    // Row x (row 2) is unticked, so c is file 3/3 on row 3; b fails and the dialog answer decides
    // whether c runs.
    void observersHearEveryFileAndTheSummary_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<int>>("counts"); // succeeded, failed, not run
        QTest::addColumn<int>("end");
        // The events shared by every case: the start with the account and file count, then a
        // succeeding and b failing with exit code 1.
        const QStringList head{"start scott@ORCL 3", "file 1/3 /s/a.sql row 0", "out 0: output of /s/a.sql",
                               "end ok 0 ",          "file 2/3 /s/b.sql row 1", "out 1: output of /s/b.sql",
                               "end failed 1 ORA-1"};
        QTest::newRow("ignore: all three run")
            << int(ErrorChoice::Ignore)
            << (head + QStringList{"decided ignore", "file 3/3 /s/c.sql row 3", "out 3: output of /s/c.sql",
                                   "end ok 0 ", "finished"})
            << QList<int>{2, 1, 0} << int(BatchEnd::Completed);
        // OK ends the batch after b, so c counts as not run: 1 succeeded, 1 failed, 1 not run.
        QTest::newRow("OK: the third never runs")
            << int(ErrorChoice::Ok) << (head + QStringList{"decided ok", "finished"}) << QList<int>{1, 1, 1}
            << int(BatchEnd::FailureOk);
        QTest::newRow("closed: the third never runs")
            << int(ErrorChoice::Closed) << (head + QStringList{"decided closed", "finished"})
            << QList<int>{1, 1, 1} << int(BatchEnd::FailureClosed);
    }
    void observersHearEveryFileAndTheSummary()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, events);
        QFETCH(QList<int>, counts);
        QFETCH(int, end);
        addRows({"/s/a.sql", "/s/b.sql", "/s/x.sql", "/s/c.sql"});
        FRows.rows[2].ticked = false;
        FHost.failures.insert(QStringLiteral("/s/b.sql"), QStringLiteral("ORA-1"));
        FHost.choices = {ErrorChoice(choice)};
        Recorder recorder;
        engine().AddObserver(&recorder);
        // While a file runs its row carries the mark, and only then; each file takes 2 s.
        FHost.during = [&](const QString& path) {
            const int row = BatchEngine::FindRowByPath(FRows, path);
            QVERIFY(FRows.rows[size_t(row)].running);
            FClock->Advance(2000);
        };
        runBatch();
        QCOMPARE(recorder.events, events);
        QCOMPARE((QList<int>{recorder.summary.succeeded, recorder.summary.failed, recorder.summary.notRun}),
                 counts);
        QCOMPARE(int(recorder.summary.end), end);
        QCOMPARE(recorder.summary.Stopped(), end != int(BatchEnd::Completed));
        // Two seconds per file that finished: 3 × 2000 = 6000 ms when Ignore lets c run, 2 × 2000
        // = 4000 ms otherwise.
        QCOMPARE(recorder.summary.totalMs, qint64(2000) * recorder.files.size());
        for (const Row& row : FRows.rows)
            QVERIFY(!row.running);
        QCOMPARE(FRows.rows[0].durationMs, qint64(2000));
        // Row x never ran, so its duration stays at -1.
        QCOMPARE(FRows.rows[2].durationMs, qint64(-1));
        // What a ledger of runs needs of each file.
        const FileRun& second = recorder.files.at(1);
        QCOMPARE(second.row.path, QStringLiteral("/s/b.sql"));
        QCOMPARE(second.account.user, QStringLiteral("scott"));
        QCOMPARE(second.account.server, QStringLiteral("ORCL"));
        // a moved the clock 2000 ms, so b starts at 9:00:02, two seconds after the clock's start.
        QCOMPARE(second.started, QDateTime(QDate(2025, 3, 4), QTime(9, 0, 2), QTimeZone::utc()));
        QCOMPARE(second.durationMs, qint64(2000));
        QCOMPARE(second.result, RunResult::Failed);
        QCOMPARE(second.exitCode, 1);
    }

    // A single-file run tells observers about the answer to its failure before it tells them the
    // run finished.
    void singleFileRunTellsTheAnswerBeforeTheEnd_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("events");
        const QStringList head{"start scott@ORCL 1", "file 1/1 /s/a.sql row 0", "out 0: output of /s/a.sql"};
        QTest::newRow("failure") << true
                                 << (head + QStringList{"end failed 1 ORA-1", "decided ignore", "finished"});
        QTest::newRow("success") << false << (head + QStringList{"end ok 0 ", "finished"});
    }
    void singleFileRunTellsTheAnswerBeforeTheEnd()
    {
        // The per-row link asks about a failure too; a log hears the answer before it closes.
        QFETCH(bool, fails);
        QFETCH(QStringList, events);
        addRows({"/s/a.sql"});
        FRows.selected = 0;
        if (fails)
            FHost.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("ORA-1"));
        // Queued in both cases; it is used only when the file fails.
        FHost.choices = {ErrorChoice::Ignore};
        Recorder recorder;
        engine().AddObserver(&recorder);
        runSelected();
        QCOMPARE(recorder.events, events);
        // The host's checks before the walk know it is one file, not a batch.
        QCOMPARE(FHost.prepared, QList<BatchState>{BatchState::SingleFile});
        QCOMPARE(FHost.errorsShown.size(), fails ? 1 : 0);
        QCOMPARE(FRows.rows[0].status, fails ? ScriptStatus::Failed : ScriptStatus::Succeeded);
        QCOMPARE(recorder.summary.failed, fails ? 1 : 0);
        QCOMPARE(engine().State(), BatchState::Idle);
    }

    // A stop during a leaves b not run, and observers hear the reason exactly once.
    void stopReportsTheFilesNotRun()
    {
        addRows({"/s/a.sql", "/s/b.sql"});
        Recorder recorder;
        engine().AddObserver(&recorder);
        FHost.during = [&](const QString&) { engine().RequestStop(StopReason::Operator); };
        runBatch();
        QCOMPARE(recorder.summary.succeeded, 1);
        QCOMPARE(recorder.summary.notRun, 1);
        QVERIFY(recorder.summary.Stopped());
        QCOMPARE(recorder.summary.stopReason, StopReason::Operator);
        QCOMPARE(recorder.stops, QList<StopReason>{StopReason::Operator});
    }

    // A throw from StartScript is reported through the host, leaves the engine idle with no
    // running mark, and does not keep the engine from running again.
    void anErrorFromARunLeavesTheEngineIdle()
    {
        addRows({"/s/a.sql", "/s/b.sql"});
        FHost.throwOnStart = true;
        Recorder recorder;
        engine().AddObserver(&recorder);
        runBatch();
        QCOMPARE(FHost.reported, QStringList{"disk full"});
        QCOMPARE(engine().State(), BatchState::Idle);
        QVERIFY(!engine().ClientRunning());
        QCOMPARE(FRows.rows[0].status, ScriptStatus::None);
        // The last running mark is -1, so no row is left marked after the error.
        QCOMPARE(FRows.runningRows.last(), -1);
        QCOMPARE(recorder.summary.end, BatchEnd::RunError);
        // A single-file run after the error fails the same way and is reported again, which shows
        // the engine can start again.
        FRows.selected = 0;
        runSelected();
        QCOMPARE(FHost.reported.size(), 2);
        QCOMPARE(engine().State(), BatchState::Idle);
    }

    void aFatalOutcomeEndsTheBatchAndIsReported()
    {
        // The script runner's word for a run that could not be made at all (no Temp folder).
        class FatalHost : public Host
        {
        public:
            // Delivers a fatal outcome before returning and hands back no client, without the
            // depth counting or FakeRun of the base host.
            std::unique_ptr<IClientProcess>
            StartScript(const ScriptRun& run, std::function<void(const ScriptOutcome&)> done) override
            {
                runs << run.row.path;
                ScriptOutcome outcome;
                outcome.message = QStringLiteral("无法创建临时文件夹");
                outcome.fatal = true;
                done(outcome);
                return nullptr;
            }
        } host;
        addRows({"/s/a.sql", "/s/b.sql"});
        // Its own engine over the fatal host; FEngine is never created in this test.
        BatchEngine fatalEngine(FRows, host, *FClock);
        Recorder recorder;
        fatalEngine.AddObserver(&recorder);
        fatalEngine.RunBatch();
        QVERIFY(WaitIdle(fatalEngine));
        QCOMPARE(host.runs, QStringList{"/s/a.sql"});
        QCOMPARE(host.reported, QStringList{"无法创建临时文件夹"});
        QVERIFY(host.errorsShown.isEmpty());
        QCOMPARE(FRows.rows[0].status, ScriptStatus::None); // left as it was
        QVERIFY(FRows.rows[0].ticked);
        QCOMPARE(recorder.summary.end, BatchEnd::RunError);
    }

    void theStepBeforeTheWalkMayUntickOrCancel_data()
    {
        QTest::addColumn<bool>("go");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("untick one, go") << true << QStringList{"/s/a.sql@scott", "/s/c.sql@scott"};
        QTest::newRow("cancel") << false << QStringList{};
    }
    // The host's check before the walk holds its answer; rows changed before it answers are taken
    // into account when the walk starts.
    void theStepBeforeTheWalkMayUntickOrCancel()
    {
        QFETCH(bool, go);
        QFETCH(QStringList, ran);
        addRows({"/s/a.sql", "/s/x.sql", "/s/b.sql", "/s/c.sql"});
        FRows.rows[1].ticked = false;
        QList<BatchRow> asked;
        std::function<void(bool)> answer;
        // Keeps the files it was shown and the callback, so the test answers later.
        FHost.prepare = [&](const QList<BatchRow>& files, std::function<void(bool)> done) {
            asked = files;
            answer = std::move(done);
        };
        Recorder recorder;
        engine().AddObserver(&recorder);
        engine().RunBatch();
        // The checks take their time; nothing runs meanwhile, and the engine is busy.
        QTest::qWait(0);
        QVERIFY(engine().Busy());
        QVERIFY(FHost.runs.isEmpty());
        QStringList files;
        for (const BatchRow& f : asked)
            files << QStringLiteral("%1 %2 %3/%4").arg(f.index).arg(f.path).arg(f.k).arg(f.n);
        // Only ticked rows are shown, with their grid row and place among three: a as 1/3 on row
        // 0, b as 2/3 on row 2, c as 3/3 on row 3.
        QCOMPARE(files, (QStringList{"0 /s/a.sql 1/3", "2 /s/b.sql 2/3", "3 /s/c.sql 3/3"}));
        QCOMPARE(FHost.prepared, QList<BatchState>{BatchState::Batch});
        // b is unticked after the check but before the answer, so when the batch goes on it runs
        // only a and c.
        FRows.rows[2].ticked = false;
        answer(go);
        QVERIFY(WaitIdle(engine()));
        QCOMPARE(FHost.runs, ran);
        // A cancelled batch never began: no log, no summary.
        QCOMPARE(recorder.events.isEmpty(), !go);
        if (go)
            QCOMPARE(recorder.events.first(), QStringLiteral("start scott@ORCL 2"));
        // A cancelled batch still signals Batch and then Idle.
        QCOMPARE(FStates, (QList<BatchState>{BatchState::Batch, BatchState::Idle}));
    }

    // FinishBatch is called once with the summary whether the batch completed or was ended by OK
    // or by the close box; observers hear the end only after it answers.
    void theStepAfterTheWalkComesHoweverItEnded_data()
    {
        QTest::addColumn<int>("choice"); // -1: no failure
        QTest::addColumn<int>("end");
        QTest::newRow("ran to its end") << -1 << int(BatchEnd::Completed);
        QTest::newRow("ended by OK") << int(ErrorChoice::Ok) << int(BatchEnd::FailureOk);
        QTest::newRow("ended by the close box") << int(ErrorChoice::Closed) << int(BatchEnd::FailureClosed);
    }
    void theStepAfterTheWalkComesHoweverItEnded()
    {
        QFETCH(int, choice);
        QFETCH(int, end);
        addRows({"/s/a.sql", "/s/b.sql"});
        if (choice >= 0) {
            FHost.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("ORA-1"));
            FHost.choices = {ErrorChoice(choice)};
        }
        QList<BatchSummary> finished;
        std::function<void()> answer;
        // Keeps the summary and the callback, so the batch stays unfinished until the test
        // answers.
        FHost.finish = [&](const BatchSummary& summary, std::function<void()> done) {
            finished << summary;
            answer = std::move(done);
        };
        Recorder recorder;
        engine().AddObserver(&recorder);
        engine().RunBatch();
        QVERIFY(QTest::qWaitFor([&] { return !finished.isEmpty(); }, kWaitMs));
        // The work after the walk keeps the batch busy; the observers hear of the end after it.
        QTest::qWait(0);
        QVERIFY(engine().Busy());
        QVERIFY(!recorder.events.contains(QStringLiteral("finished")));
        QCOMPARE(int(finished.first().end), end);
        answer();
        QVERIFY(WaitIdle(engine()));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(recorder.events.last(), QStringLiteral("finished"));
    }

    // While held, the engine takes no next step, not even recording the first file's outcome;
    // releasing it lets the batch go on.
    void aHeldEngineTakesNoNextStep()
    {
        addRows({"/s/a.sql", "/s/b.sql"});
        engine().RunBatch();
        QVERIFY(engine().ClientRunning());
        engine().SetHeld(true);
        // The first client ends meanwhile; the engine does not move on to the second.
        QTest::qWait(0);
        QTest::qWait(0);
        QCOMPARE(FHost.runs, QStringList{"/s/a.sql@scott"});
        QCOMPARE(FRows.rows[0].status, ScriptStatus::None);
        engine().SetHeld(false);
        QVERIFY(WaitIdle(engine()));
        QCOMPARE(FHost.runs, (QStringList{"/s/a.sql@scott", "/s/b.sql@scott"}));
        QCOMPARE(FRows.rows[0].status, ScriptStatus::Succeeded);
    }

    // In a single-file run the outcome goes to the row selected when the file finishes, and no
    // tick changes.
    void singleFileRunWritesTheSelectedRowAndKeepsTheTick()
    {
        addRows({"/s/a.sql", "/s/b.sql"});
        FRows.selected = 0;
        FHost.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("ORA-1"));
        // The operator selects another row while the file runs: the outcome follows the selection.
        FHost.during = [&](const QString&) { FRows.selected = 1; };
        runSelected();
        QCOMPARE(FHost.runs, QStringList{"/s/a.sql@scott"});
        QCOMPARE(FRows.rows[1].status, ScriptStatus::Failed);
        QCOMPARE(FRows.rows[1].error, QStringLiteral("ORA-1"));
        QCOMPARE(FHost.errorsShown, QStringList{"ORA-1"});
        QCOMPARE(FRows.rows[0].status, ScriptStatus::None);
        QVERIFY(FRows.rows[0].ticked && FRows.rows[1].ticked);
        QCOMPARE(FStates, (QList<BatchState>{BatchState::SingleFile, BatchState::Idle}));
    }
};

// Runs the tests with a non-GUI application object; the queued client runs need its event loop.
QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
