#pragma once

#include "exec/BatchRows.h"

#include <QStringList>
#include <vector>

// The rows one account's batch walks: the loaded paths, shared read-only between accounts, with
// a tick, an outcome and an error text of this batch's own. Every row is visible and starts ticked.
class PathRows : public IBatchRows
{
public:
    explicit PathRows(const QStringList& paths);

    int RowCount() const override;
    bool RowVisible(int row) const override;
    bool RowTicked(int row) const override;
    QString RowPath(int row) const override;
    void SetRowTicked(int row, bool ticked) override;
    // The outcome of each file reaches the console, the log and the report through the engine's
    // observers; nothing reads it back from the rows.
    void SetRowStatus(int, ScriptStatus) override {}
    void SetRowErrorText(int, const QString&) override {}
    void SetRowDuration(int, qint64) override {}
    void SetRunningRow(int) override {}
    int SelectedRow() const override;
    void SetSelectedRow(int row) override;

private:
    struct State
    {
        bool ticked = true;
    };

    const QStringList m_paths;
    std::vector<State> m_states;
    int m_selected = -1;
};
