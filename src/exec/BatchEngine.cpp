#include "exec/BatchEngine.h"

#include "foundation/DeleteSoon.h"
#include "foundation/TolmarshError.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace {

bool AnyTicked(const IBatchRows& rows)
{
    for (int row = 0; row < rows.RowCount(); ++row) {
        if (rows.RowVisible(row) && rows.RowTicked(row))
            return true;
    }
    return false;
}

bool EndsClient(StopReason reason)
{
    return reason == StopReason::WindowClosing || reason == StopReason::Interrupt;
}

} // namespace

BatchEngine::BatchEngine(IBatchRows& rows, IBatchHost& host, const Clock& clock, QObject* parent)
    : QObject(parent), FRows(rows), FHost(host), FClock(clock)
{
}

BatchEngine::~BatchEngine() = default;

bool BatchEngine::CanRunBatch() const
{
    return !Busy() && !FClosed && AnyTicked(FRows);
}

void BatchEngine::AddObserver(IBatchObserver* observer)
{
    if (observer && !FObservers.contains(observer))
        FObservers.append(observer);
}

void BatchEngine::RemoveObserver(IBatchObserver* observer)
{
    FObservers.removeAll(observer);
}

int BatchEngine::FindRowByPath(const IBatchRows& rows, const QString& path)
{
    const int n = rows.RowCount();
    for (int row = 0; row < n; ++row) {
        if (rows.RowPath(row) == path)
            return row;
    }
    return -1;
}

template <typename Event> void BatchEngine::Tell(Event&& event)
{
    // An observer may come or go meanwhile; this event goes to those there now.
    const QList<IBatchObserver*> observers = FObservers;
    for (IBatchObserver* o : observers)
        event(*o);
}

template <typename Fn> auto BatchEngine::Answer(Fn fn)
{
    return
        [engine = QPointer<BatchEngine>(this), generation = FGeneration, fn = std::move(fn)](auto&&... args) {
            if (!engine || engine->FGeneration != generation)
                return;
            engine->Post([fn, args = std::make_tuple(std::decay_t<decltype(args)>(args)...)]() mutable {
                std::apply(fn, std::move(args));
            });
        };
}

void BatchEngine::Post(std::function<void()> step)
{
    FSteps.push_back(std::move(step));
    Drain();
}

void BatchEngine::Drain()
{
    if (FDraining)
        return;
    FDraining = true;
    const QPointer<BatchEngine> alive(this);
    while (alive && !FHeld && !FSteps.empty()) {
        const std::function<void()> step = std::move(FSteps.front());
        FSteps.pop_front();
        // A step runs inside some event handler of the host's; what it raises ends the run here
        // instead of escaping into the event loop.
        std::optional<QString> error;
        try {
            step();
        } catch (const std::exception& e) {
            error = ExceptionText(e);
        } catch (...) {
            error = QStringLiteral("Unknown error");
        }
        if (error && alive) {
            try {
                Fail(*error);
            } catch (...) {
                // The report of the error failed in turn; the engine is idle all the same.
                BackToIdle();
            }
        }
    }
    if (alive)
        FDraining = false;
}

void BatchEngine::SetHeld(bool held)
{
    FHeld = held;
    if (!held)
        Drain();
}

void BatchEngine::SetState(BatchState state)
{
    if (FState == state)
        return;
    FState = state;
    emit stateChanged(state);
}

void BatchEngine::SetStep(Step step)
{
    const bool wasRunning = FStep == Step::Running;
    FStep = step;
    if (wasRunning != (step == Step::Running))
        emit clientRunningChanged(step == Step::Running);
}

void BatchEngine::RunBatch()
{
    if (Busy() || FClosed)
        return; // one batch, one client at a time
    if (FRows.RowCount() == 0) {
        FHost.ShowMessage(QStringLiteral("没有文件可以执行！"));
        return;
    }
    if (!AnyTicked(FRows)) {
        FHost.ShowMessage(QStringLiteral("您没有勾选任何文件！"));
        return;
    }
    Begin(BatchState::Batch);
    Post([this] { LogInIfNeeded(); });
}

