/*
 * Declares the adapter through which batch code walks the script grid as IBatchRows. It holds only
 * a reference, so the grid must outlive it.
 */
#pragma once

#include "exec/BatchRows.h"

class TScriptGrid;

// The script grid as the rows a batch walks.
class GridBatchRows : public IBatchRows
{
public:
    explicit GridBatchRows(TScriptGrid& grid) : m_grid(grid) {}

    int RowCount() const override;
    bool RowVisible(int row) const override;
    bool RowTicked(int row) const override;
    QString RowPath(int row) const override;
    void SetRowTicked(int row, bool ticked) override;
    void SetRowStatus(int row, ScriptStatus status) override;
    void SetRowErrorText(int row, const QString& text) override;
    void SetRowDuration(int row, qint64 durationMs) override;
    void SetRunningRow(int row) override;
    int SelectedRow() const override;
    void SetSelectedRow(int row) override;

private:
    // Borrowed, not owned: every call goes straight to this grid.
    TScriptGrid& m_grid;
};
