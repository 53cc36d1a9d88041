#pragma once

#include "exec/BatchHost.h"
#include "exec/BatchObserver.h"
#include "exec/BatchRows.h"
#include "exec/BatchState.h"
#include "exec/StopReason.h"
#include "foundation/Clock.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

// Walks the ticked, visible rows from top to bottom and runs each file through the host, one at a
// time; records every outcome in the first row that holds the file's path; after a failure asks
// the host whether to stop or go on. The window drives it from its Execute button and per-row
// link, tolmarsh-run from the command line; the engine needs no widget.
//
// It never waits: each step starts something (a login, the checks before the walk, a file's
// client, the error dialog, the work after the walk) and returns to the event loop; the host's
// answer is the next step. A batch goes
//     login (when no account is set) -> checks before the walk -> per row: client, and after a
//     failure the error dialog -> work after the walk -> idle
// and a single file the same way with its one row. While a step waits, the operator may stop,
// log out, switch accounts, tick, hide or reload rows; the next step reads the rows and the
// account afresh. Answers a host gives before its call returns are taken as the next step all
// the same, without the calls nesting.
class BatchEngine : public QObject
{
    Q_OBJECT
public:
    BatchEngine(IBatchRows& rows, IBatchHost& host, const Clock& clock = Clock::System(),
                QObject* parent = nullptr);
    // A client that still runs is ended; nobody hears of it any more.
    ~BatchEngine() override;

    BatchState State() const { return FState; }
    // A batch or a single file is in progress.
    bool Busy() const { return FState == BatchState::Batch || FState == BatchState::SingleFile; }
    // A file's client runs now.
    bool ClientRunning() const { return FStep == Step::Running; }
    // Execute would start a batch: there is a visible, ticked row and nothing is in progress.
    bool CanRunBatch() const;

    // Observers hear of every file as it runs (a run log, a progress line); not owned.
    void AddObserver(IBatchObserver* observer);
    void RemoveObserver(IBatchObserver* observer);

    // The Execute button: every visible ticked row, top to bottom. Returns at once.
    void RunBatch();
    // The per-row link: the selected row's file alone; its tick is never touched.
    void RunSelected();
    // The batch in progress ends at its next row. The window closing and an interrupt also end
    // the running client and ask nobody anything more; after the window closing nothing runs
    // any more. Nothing happens when idle, except that a closing window closes the engine.
    void RequestStop(StopReason reason);
    // While held, the engine takes no next step (a question of the window's is open); the running
    // client goes on, and what it comes to is taken up once released.
    void SetHeld(bool held);

    // The first row from the top, visible or not, that holds exactly this path; -1 when none does.
    static int FindRowByPath(const IBatchRows& rows, const QString& path);

signals:
    void stateChanged(BatchState state);
    // A file's client started (true) or ended (false).
    void clientRunningChanged(bool running);

private:
    enum class Step
    {
        None,
        LoggingIn,
        Preparing,
        Running,
        Asking,
        Finishing,
    };

    // Runs step now, or after the step in progress (an answer that came before its call returned).
    void Post(std::function<void()> step);
    void Drain();
    // A callback for the host that runs fn as a next step of this run, and is ignored once the run
    // is over or the engine gone.
    template <typename Fn> auto Answer(Fn fn);

    void Begin(BatchState state);
    void LogInIfNeeded();
    void AfterLogin(bool loggedIn);
    void AfterPrepare(bool go);
    void StartWalk();
    void NextRow();
    void StartFile(int row, const QString& path, const ScriptAccount& account, int k, int n);
    void FileDone(const ScriptOutcome& outcome);
    void BatchFileDone(const FileRun& run);
    void SingleFileDone(const FileRun& run);
    void Answered(ErrorChoice choice, const QString& path);
    void EndWalk(BatchEnd end);
    void AfterFinish();
    void Fail(const QString& text);
    void BackToIdle();
    void SetState(BatchState state);
    void SetStep(Step step);
    template <typename Event> void Tell(Event&& event);

    IBatchRows& FRows;
    IBatchHost& FHost;
    const Clock& FClock;
    QList<IBatchObserver*> FObservers;
    BatchState FState = BatchState::Idle;
    Step FStep = Step::None;
    bool FClosed = false;
    bool FHeld = false;

    // Steps waiting to run, and whether some step runs now.
    std::deque<std::function<void()>> FSteps;
    bool FDraining = false;
    // Counts runs; an answer for an earlier run is dropped.
    quint64 FGeneration = 0;

    // The run in progress.
    std::optional<StopReason> FStop;
    // Set by Ignore in the error dialog; a file whose row vanished then does not end the batch.
    bool FIgnoring = false;
    int FRowCount = 0;
    int FNextRow = 0;
    int FFilesStarted = 0;
    int FFileCount = 0;
    qint64 FWalkStartMs = 0;
    BatchSummary FSummary;
    bool FWalking = false;

    // The file in progress.
    BatchRow FFile;
    ScriptAccount FFileAccount;
    QDateTime FFileStarted;
    qint64 FFileStartMs = 0;
    std::unique_ptr<IClientProcess> FClient;
};
