#pragma once

#include "exec/ScriptStatus.h"

#include <QString>

// The rows a batch walks, addressed by position from 0; the count includes hidden rows. The
// engine reads them afresh at every step, since the operator may change them while a file runs.
class IBatchRows
{
public:
    virtual ~IBatchRows() = default;

    virtual int RowCount() const = 0;
    virtual bool RowVisible(int row) const = 0;
    virtual bool RowTicked(int row) const = 0;
    virtual QString RowPath(int row) const = 0;
    virtual void SetRowTicked(int row, bool ticked) = 0;
    virtual void SetRowStatus(int row, ScriptStatus status) = 0;
    // The composed error text of the row's last failed run; empty after a success.
    virtual void SetRowErrorText(int row, const QString& text) = 0;
    // How long the row's last run took.
    virtual void SetRowDuration(int row, qint64 durationMs) = 0;
    // The row whose file runs now; -1 when none does.
    virtual void SetRunningRow(int row) = 0;
    // The current row, -1 when there is none.
    virtual int SelectedRow() const = 0;
    virtual void SetSelectedRow(int row) = 0;
};