void BatchEngine::RunSelected()
{
    if (Busy() || FClosed)
        return; // one client at a time
    const int selected = FRows.SelectedRow();
    if (selected < 0)
        return;
    FRows.SetRowStatus(selected, ScriptStatus::None);
    Begin(BatchState::SingleFile);
    Post([this] { LogInIfNeeded(); });
}

void BatchEngine::Begin(BatchState state)
{
    ++FGeneration;
    FStop.reset();
    FIgnoring = false;
    FSummary = {};
    FWalking = false;
    SetState(state);
}

void BatchEngine::LogInIfNeeded()
{
    if (FHost.CurrentAccount().IsSet()) {
        AfterLogin(true);
        return;
    }
    SetStep(Step::LoggingIn);
    FHost.LogIn(Answer([this](bool loggedIn) { AfterLogin(loggedIn); }));
}

void BatchEngine::AfterLogin(bool loggedIn)
{
    SetStep(Step::None);
    if (!loggedIn || FStop) {
        BackToIdle();
        return;
    }
    QList<BatchRow> files;
    if (FState == BatchState::SingleFile) {
        const int row = FRows.SelectedRow();
        if (row < 0) {
            BackToIdle();
            return;
        }
        files << BatchRow{row, FRows.RowPath(row), 1, 1};
    } else {
        for (int row = 0; row < FRows.RowCount(); ++row) {
            if (FRows.RowVisible(row) && FRows.RowTicked(row))
                files << BatchRow{row, FRows.RowPath(row), int(files.size()) + 1, 0};
        }
        for (BatchRow& file : files)
            file.n = int(files.size());
    }
    SetStep(Step::Preparing);
    FHost.PrepareBatch(FState, files, Answer([this](bool go) { AfterPrepare(go); }));
}

void BatchEngine::AfterPrepare(bool go)
{
    SetStep(Step::None);
    if (!go || FStop) {
        BackToIdle();
        return;
    }
    StartWalk();
}

void BatchEngine::StartWalk()
{
    FWalkStartMs = FClock.SteadyMs();
    FFilesStarted = 0;
    FNextRow = 0;
    if (FState == BatchState::SingleFile) {
        // The row selected now, with the account of now.
        const int row = FRows.SelectedRow();
        const ScriptAccount account = FHost.CurrentAccount();
        if (row < 0 || !account.IsSet()) {
            BackToIdle();
            return;
        }
        FWalking = true;
        FFileCount = 1;
        Tell([&](IBatchObserver& o) { o.BatchStarted(account, 1); });
        StartFile(row, FRows.RowPath(row), account, 1, 1);
        return;
    }
    // The row count is taken now and stays for the walk; rows are addressed by position.
    FRowCount = FRows.RowCount();
    FFileCount = 0;
    for (int row = 0; row < FRowCount; ++row)
        FFileCount += FRows.RowVisible(row) && FRows.RowTicked(row) ? 1 : 0;
    FWalking = true;
    const ScriptAccount account = FHost.CurrentAccount();
    Tell([&](IBatchObserver& o) { o.BatchStarted(account, FFileCount); });
    NextRow();
}

void BatchEngine::NextRow()
{
    while (true) {
        if (FStop) {
            EndWalk(BatchEnd::Stopped);
            return;
        }
        if (FNextRow >= FRowCount) {
            EndWalk(BatchEnd::Completed);
            return;
        }
        // A grid that shrank under the walk has no row i any more.
        if (FNextRow >= FRows.RowCount()) {
            EndWalk(BatchEnd::RowsChanged);
            return;
        }
        const int i = FNextRow++;
        if (!FRows.RowVisible(i))
            continue;
        const QString path = FRows.RowPath(i);
        // Read afresh for every row: this is how a log out, a switch and unticking take effect.
        const ScriptAccount account = FHost.CurrentAccount();
        if (!FRows.RowTicked(i))
            continue;
        if (!account.IsSet()) {
            FStop = StopReason::Logout;
            EndWalk(BatchEnd::Stopped);
            return;
        }
        ++FFilesStarted;
        StartFile(i, path, account, FFilesStarted, qMax(FFileCount, FFilesStarted));
        return;
    }
}

