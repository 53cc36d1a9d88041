#include "exec/BatchEngine.h"

#include <QElapsedTimer>
#include <QScopeGuard>

BatchEngine::BatchEngine(IBatchRows& rows, IBatchHost& host) : m_rows(rows), m_host(host) {}

void BatchEngine::AddObserver(IBatchObserver* observer)
{
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
}

void BatchEngine::RemoveObserver(IBatchObserver* observer)
{
    m_observers.removeAll(observer);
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

void BatchEngine::SetState(BatchState state)
{
    if (m_state == state)
        return;
    m_state = state;
    m_host.StateChanged(state);
}

void BatchEngine::EndAfterRunningFile()
{
    if (m_state == BatchState::Batch)
        SetState(BatchState::Ending);
}

void BatchEngine::Close()
{
    SetState(BatchState::Closing);
}

bool BatchEngine::RunOne(int row, const QString& path, const ScriptAccount& account, int k, int n,
                         QString& message, qint64& durationMs)
{
    for (IBatchObserver* o : m_observers)
        o->FileStarted(k, n, path);
    m_rows.SetRunningRow(row);
    ScriptRun run;
    run.path = path;
    run.account = account;
    if (!m_observers.isEmpty()) {
        run.output = [this](QByteArrayView bytes) {
            for (IBatchObserver* o : m_observers)
                o->Output(bytes);
        };
    }
    QElapsedTimer clock;
    clock.start();
    bool ok = false;
    {
        // The mark goes and the observers hear of the end also when the run raises an error.
        bool finished = false;
        const auto end = qScopeGuard([&] {
            m_rows.SetRunningRow(-1);
            if (!finished) {
                for (IBatchObserver* o : m_observers)
                    o->FileFinished(false, -1, clock.elapsed(), QStringLiteral("执行出错，未能完成"));
            }
        });
        ok = m_host.RunScript(run);
        finished = true;
    }
    durationMs = clock.elapsed();
    message = run.message;
    for (IBatchObserver* o : m_observers)
        o->FileFinished(ok, run.exitCode, durationMs, ok ? QString() : message);
    return ok;
}

void BatchEngine::RunBatch()
{
    if (Busy())
        return; // one batch, one client at a time
    if (m_rows.RowCount() == 0) {
        m_host.ShowMessage(QStringLiteral("没有文件可以执行！"));
        return;
    }
    bool anyTicked = false;
    for (int row = 0; row < m_rows.RowCount() && !anyTicked; ++row)
        anyTicked = m_rows.RowVisible(row) && m_rows.RowTicked(row);
    if (!anyTicked) {
        m_host.ShowMessage(QStringLiteral("您没有勾选任何文件！"));
        return;
    }
    m_host.PrepareAccount();

    SetState(BatchState::Batch);
    bool walked = false;
    // Back to idle on every way out, an error raised by a run included; a closed engine stays
    // closed.
    const auto backToIdle = qScopeGuard([&] {
        if (walked)
            m_host.ProcessEvents();
        if (m_state != BatchState::Closing)
            SetState(BatchState::Idle);
    });

    if (!m_host.CurrentAccount().IsSet() && !m_host.LogIn())
        return;
    m_ignoreFailures = false;
    walked = true;

    int fileCount = 0;
    for (int row = 0; row < m_rows.RowCount(); ++row)
        fileCount += m_rows.RowVisible(row) && m_rows.RowTicked(row) ? 1 : 0;
    for (IBatchObserver* o : m_observers)
        o->BatchStarted(m_host.CurrentAccount(), fileCount);

    QElapsedTimer clock;
    clock.start();
    BatchSummary summary;
    bool summarised = false;
    const auto finish = qScopeGuard([&] {
        if (!summarised) {
            summary.stopped = true;
            summary.stopReason = QStringLiteral("执行出错，批次中断");
        }
        summary.totalMs = clock.elapsed();
        summary.notRun = qMax(0, fileCount - summary.succeeded - summary.failed);
        for (IBatchObserver* o : m_observers)
            o->BatchFinished(summary);
    });
    const QString reason = Walk(fileCount, summary);
    summary.stopReason = reason;
    summary.stopped = !reason.isEmpty();
    summarised = true;
}

QString BatchEngine::Walk(int fileCount, BatchSummary& summary)
{
    const int count = m_rows.RowCount();
    int k = 0;
    bool skippedWithoutAccount = false;
    for (int i = 0; i < count; ++i) {
        // The rows were replaced or the window is closing: end after the file that ran.
        if (m_state == BatchState::Ending)
            return QStringLiteral("文件列表已重新加载");
        if (m_state == BatchState::Closing)
            return QStringLiteral("窗口已关闭");
        // A grid that shrank under the walk has no row i any more.
        if (i >= m_rows.RowCount())
            return QStringLiteral("文件列表已改变");
        if (!m_rows.RowVisible(i))
            continue;
        const QString path = m_rows.RowPath(i);
        // Read afresh for every row: this is how Stop, a log out and unticking take effect.
        const ScriptAccount account = m_host.CurrentAccount();
        if (!m_rows.RowTicked(i))
            continue;
        if (!account.IsSet()) {
            skippedWithoutAccount = true;
            continue;
        }

        QString message;
        qint64 durationMs = 0;
        const bool ok = RunOne(i, path, account, ++k, qMax(fileCount, k), message, durationMs);
        ++(ok ? summary.succeeded : summary.failed);

        // The outcome goes to the first row holding the path now, not to row i: rows may have
        // moved or vanished while the file ran.
        const int j = FindRowByPath(m_rows, path);
        if (j >= 0)
            m_rows.SetRowDuration(j, durationMs);
        if (ok) {
            if (j >= 0) {
                m_rows.SetRowStatus(j, ScriptStatus::Succeeded);
                m_rows.SetRowErrorText(j, QString());
                m_rows.SetRowTicked(j, false);
                m_rows.SetSelectedRow(j);
            }
            continue;
        }
        if (j < 0) {
            if (m_ignoreFailures)
                continue;
            return QStringLiteral("执行失败的文件已不在列表中");
        }
        m_rows.SetRowErrorText(j, message);
        m_rows.SetRowStatus(j, ScriptStatus::Failed);
        m_rows.SetSelectedRow(j);
        if (m_state == BatchState::Closing)
            return QStringLiteral("窗口已关闭");
        const ErrorChoice choice = m_host.ShowError(message);
        Decided(choice);
        m_ignoreFailures = choice == ErrorChoice::Ignore;
        if (choice == ErrorChoice::Closed)
            return QStringLiteral("执行失败，错误信息窗口被关闭");
        // The row may have gone while the dialog was open; find it again by its path.
        const int again = FindRowByPath(m_rows, path);
        if (choice == ErrorChoice::Ignore) {
            if (again >= 0)
                m_rows.SetRowTicked(again, false);
            continue;
        }
        if (again >= 0)
            m_rows.SetRowTicked(again, true);
        return QStringLiteral("执行失败，批次结束");
    }
    if (skippedWithoutAccount)
        return QStringLiteral("已停止（停止或注销）");
    return {};
}

void BatchEngine::Decided(ErrorChoice choice)
{
    for (IBatchObserver* o : m_observers)
        o->FailureDecided(choice);
}

void BatchEngine::RunSelected()
{
    if (Busy())
        return; // one client at a time
    if (m_rows.SelectedRow() < 0)
        return;
    m_rows.SetRowStatus(m_rows.SelectedRow(), ScriptStatus::None);
    if (!m_host.CurrentAccount().IsSet() && !m_host.LogIn())
        return;
    const int selected = m_rows.SelectedRow();
    if (selected < 0)
        return;
    const QString path = m_rows.RowPath(selected);
    const ScriptAccount account = m_host.CurrentAccount();

    bool ok = false;
    QString message;
    qint64 durationMs = 0;
    BatchSummary summary;
    // The observers hear of the end after the operator's answer to a failure, and on every way
    // out, an error raised by the run included.
    bool started = false;
    const auto finish = [&] {
        if (!started)
            return;
        started = false;
        summary.totalMs = durationMs;
        summary.notRun = 1 - summary.succeeded - summary.failed;
        for (IBatchObserver* o : m_observers)
            o->BatchFinished(summary);
    };
    const auto finishOnExit = qScopeGuard(finish);
    {
        SetState(BatchState::SingleFile);
        const auto backToIdle = qScopeGuard([this] {
            if (m_state != BatchState::Closing)
                SetState(BatchState::Idle);
        });
        for (IBatchObserver* o : m_observers)
            o->BatchStarted(account, 1);
        started = true;
        ok = RunOne(selected, path, account, 1, 1, message, durationMs);
        ++(ok ? summary.succeeded : summary.failed);
    }
    const bool closing = m_state == BatchState::Closing;
    // The outcome goes to whatever row is selected now; nothing when the grid lost its rows.
    const int row = m_rows.SelectedRow();
    if (row < 0)
        return;
    m_rows.SetRowDuration(row, durationMs);
    if (ok) {
        m_rows.SetRowErrorText(row, QString());
        m_rows.SetRowStatus(row, ScriptStatus::Succeeded);
        finish();
        m_host.ProcessEvents();
        return;
    }
    m_rows.SetRowErrorText(row, message);
    m_rows.SetRowStatus(row, ScriptStatus::Failed);
    if (closing)
        return;
    const ErrorChoice choice = m_host.ShowError(message);
    Decided(choice);
    finish();
    if (choice != ErrorChoice::Closed)
        m_host.ProcessEvents();
}
