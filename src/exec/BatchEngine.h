#pragma once

#include "exec/BatchHost.h"
#include "exec/BatchObserver.h"
#include "exec/BatchRows.h"
#include "exec/BatchState.h"

#include <QList>
#include <QString>

// Walks the ticked, visible rows from top to bottom and runs each file through the host, one at a
// time; records every outcome in the first row that holds the file's path; after a failure asks
// the host whether to stop or go on. The window drives it from its Execute button and per-row
// link, a headless runner from the command line; the engine needs no widget.
//
// The walk is one long call: the host's RunScript keeps events turning while a file runs, so
// handlers run in the middle of it. They see the engine busy and must not start another run.
class BatchEngine
{
public:
    BatchEngine(IBatchRows& rows, IBatchHost& host);

    BatchState State() const { return m_state; }
    bool Busy() const { return m_state != BatchState::Idle; }

    // Observers hear of every file as it runs (a run log, a progress line); not owned.
    void AddObserver(IBatchObserver* observer);
    void RemoveObserver(IBatchObserver* observer);

    // The Execute button: every visible ticked row, top to bottom.
    void RunBatch();
    // The per-row link: the selected row's file alone. Its tick is never touched.
    void RunSelected();
    // A batch in progress ends after the running file (the rows it walks were replaced). Nothing
    // happens when idle.
    void EndAfterRunningFile();
    // The operator is gone: the running file's outcome is still recorded, but nobody is asked
    // about a failure and nothing runs any more.
    void Close();

    // The first row from the top, visible or not, that holds exactly this path; -1 when none does.
    static int FindRowByPath(const IBatchRows& rows, const QString& path);

private:
    // Returns why the walk ended early; empty when it came to the last row.
    QString Walk(int fileCount, BatchSummary& summary);
    // Runs one file and tells the observers; k counts from 1 among n.
    bool RunOne(int row, const QString& path, const ScriptAccount& account, int k, int n, QString& message,
                qint64& durationMs);
    void SetState(BatchState state);
    // Tells the observers the host's answer about a failure.
    void Decided(ErrorChoice choice);

    IBatchRows& m_rows;
    IBatchHost& m_host;
    QList<IBatchObserver*> m_observers;
    BatchState m_state = BatchState::Idle;
    // Set by Ignore in the error dialog; a file whose row vanished then does not end the batch.
    bool m_ignoreFailures = false;
};
