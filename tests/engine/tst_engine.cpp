// The batch engine on its own: rows in a vector, a host that records what it was asked and
// answers from a script. No widget, no login state, no process.
#include "exec/BatchEngine.h"

#include <QHash>
#include <QTest>
#include <functional>
#include <vector>

namespace {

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

class Rows : public IBatchRows
{
public:
    std::vector<Row> rows;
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
    void SetRunningRow(int r) override
    {
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i].running = int(i) == r;
        runningRows << r;
    }
    QList<int> runningRows;
};

class Host : public IBatchHost
{
public:
    ScriptAccount account{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("ORCL")};
    bool loginSucceeds = true;
    QHash<QString, QString> failures;           // path -> error text
    QList<ErrorChoice> choices;                 // answers to the error dialog, in order
    std::function<void(const QString&)> during; // runs while a file "runs"

    QStringList messages;
    QStringList runs;
    QStringList errorsShown;
    QList<BatchState> states;
    int logins = 0;

    void ShowMessage(const QString& t) override { messages << t; }
    void PrepareAccount() override {}
    ScriptAccount CurrentAccount() override { return account; }
    bool LogIn() override
    {
        ++logins;
        if (loginSucceeds)
            account = {QStringLiteral("app"), QStringLiteral("pw"), QStringLiteral("TEST")};
        return loginSucceeds;
    }
    ErrorChoice ShowError(const QString& t) override
    {
        errorsShown << t;
        return choices.isEmpty() ? ErrorChoice::Closed : choices.takeFirst();
    }
    bool RunScript(ScriptRun& run) override
    {
        runs << run.path + QLatin1Char('@') + run.account.user;
        if (run.output)
            run.output(QByteArray("output of ") + run.path.toUtf8());
        if (during)
            during(run.path);
        if (failures.contains(run.path)) {
            run.message = failures.value(run.path);
            run.exitCode = 1;
            return false;
        }
        run.exitCode = 0;
        return true;
    }
    void StateChanged(BatchState s) override { states << s; }
    void ProcessEvents() override {}
};

// Writes down every event in order, one line each.
class Recorder : public IBatchObserver
{
public:
    QStringList events;
    BatchSummary summary;

    void BatchStarted(const ScriptAccount& a, int n) override
    {
        events << QStringLiteral("start %1@%2 %3").arg(a.user, a.server).arg(n);
    }
    void FileStarted(int k, int n, const QString& path) override
    {
        events << QStringLiteral("file %1/%2 %3").arg(k).arg(n).arg(path);
    }
    void Output(QByteArrayView bytes) override
    {
        events << QStringLiteral("out ") + QString::fromUtf8(bytes);
    }
    void FileFinished(bool ok, int exitCode, qint64 ms, const QString& text) override
    {
        events << QStringLiteral("end %1 %2 %3").arg(ok ? "ok" : "failed").arg(exitCode).arg(text);
        QVERIFY(ms >= 0);
    }
    void FailureDecided(ErrorChoice choice) override
    {
        const char* names[] = {"stop", "ignore", "closed"};
        events << QStringLiteral("decided ") + QLatin1String(names[int(choice)]);
    }
    void BatchFinished(const BatchSummary& s) override
    {
        summary = s;
        events << QStringLiteral("finished");
    }
};

