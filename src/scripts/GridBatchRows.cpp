/*
 * Adapts the script grid to IBatchRows by forwarding each call to the TScriptGrid it references.
 * Ticks and paths are read from the row record. Ticks, status and error text are written through
 * grid cells by column, so a batch update goes the same way as a cell edit.
 */
#include "scripts/GridBatchRows.h"

#include "scripts/TScriptGrid.h"

int GridBatchRows::RowCount() const
{
    return m_grid.RowCount();
}

bool GridBatchRows::RowVisible(int row) const
{
    return m_grid.RowVisible(row);
}

bool GridBatchRows::RowTicked(int row) const
{
    return m_grid.Row(row).ticked;
}

QString GridBatchRows::RowPath(int row) const
{
    return m_grid.Row(row).fileName;
}

void GridBatchRows::SetRowTicked(int row, bool ticked)
{
    m_grid.Cell(colOperate, row).SetAsBoolean(ticked);
}

void GridBatchRows::SetRowStatus(int row, ScriptStatus status)
{
    // The status is stored as its integer value in the status column.
    m_grid.Cell(colImage, row).SetAsInteger(static_cast<int>(status));
}

void GridBatchRows::SetRowErrorText(int row, const QString& text)
{
    m_grid.Cell(colErrInfo, row).SetAsString(text);
}

void GridBatchRows::SetRowDuration(int row, qint64 durationMs)
{
    m_grid.SetRowDuration(row, durationMs);
}

void GridBatchRows::SetRunningRow(int row)
{
    m_grid.SetRunningRow(row);
}

int GridBatchRows::SelectedRow() const
{
    return m_grid.SelectedRow();
}

void GridBatchRows::SetSelectedRow(int row)
{
    m_grid.SetSelectedRow(row);
}
