/*
 * Per-batch row state over a shared path list: only the tick and the selected row are stored.
 * RowTicked and SetRowTicked use vector::at, which throws std::out_of_range for a row outside the
 * list.
 */
#include "cli/PathRows.h"

PathRows::PathRows(const QStringList& paths) : m_paths(paths), m_states(size_t(paths.size())) {}

int PathRows::RowCount() const
{
    return int(m_paths.size());
}

bool PathRows::RowVisible(int) const
{
    return true;
}

bool PathRows::RowTicked(int row) const
{
    return m_states.at(size_t(row)).ticked;
}

QString PathRows::RowPath(int row) const
{
    return m_paths.at(row);
}

void PathRows::SetRowTicked(int row, bool ticked)
{
    m_states.at(size_t(row)).ticked = ticked;
}

int PathRows::SelectedRow() const
{
    return m_selected;
}

void PathRows::SetSelectedRow(int row)
{
    m_selected = row;
}