QStringList Paths(const QStringList& runs)
{
    QStringList out;
    for (const QString& r : runs)
        out << r.section(QLatin1Char('@'), 0, 0);
    return out;
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

    Rows m_rows;
    Host m_host;

    void addRows(const QStringList& paths)
    {
        for (const QString& p : paths)
            m_rows.rows.emplace_back(p);
    }

private slots:
    void init()
    {
        m_rows = Rows{};
        m_host = Host();
    }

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
            m_rows.rows.emplace_back(QStringLiteral("/s/%1.sql").arg(i), ticked, !hidden);
        BatchEngine engine(m_rows, m_host);
        engine.RunBatch();
        QCOMPARE(m_host.messages, QStringList{message});
        QVERIFY(m_host.runs.isEmpty());
        QVERIFY(m_host.states.isEmpty());
    }

    void everyTickedVisibleRowRunsInOrder()
    {
        addRows({"/s/a.sql", "/s/b.sql", "/s/c.sql", "/s/d.sql"});
        m_rows.rows[1].ticked = false;
        m_rows.rows[2].visible = false;
        BatchEngine engine(m_rows, m_host);
        engine.RunBatch();
        QCOMPARE(Paths(m_host.runs), (QStringList{"/s/a.sql", "/s/d.sql"}));
        QCOMPARE(m_rows.rows[0].status, ScriptStatus::Succeeded);
        QVERIFY(!m_rows.rows[0].ticked);
        QCOMPARE(m_rows.rows[1].status, ScriptStatus::None);
        QVERIFY(m_rows.rows[2].ticked); // hidden rows are not acted on
        QCOMPARE(m_rows.selected, 3);
        QCOMPARE(m_host.states, (QList<BatchState>{BatchState::Batch, BatchState::Idle}));
        QCOMPARE(engine.State(), BatchState::Idle);
    }

    void failureChoices_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("ran");
        QTest::addColumn<bool>("failedRowTicked");
        QTest::newRow("OK ends the batch, row stays ticked")
            << int(ErrorChoice::Stop) << QStringList{"/s/a.sql", "/s/b.sql"} << true;
        QTest::newRow("Ignore goes on, row unticked")
            << int(ErrorChoice::Ignore) << QStringList{"/s/a.sql", "/s/b.sql", "/s/c.sql"} << false;
        QTest::newRow("closed ends the batch, tick untouched")
            << int(ErrorChoice::Closed) << QStringList{"/s/a.sql", "/s/b.sql"} << true;
    }
    void failureChoices()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, ran);
        QFETCH(bool, failedRowTicked);
        addRows({"/s/a.sql", "/s/b.sql", "/s/c.sql"});
        m_host.failures.insert(QStringLiteral("/s/b.sql"), QStringLiteral("ORA-00942"));
        m_host.choices = {ErrorChoice(choice)};
        BatchEngine engine(m_rows, m_host);
        engine.RunBatch();
        QCOMPARE(Paths(m_host.runs), ran);
        QCOMPARE(m_host.errorsShown, QStringList{"ORA-00942"});
        QCOMPARE(m_rows.rows[1].status, ScriptStatus::Failed);
        QCOMPARE(m_rows.rows[1].error, QStringLiteral("ORA-00942"));
        QCOMPARE(m_rows.rows[1].ticked, failedRowTicked);
        QCOMPARE(engine.State(), BatchState::Idle);
    }

    void outcomeLandsInTheFirstRowWithThePath()
    {
        // The same file twice (a folder listed twice), the upper copy hidden.
        addRows({"/s/a.sql", "/s/b.sql", "/s/a.sql"});
        m_rows.rows[0].visible = false;
        m_rows.rows[1].ticked = false;
        BatchEngine engine(m_rows, m_host);
        engine.RunBatch();
        QCOMPARE(Paths(m_host.runs), QStringList{"/s/a.sql"});
        QCOMPARE(m_rows.rows[0].status, ScriptStatus::Succeeded);
        QCOMPARE(m_rows.rows[2].status, ScriptStatus::None);
        QVERIFY(m_rows.rows[2].ticked);
    }

    void changesDuringARunTakeEffectAtTheNextRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("ran");
        QTest::newRow("stop (no service)") << "stop" << QStringList{"/s/a.sql@scott"};
        QTest::newRow("log out") << "logout" << QStringList{"/s/a.sql@scott"};
        QTest::newRow("switch account")
            << "switch" << QStringList{"/s/a.sql@scott", "/s/b.sql@app", "/s/c.sql@app"};
        QTest::newRow("untick next") << "untick" << QStringList{"/s/a.sql@scott", "/s/c.sql@scott"};
        QTest::newRow("end after running file") << "end" << QStringList{"/s/a.sql@scott"};
        QTest::newRow("rows shrink") << "shrink" << QStringList{"/s/a.sql@scott"};
    }
    void changesDuringARunTakeEffectAtTheNextRow()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, ran);
        addRows({"/s/a.sql", "/s/b.sql", "/s/c.sql"});
        BatchEngine engine(m_rows, m_host);
        bool once = false;
        m_host.during = [&](const QString&) {
            if (once)
                return;
            once = true;
            if (change == QLatin1String("stop"))
                m_host.account.server.clear();
            else if (change == QLatin1String("logout"))
                m_host.account = {};
            else if (change == QLatin1String("switch"))
                m_host.account = {QStringLiteral("app"), QStringLiteral("pw"), QStringLiteral("TEST")};
            else if (change == QLatin1String("untick"))
                m_rows.rows[1].ticked = false;
            else if (change == QLatin1String("end"))
                engine.EndAfterRunningFile();
            else if (change == QLatin1String("shrink"))
                m_rows.rows.erase(m_rows.rows.begin() + 1, m_rows.rows.end());
            // A second batch or a single-file run cannot start while one runs.
            engine.RunBatch();
            engine.RunSelected();
        };
        engine.RunBatch();
        QCOMPARE(m_host.runs, ran);
        QCOMPARE(m_rows.rows[0].status, ScriptStatus::Succeeded);
        QCOMPARE(engine.State(), BatchState::Idle);
    }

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
            m_host.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("ORA-1"));
            m_host.choices = {ErrorChoice::Ignore};
        }
        m_host.failures.insert(QStringLiteral("/s/b.sql"), QStringLiteral("ORA-2"));
        m_host.during = [&](const QString& path) {
            if (path == QLatin1String("/s/b.sql"))
                m_rows.rows[1].path = QStringLiteral("/elsewhere/b.sql");
        };
        BatchEngine engine(m_rows, m_host);
        engine.RunBatch();
        QCOMPARE(m_host.runs.size(), runs);
        QVERIFY(!m_host.errorsShown.contains(QStringLiteral("ORA-2")));
    }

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
            m_host.account.user.clear();
        m_host.loginSucceeds = loginSucceeds;
        BatchEngine engine(m_rows, m_host);
        engine.RunBatch();
        QCOMPARE(m_host.logins, logins);
        QCOMPARE(m_host.runs, ran);
        QCOMPARE(m_host.states.last(), BatchState::Idle);
    }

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
        m_rows.selected = 0;
        m_host.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("killed"));
        BatchEngine engine(m_rows, m_host);
        m_host.during = [&](const QString&) { engine.Close(); };
        single ? engine.RunSelected() : engine.RunBatch();
        QCOMPARE(m_host.runs, QStringList{"/s/a.sql@scott"});
        QVERIFY(m_host.errorsShown.isEmpty());
        QCOMPARE(m_rows.rows[0].status, ScriptStatus::Failed);
        QCOMPARE(m_rows.rows[0].error, QStringLiteral("killed"));
        // Nothing runs after the window is gone.
        QCOMPARE(engine.State(), BatchState::Closing);
        engine.RunBatch();
        engine.RunSelected();
        QCOMPARE(m_host.runs.size(), 1);
    }

    void observersHearEveryFileAndTheSummary_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QList<int>>("counts"); // succeeded, failed, not run
        QTest::addColumn<QString>("reason");
        const QStringList head{"start scott@ORCL 3", "file 1/3 /s/a.sql", "out output of /s/a.sql",
                               "end ok 0 ",          "file 2/3 /s/b.sql", "out output of /s/b.sql",
                               "end failed 1 ORA-1"};
        QTest::newRow("ignore: all three run")
            << int(ErrorChoice::Ignore)
            << (head + QStringList{"decided ignore", "file 3/3 /s/c.sql", "out output of /s/c.sql",
                                   "end ok 0 ", "finished"})
            << QList<int>{2, 1, 0} << QString();
        QTest::newRow("OK: the third never runs")
            << int(ErrorChoice::Stop) << (head + QStringList{"decided stop", "finished"})
            << QList<int>{1, 1, 1} << QStringLiteral("执行失败，批次结束");
        QTest::newRow("closed: the third never runs")
            << int(ErrorChoice::Closed) << (head + QStringList{"decided closed", "finished"})
            << QList<int>{1, 1, 1} << QStringLiteral("执行失败，错误信息窗口被关闭");
    }
    void observersHearEveryFileAndTheSummary()
    {
        QFETCH(int, choice);
        QFETCH(QStringList, events);
        QFETCH(QList<int>, counts);
        QFETCH(QString, reason);
        addRows({"/s/a.sql", "/s/b.sql", "/s/x.sql", "/s/c.sql"});
        m_rows.rows[2].ticked = false;
        m_host.failures.insert(QStringLiteral("/s/b.sql"), QStringLiteral("ORA-1"));
        m_host.choices = {ErrorChoice(choice)};
        Recorder recorder;
        BatchEngine engine(m_rows, m_host);
        engine.AddObserver(&recorder);
        // While a file runs its row carries the mark, and only then.
        m_host.during = [&](const QString& path) {
            const int row = BatchEngine::FindRowByPath(m_rows, path);
            QVERIFY(m_rows.rows[size_t(row)].running);
        };
        engine.RunBatch();
        QCOMPARE(recorder.events, events);
        QCOMPARE((QList<int>{recorder.summary.succeeded, recorder.summary.failed, recorder.summary.notRun}),
                 counts);
        QCOMPARE(recorder.summary.stopped, !reason.isEmpty());
        QCOMPARE(recorder.summary.stopReason, reason);
        QVERIFY(recorder.summary.totalMs >= 0);
        for (const Row& row : m_rows.rows)
            QVERIFY(!row.running);
        QVERIFY(m_rows.rows[0].durationMs >= 0);
        QCOMPARE(m_rows.rows[2].durationMs, -1);
    }

    void singleFileRunTellsTheAnswerBeforeTheEnd_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QStringList>("events");
        const QStringList head{"start scott@ORCL 1", "file 1/1 /s/a.sql", "out output of /s/a.sql"};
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
        m_rows.selected = 0;
        if (fails)
            m_host.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("ORA-1"));
        m_host.choices = {ErrorChoice::Ignore};
        Recorder recorder;
        BatchEngine engine(m_rows, m_host);
        engine.AddObserver(&recorder);
        engine.RunSelected();
        QCOMPARE(recorder.events, events);
        QCOMPARE(m_host.errorsShown.size(), fails ? 1 : 0);
        QCOMPARE(m_rows.rows[0].status, fails ? ScriptStatus::Failed : ScriptStatus::Succeeded);
        QCOMPARE(recorder.summary.failed, fails ? 1 : 0);
        QCOMPARE(engine.State(), BatchState::Idle);
    }

    void stopReportsTheFilesNotRun()
    {
        addRows({"/s/a.sql", "/s/b.sql"});
        Recorder recorder;
        BatchEngine engine(m_rows, m_host);
        engine.AddObserver(&recorder);
        m_host.during = [&](const QString&) { m_host.account.server.clear(); };
        engine.RunBatch();
        QCOMPARE(recorder.summary.succeeded, 1);
        QCOMPARE(recorder.summary.notRun, 1);
        QVERIFY(recorder.summary.stopped);
    }

    void anErrorFromARunLeavesTheEngineIdle()
    {
        addRows({"/s/a.sql", "/s/b.sql"});
        m_host.during = [](const QString&) { throw std::runtime_error("disk full"); };
        BatchEngine engine(m_rows, m_host);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, engine.RunBatch());
        QCOMPARE(engine.State(), BatchState::Idle);
        QCOMPARE(m_rows.rows[0].status, ScriptStatus::None);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, (m_rows.selected = 0, engine.RunSelected()));
        QCOMPARE(engine.State(), BatchState::Idle);
    }

    void singleFileRunWritesTheSelectedRowAndKeepsTheTick()
    {
        addRows({"/s/a.sql", "/s/b.sql"});
        m_rows.selected = 0;
        m_host.failures.insert(QStringLiteral("/s/a.sql"), QStringLiteral("ORA-1"));
        // The operator selects another row while the file runs: the outcome follows the selection.
        m_host.during = [&](const QString&) { m_rows.selected = 1; };
        BatchEngine engine(m_rows, m_host);
        engine.RunSelected();
        QCOMPARE(m_host.runs, QStringList{"/s/a.sql@scott"});
        QCOMPARE(m_rows.rows[1].status, ScriptStatus::Failed);
        QCOMPARE(m_rows.rows[1].error, QStringLiteral("ORA-1"));
        QCOMPARE(m_rows.rows[0].status, ScriptStatus::None);
        QVERIFY(m_rows.rows[0].ticked && m_rows.rows[1].ticked);
        QCOMPARE(m_host.states, (QList<BatchState>{BatchState::SingleFile, BatchState::Idle}));
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "tst_engine.moc"