void BatchEngine::StartFile(int row, const QString& path, const ScriptAccount& account, int k, int n)
{
    FFile = BatchRow{row, path, k, n};
    FFileAccount = account;
    FFileStarted = FClock.Now();
    FFileStartMs = FClock.SteadyMs();
    Tell([&](IBatchObserver& o) { o.FileStarted(FFile); });
    FRows.SetRunningRow(row);
    SetStep(Step::Running);

    ScriptRun run;
    run.row = FFile;
    run.account = account;
    if (!FObservers.isEmpty()) {
        run.output = [engine = QPointer<BatchEngine>(this), file = FFile](QByteArrayView bytes) {
            if (engine)
                engine->Tell([&](IBatchObserver& o) { o.Output(file, bytes); });
        };
    }
    FClient = FHost.StartScript(run, Answer([this](const ScriptOutcome& outcome) { FileDone(outcome); }));
    // A stop that ends clients came while the client was being started.
    if (FClient && FStop && EndsClient(*FStop))
        FClient->End();
}

void BatchEngine::FileDone(const ScriptOutcome& outcome)
{
    // This runs inside the client's own report of its end: it goes on the next turn.
    DeleteSoon(std::move(FClient));
    FRows.SetRunningRow(-1);
    SetStep(Step::None);

    FileRun run;
    run.row = FFile;
    run.account = FFileAccount;
    run.started = FFileStarted;
    run.durationMs = FClock.SteadyMs() - FFileStartMs;
    run.result = outcome.result;
    run.exitCode = outcome.exitCode;
    run.endStep = outcome.endStep;
    if (!run.Succeeded())
        run.message = outcome.message;
    Tell([&](IBatchObserver& o) { o.FileFinished(run); });
    ++(run.Succeeded() ? FSummary.succeeded : FSummary.failed);

    if (outcome.fatal) {
        // Every later file would meet it too; the row is left as it was.
        FHost.ReportError(outcome.message);
        EndWalk(BatchEnd::RunError);
        return;
    }
    if (FState == BatchState::SingleFile)
        SingleFileDone(run);
    else
        BatchFileDone(run);
}

void BatchEngine::BatchFileDone(const FileRun& run)
{
    // The outcome goes to the first row holding the path now, not to the row it started in:
    // rows may have moved or vanished while the file ran.
    const QString& path = run.row.path;
    const int j = FindRowByPath(FRows, path);
    if (j >= 0)
        FRows.SetRowDuration(j, run.durationMs);
    if (run.Succeeded()) {
        if (j >= 0) {
            FRows.SetRowStatus(j, ScriptStatus::Succeeded);
            FRows.SetRowErrorText(j, QString());
            FRows.SetRowTicked(j, false);
            FRows.SetSelectedRow(j);
        }
        NextRow();
        return;
    }
    if (j < 0) {
        if (FIgnoring)
            NextRow();
        else
            EndWalk(BatchEnd::FailedRowGone);
        return;
    }
    FRows.SetRowErrorText(j, run.message);
    FRows.SetRowStatus(j, ScriptStatus::Failed);
    FRows.SetSelectedRow(j);
    // Nobody is there to answer any more.
    if (FStop && EndsClient(*FStop)) {
        EndWalk(BatchEnd::Stopped);
        return;
    }
    SetStep(Step::Asking);
    FHost.ShowError(run.message, Answer([this, path](ErrorChoice choice) { Answered(choice, path); }));
}

void BatchEngine::Answered(ErrorChoice choice, const QString& path)
{
    SetStep(Step::None);
    Tell([&](IBatchObserver& o) { o.FailureDecided(choice); });
    FIgnoring = choice == ErrorChoice::Ignore;
    if (choice == ErrorChoice::Closed) {
        EndWalk(BatchEnd::FailureClosed);
        return;
    }
    // The row may have gone while the dialog was open; find it again by its path.
    const int again = FindRowByPath(FRows, path);
    if (choice == ErrorChoice::Ignore) {
        if (again >= 0)
            FRows.SetRowTicked(again, false);
        NextRow();
        return;
    }
    if (again >= 0)
        FRows.SetRowTicked(again, true);
    EndWalk(BatchEnd::FailureOk);
}

