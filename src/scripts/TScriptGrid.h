#pragma once

#include "history/LedgerState.h"
#include "scripts/ScriptRow.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QItemSelectionModel>
#include <QStringList>
#include <vector>

class TScriptGrid;

// One cell of the grid, read and written through the typed accessors the callers rely on.
class TGridCell
{
public:
    TGridCell(TScriptGrid* grid, int column, int row) : m_grid(grid), m_column(column), m_row(row) {}

    bool AsBoolean() const;
    void SetAsBoolean(bool value);
    int AsInteger() const;
    void SetAsInteger(int value);
    QString AsString() const;
    void SetAsString(const QString& value);

private:
    TScriptGrid* m_grid;
    int m_column;
    int m_row;
};

// The script grid's rows and the operations every command works with. It is the model behind the
// grid view and also carries the selection, the current row, the sort state and the footer count,
// so that loading, list commands and batches run and are tested without any widget.
//
// Rows are addressed by position from 0; the row count includes hidden rows.
class TScriptGrid : public QAbstractTableModel
{
    Q_OBJECT
public:
    // Custom roles the view uses to draw.
    enum Role
    {
        StatusRole = Qt::UserRole + 1,
        VisibleRole,
        RunningRole,
        // The status cell's tooltip: result, duration, what the ledger says and, for a failure,
        // the error text.
        StatusTextRole,
        // What the run ledger says of the row's file on the current account: a LedgerStateKind.
        LedgerRole
    };

    static const QString LinkText;
    static QString ColumnName(int column);
    static QString ColumnCaption(int column);

    explicit TScriptGrid(QObject* parent = nullptr);

    // --- the grid operations ---
    void ClearRows();
    // Appends one row holding the column defaults; returns its index.
    int AddRow();
    // Appends one ticked row per path, announced to the view at once.
    void AppendRows(const QStringList& paths);
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    TGridCell Cell(int column, int row) { return TGridCell(this, column, row); }
    // The same cell by the column's name ("colFileName").
    TGridCell CellByName(const QString& columnName, int row);
    bool RowVisible(int row) const;
    // Hiding keeps the row's values, its selected flag and the current row.
    void SetRowVisible(int row, bool visible);
    bool Selected(int row) const;
    int SelectedCount() const;
    // The current row, -1 when there is none.
    int SelectedRow() const;
    // Makes the row current and selects it (alone); -1 leaves no current row.
    void SetSelectedRow(int row);
    // Marks the row whose file runs now (-1: none). Only one row runs at a time.
    void SetRunningRow(int row);
    int RunningRow() const;
    void SetRowDuration(int row, qint64 durationMs);
    // The status cell's tooltip text; empty when the row never ran and the ledger says nothing.
    QString StatusText(int row) const;

    // What the run ledger says of the files on the current account, by path, as the lookup
    // brings it in; a New state forgets the path's. Every row of the path shows it.
    void SetLedgerStates(const QList<LedgerState>& states);
    // Another account, or none: the rows say nothing of the ledger any more.
    void ClearLedgerStates();
    LedgerStateKind LedgerKind(int row) const;

    // Sorts again by the column only when it is the sorted column.
    void Resort(int column);
    // Recounts the visible rows for the footer; nothing else updates the footer.
    void CalculateFooter();
    int FooterCount() const { return m_footerCount; }

    // --- header sorting and row moving, as the view drives them ---
    // First click on a column sorts ascending and makes it the sorted column; further clicks on the
    // same column reverse the direction.
    void HeaderClick(int column);
    int SortColumn() const { return m_sortColumn; }
    bool SortAscending() const { return m_sortAscending; }
    // Moves one row to another position (the row then stands at `to`).
    bool MoveRow(int from, int to);

    // Adding many rows: signals to the view are held back until EndUpdate, which announces all the
    // new rows at once.
    void BeginUpdate();
    void EndUpdate();

    QItemSelectionModel* selectionModel() { return &m_selection; }
    // Throws for a row that does not exist, so a stale position can never touch memory.
    const ScriptRow& Row(int row) const
    {
        CheckRow(row);
        return m_rows[static_cast<size_t>(row)];
    }
    ScriptRow& Row(int row)
    {
        CheckRow(row);
        return m_rows[static_cast<size_t>(row)];
    }
    void RowChanged(int row, int column);

    // --- QAbstractTableModel ---
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void rowVisibilityChanged(int row, bool visible);
    void footerChanged(int count);
    void sortChanged(int column, bool ascending);
    // A file began to run in this row (-1: none runs any more).
    void runningRowChanged(int row);

private:
    void SortRows();
    void EndUpdateIfNeededForRow(int row);
    void CheckRow(int row) const;

    struct LedgerMark
    {
        LedgerStateKind kind = LedgerStateKind::New;
        QString text;
    };
    // Kept beside the rows, by path and only for files the ledger knows, so a load of many new
    // files costs nothing more per row.
    QHash<QString, LedgerMark> m_ledger;
    void LedgerChanged();

    std::vector<ScriptRow> m_rows;
    // Rows the view has been told about; the rest are waiting for EndUpdate.
    int m_announced = 0;
    int m_updateDepth = 0;
    QItemSelectionModel m_selection;
    int m_footerCount = 0;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
};