void BatchEngine::SingleFileDone(const FileRun& run)
{
    const BatchEnd end = FStop ? BatchEnd::Stopped : BatchEnd::Completed;
    // The outcome goes to whatever row is selected now; nothing when the grid lost its rows.
    const int row = FRows.SelectedRow();
    if (row < 0) {
        EndWalk(end);
        return;
    }
    FRows.SetRowDuration(row, run.durationMs);
    if (run.Succeeded()) {
        FRows.SetRowErrorText(row, QString());
        FRows.SetRowStatus(row, ScriptStatus::Succeeded);
        EndWalk(end);
        return;
    }
    FRows.SetRowErrorText(row, run.message);
    FRows.SetRowStatus(row, ScriptStatus::Failed);
    if (FStop && EndsClient(*FStop)) {
        EndWalk(end);
        return;
    }
    // Which button was chosen changes nothing more; the run is over once it is answered.
    SetStep(Step::Asking);
    FHost.ShowError(run.message, Answer([this, end](ErrorChoice choice) {
                        SetStep(Step::None);
                        Tell([&](IBatchObserver& o) { o.FailureDecided(choice); });
                        EndWalk(end);
                    }));
}

void BatchEngine::EndWalk(BatchEnd end)
{
    FSummary.end = end;
    if (end == BatchEnd::Stopped && FStop)
        FSummary.stopReason = *FStop;
    FSummary.totalMs = FClock.SteadyMs() - FWalkStartMs;
    FSummary.notRun = qMax(0, FFileCount - FSummary.succeeded - FSummary.failed);
    SetStep(Step::Finishing);
    FHost.FinishBatch(FSummary, Answer([this] { AfterFinish(); }));
}

void BatchEngine::AfterFinish()
{
    SetStep(Step::None);
    FWalking = false;
    Tell([&](IBatchObserver& o) { o.BatchFinished(FSummary); });
    BackToIdle();
}

void BatchEngine::Fail(const QString& text)
{
    DeleteSoon(std::move(FClient));
    if (ClientRunning()) {
        // The file that was starting is over, failed with the error.
        FRows.SetRunningRow(-1);
        SetStep(Step::None);
        FileRun run;
        run.row = FFile;
        run.account = FFileAccount;
        run.started = FFileStarted;
        run.durationMs = FClock.SteadyMs() - FFileStartMs;
        run.message = text;
        Tell([&](IBatchObserver& o) { o.FileFinished(run); });
        ++FSummary.failed;
    }
    SetStep(Step::None);
    FHost.ReportError(text);
    if (FWalking && FState != BatchState::Idle) {
        FWalking = false;
        FSummary.end = BatchEnd::RunError;
        FSummary.totalMs = FClock.SteadyMs() - FWalkStartMs;
        FSummary.notRun = qMax(0, FFileCount - FSummary.succeeded - FSummary.failed);
        Tell([&](IBatchObserver& o) { o.BatchFinished(FSummary); });
    }
    BackToIdle();
}

void BatchEngine::BackToIdle()
{
    SetStep(Step::None);
    FWalking = false;
    ++FGeneration; // whatever answer is still on its way belongs to a run that is over
    SetState(FClosed ? BatchState::Closed : BatchState::Idle);
}

void BatchEngine::RequestStop(StopReason reason)
{
    if (!Busy()) {
        if (reason == StopReason::WindowClosing) {
            FClosed = true;
            SetState(BatchState::Closed);
        }
        return;
    }
    if (!FStop || EndsClient(reason))
        FStop = reason;
    if (reason == StopReason::WindowClosing)
        FClosed = true;
    Tell([&](IBatchObserver& o) { o.StopRequested(reason); });
    if (EndsClient(reason) && FClient)
        FClient->End();
}
