/*
 * Holds the script list's rows for views and commands. All rows live in m_rows, but rowCount
 * reports only the m_announced of them. Rows stored during BeginUpdate/EndUpdate therefore stay
 * unseen until one insertion announces them all. TGridCell reads and writes one row and column
 * through typed accessors and ends in RowChanged, which emits dataChanged only for announced rows.
 * Ledger marks are kept by file path beside the rows and feed the status role and tooltip, while
 * sorting, moving and the running mark reorder or change the same vector and tell the view through
 * model signals.
 */
#include "scripts/TScriptGrid.h"

#include "foundation/TolmarshError.h"
#include "scripts/FileNameOrder.h"

#include <QSet>
#include <algorithm>
#include <numeric>

// Every row shows this same value in the link column; writes to that column are dropped.
const QString TScriptGrid::LinkText = QStringLiteral("  <a href=\" \">执行</a>");

namespace {
// Indexed by column number and used by both ColumnName and CellByName, so the order must match the
// column constants.
const char* const kColumnNames[GridColumnCount] = {"colOperate", "colOperator", "colImage", "colFileName",
                                                   "colErrInfo"};
} // namespace

QString TScriptGrid::ColumnName(int column)
{
    // An out-of-range column gives an empty name rather than throwing.
    return (column >= 0 && column < GridColumnCount) ? QString::fromLatin1(kColumnNames[column]) : QString();
}

QString TScriptGrid::ColumnCaption(int column)
{
    switch (column) {
    case colOperate:
        return QStringLiteral("选择");
    case colOperator:
        return QStringLiteral("操作");
    case colImage:
        return QStringLiteral("状态");
    case colFileName:
        return QStringLiteral("文件名称");
    case colErrInfo:
        return QStringLiteral("错误信息");
    }
    return {};
}

// ---------------------------------------------------------------- cells

bool TGridCell::AsBoolean() const
{
    // Row throws for any position outside 0..RowCount()-1, so a stale cell fails loudly instead of
    // reading memory.
    const ScriptRow& r = m_grid->Row(m_row);
    switch (m_column) {
    case colOperate:
        return r.ticked;
    case colImage:
        // Any nonzero status reads as true, so a success (0) reads false and a failure (1) true.
        return r.status != 0;
    default:
        // The text is compared with "True" ignoring case, so the link and file-name columns
        // normally read false.
        return AsString().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
    }
}

void TGridCell::SetAsBoolean(bool value)
{
    if (m_column == colOperate) {
        m_grid->Row(m_row).ticked = value;
        m_grid->RowChanged(m_row, m_column);
    } else {
        // Other columns store the text "True" or "False". The status column turns it into 0
        // through toInt, and the link column ignores it.
        SetAsString(value ? QStringLiteral("True") : QStringLiteral("False"));
    }
}

int TGridCell::AsInteger() const
{
    const ScriptRow& r = m_grid->Row(m_row);
    switch (m_column) {
    case colOperate:
        return r.ticked ? 1 : 0;
    case colImage:
        return r.status;
    default:
        // toInt gives 0 for text that is not a number, such as a file name.
        return AsString().toInt();
    }
}

void TGridCell::SetAsInteger(int value)
{
    if (m_column == colImage) {
        m_grid->Row(m_row).status = value;
        m_grid->RowChanged(m_row, m_column);
    } else if (m_column == colOperate) {
        // Any nonzero value ticks the row.
        SetAsBoolean(value != 0);
    } else {
        // For example, 7 on the file-name column stores "7".
        SetAsString(QString::number(value));
    }
}

QString TGridCell::AsString() const
{
    const ScriptRow& r = m_grid->Row(m_row);
    switch (m_column) {
    case colOperate:
        return r.ticked ? QStringLiteral("True") : QStringLiteral("False");
    case colOperator:
        return TScriptGrid::LinkText;
    case colImage:
        return QString::number(r.status);
    case colFileName:
        return r.fileName;
    case colErrInfo:
        return r.errInfo;
    }
    // Reached only for a column number outside the five, so a wrong column throws rather than
    // returning a value.
    throw TolmarshError(QStringLiteral("List index out of bounds (%1)").arg(m_column));
}

void TGridCell::SetAsString(const QString& value)
{
    ScriptRow& r = m_grid->Row(m_row);
    switch (m_column) {
    case colOperate:
        r.ticked = value.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
        break;
    case colOperator:
        // Returns before RowChanged, so writing the link cell emits nothing.
        return; // always the link
    case colImage:
        r.status = value.toInt();
        break;
    case colFileName:
        r.fileName = value;
        break;
    case colErrInfo:
        r.errInfo = value;
        break;
    default:
        throw TolmarshError(QStringLiteral("List index out of bounds (%1)").arg(m_column));
    }
    m_grid->RowChanged(m_row, m_column);
}

// ---------------------------------------------------------------- grid

TScriptGrid::TScriptGrid(QObject* parent) : QAbstractTableModel(parent), m_selection(this) {}

// Valid positions cover every stored row, including hidden rows and rows not yet announced.
void TScriptGrid::CheckRow(int row) const
{
    if (row < 0 || row >= RowCount())
        throw TolmarshError(QStringLiteral("List index out of bounds (%1)").arg(row));
}

void TScriptGrid::ClearRows()
{
    // A reset drops every row from the views at once. The selection is cleared only after
    // endResetModel, because it is this object's member and not the view's own.
    beginResetModel();
    m_rows.clear();
    m_rows.shrink_to_fit();
    // Later rows are announced from 0 again.
    m_announced = 0;
    endResetModel();
    m_selection.clear();
    m_selection.setCurrentIndex({}, QItemSelectionModel::Clear);
}

int TScriptGrid::AddRow()
{
    const int row = RowCount();
    // Inside an update the row is only stored; EndUpdate announces it with the others.
    if (m_updateDepth > 0) {
        m_rows.emplace_back();
        return row;
    }
    beginInsertRows({}, row, row);
    m_rows.emplace_back();
    // Outside an update each row is announced alone, keeping m_announced equal to RowCount.
    m_announced = RowCount();
    endInsertRows();
    return row;
}

void TScriptGrid::AppendRows(const QStringList& paths)
{
    // Returning before BeginUpdate means an empty list announces nothing.
    if (paths.isEmpty())
        return;
    BeginUpdate();
    m_rows.reserve(m_rows.size() + size_t(paths.size()));
    for (const QString& path : paths) {
        ScriptRow& row = m_rows.emplace_back();
        row.fileName = path;
        row.ticked = true;
    }
    EndUpdate();
}

void TScriptGrid::BeginUpdate()
{
    // Calls nest: only the outermost EndUpdate announces rows.
    ++m_updateDepth;
}

void TScriptGrid::EndUpdate()
{
    // An unmatched EndUpdate does nothing. With depth 2 the call only drops it to 1, and with
    // depth 1 it drops to 0 and goes on.
    if (m_updateDepth == 0 || --m_updateDepth > 0)
        return;
    if (m_announced < RowCount()) {
        // The rows already sit in the vector; rowCount() reports only the announced ones until
        // the insertion is announced here, so the view never sees a half-told model.
        const int first = m_announced;
        beginInsertRows({}, first, RowCount() - 1);
        m_announced = RowCount();
        endInsertRows();
        // SetRowVisible held back the signal for rows not yet announced, so hidden ones are
        // reported now that the view knows them.
        for (int row = first; row < RowCount(); ++row) {
            if (!m_rows[static_cast<size_t>(row)].visible)
                emit rowVisibilityChanged(row, false);
        }
    }
}

TGridCell TScriptGrid::CellByName(const QString& columnName, int row)
{
    // The name must match exactly, case included; an unknown name throws.
    for (int c = 0; c < GridColumnCount; ++c) {
        if (columnName == QLatin1String(kColumnNames[c]))
            return Cell(c, row);
    }
    throw TolmarshError(QStringLiteral("Column '%1' not found").arg(columnName));
}

bool TScriptGrid::RowVisible(int row) const
{
    return Row(row).visible;
}

void TScriptGrid::SetRowVisible(int row, bool visible)
{
    ScriptRow& r = Row(row);
    if (r.visible == visible)
        return;
    r.visible = visible;
    // A row the view does not know gets no signal yet; EndUpdate sends it if the row is still
    // hidden then.
    if (row < m_announced)
        emit rowVisibilityChanged(row, visible);
}

bool TScriptGrid::Selected(int row) const
{
    CheckRow(row);
    // An unannounced row has no model index, so it never counts as selected.
    if (row >= m_announced)
        return false;
    return m_selection.isSelected(index(row, colFileName));
}

int TScriptGrid::SelectedCount() const
{
    QSet<int> rows;
    // Ranges can share rows, so the set counts each row once. For example, rows 2-4 and 3-5 give
    // 4.
    for (const QItemSelectionRange& range : m_selection.selection()) {
        for (int r = range.top(); r <= range.bottom(); ++r)
            rows.insert(r);
    }
    return static_cast<int>(rows.size());
}

int TScriptGrid::SelectedRow() const
{
    const QModelIndex current = m_selection.currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TScriptGrid::SetRunningRow(int row)
{
    // A negative row clears the running mark and skips the bounds check.
    if (row >= 0)
        CheckRow(row);
    for (int r = 0; r < RowCount(); ++r) {
        // Every other running row is cleared and its status cell repainted, which keeps at most
        // one row running.
        if (m_rows[size_t(r)].running && r != row) {
            m_rows[size_t(r)].running = false;
            RowChanged(r, colImage);
        }
    }
    // An already-running row is left as is, but runningRowChanged is still emitted, so the view
    // scrolls to it on every call.
    if (row >= 0 && !m_rows[size_t(row)].running) {
        m_rows[size_t(row)].running = true;
        RowChanged(row, colImage);
    }
    emit runningRowChanged(row);
}

int TScriptGrid::RunningRow() const
{
    for (int r = 0; r < RowCount(); ++r) {
        if (m_rows[size_t(r)].running)
            return r;
    }
    return -1;
}

void TScriptGrid::SetRowDuration(int row, qint64 durationMs)
{
    // Kept in milliseconds; StatusText shows seconds with one decimal.
    Row(row).durationMs = durationMs;
    RowChanged(row, colImage);
}

QString TScriptGrid::StatusText(int row) const
{
    const ScriptRow& r = Row(row);
    // A running row shows only this text, without its last result or the ledger.
    if (r.running)
        return QStringLiteral("正在执行");
    QStringList lines;
    // Only statuses 0 and 1 give a result line; any other value skips straight to the ledger line.
    if (r.status == 0 || r.status == 1) {
        QString result = r.status == 0 ? QStringLiteral("执行成功") : QStringLiteral("执行失败");
        if (r.durationMs >= 0)
            result += QStringLiteral("，耗时%1秒").arg(double(r.durationMs) / 1000.0, 0, 'f', 1);
        lines << result;
    }
    // The ledger is keyed by path, so rows with the same file name show the same text.
    const auto mark = m_ledger.constFind(r.fileName);
    if (mark != m_ledger.cend())
        lines << mark->text;
    if (r.status == 1 && !r.errInfo.isEmpty())
        lines << r.errInfo;
    return lines.join(QLatin1Char('\n'));
}

void TScriptGrid::SetLedgerStates(const QList<LedgerState>& states)
{
    for (const LedgerState& state : states) {
        // A New state removes the path, so the hash holds only paths the ledger knows. The others
        // are stored with their Describe text.
        if (state.kind == LedgerStateKind::New)
            m_ledger.remove(state.path);
        else
            m_ledger.insert(state.path, LedgerMark{state.kind, state.Describe()});
    }
    // One repaint of the status column for the whole batch, even when nothing changed.
    LedgerChanged();
}

void TScriptGrid::ClearLedgerStates()
{
    if (m_ledger.isEmpty())
        return;
    m_ledger.clear();
    LedgerChanged();
}

LedgerStateKind TScriptGrid::LedgerKind(int row) const
{
    // value() gives a default mark for an unknown path, whose kind is New.
    return m_ledger.value(Row(row).fileName).kind;
}

void TScriptGrid::LedgerChanged()
{
    // One signal for the column: the view repaints the cells it shows, whatever the row count.
    if (m_announced > 0)
        emit dataChanged(index(0, colImage), index(m_announced - 1, colImage));
}

void TScriptGrid::SetSelectedRow(int row)
{
    // Any negative row clears the current index and the selection.
    if (row < 0) {
        m_selection.setCurrentIndex({}, QItemSelectionModel::Clear);
        return;
    }
    CheckRow(row);
    // This runs even while an update is open, and the later EndUpdate then finds those rows
    // already announced.
    EndUpdateIfNeededForRow(row);
    // The tick column: making the wide file-name cell current would scroll the view sideways and
    // hide the tick and status of the row the operator is meant to see.
    m_selection.setCurrentIndex(index(row, colOperate),
                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void TScriptGrid::EndUpdateIfNeededForRow(int row)
{
    // A row the view has not been told about yet cannot be current; announce pending rows first.
    if (row >= m_announced) {
        // Announces every pending row up to the end, not just up to the requested one.
        beginInsertRows({}, m_announced, RowCount() - 1);
        m_announced = RowCount();
        endInsertRows();
    }
}

void TScriptGrid::Resort(int column)
{
    // With no sort yet (-1) or a different column, the order is left alone.
    if (column == m_sortColumn && column >= 0)
        SortRows();
}

void TScriptGrid::CalculateFooter()
{
    // The count covers all stored rows, announced or not.
    m_footerCount = static_cast<int>(
        std::count_if(m_rows.begin(), m_rows.end(), [](const ScriptRow& r) { return r.visible; }));
    emit footerChanged(m_footerCount);
}

void TScriptGrid::HeaderClick(int column)
{
    if (column < 0 || column >= GridColumnCount)
        return;
    // For example, clicking column 3 twice sorts it ascending, then descending, and a click on
    // another column starts again at ascending.
    if (column == m_sortColumn) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = column;
        m_sortAscending = true;
    }
    emit sortChanged(m_sortColumn, m_sortAscending);
    SortRows();
}

void TScriptGrid::SortRows()
{
    const int column = m_sortColumn;
    const bool ascending = m_sortAscending;
    // With the link column every pair is equal, so the stable sort keeps the present order.
    auto less = [column](const ScriptRow& a, const ScriptRow& b) -> bool {
        switch (column) {
        // false sorts before true, so an ascending sort puts unticked rows first.
        case colOperate:
            return a.ticked < b.ticked;
        case colImage:
            return a.status < b.status;
        case colFileName:
            return FileNameLess(a.fileName, b.fileName);
        case colErrInfo:
            return QString::compare(a.errInfo, b.errInfo, Qt::CaseSensitive) < 0;
        default:
            return false; // the link is the same in every row
        }
    };

    const int n = RowCount();
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps equal rows in their present order. A descending sort swaps the
    // arguments rather than reversing the result, so ties keep that order too.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const ScriptRow& ra = m_rows[static_cast<size_t>(a)];
        const ScriptRow& rb = m_rows[static_cast<size_t>(b)];
        return ascending ? less(ra, rb) : less(rb, ra);
    });

    // The sort is worked out on positions first; the rows themselves move only between the two
    // layout signals.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newPos(static_cast<size_t>(n));
    std::vector<ScriptRow> sorted;
    sorted.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // newPos maps each old position to its new one. For example, order {2,0,1} gives newPos
        // {1,2,0}.
        newPos[static_cast<size_t>(order[static_cast<size_t>(i)])] = i;
        sorted.push_back(std::move(m_rows[static_cast<size_t>(order[static_cast<size_t>(i)])]));
    }
    m_rows = std::move(sorted);
    // Selection and the current row follow their rows.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& idx : from)
        to.append(index(newPos[static_cast<size_t>(idx.row())], idx.column()));
    changePersistentIndexList(from, to);
    // The view re-reads which rows are hidden when the layout changes.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool TScriptGrid::MoveRow(int from, int to)
{
    // Only announced rows can move, and moving a row onto itself returns false.
    if (from < 0 || from >= m_announced || to < 0 || to >= m_announced || from == to)
        return false;
    // Qt counts the destination before the move; moving down needs the slot after the target.
    const int destination = to > from ? to + 1 : to;
    // If Qt refuses the move, nothing changes and false is returned.
    if (!beginMoveRows({}, from, from, {}, destination))
        return false;
    // For example, from 1 to 3: Qt is given 4, while the vector erases index 1 and inserts at 3,
    // so the row ends at 3.
    ScriptRow moved = std::move(m_rows[static_cast<size_t>(from)]);
    m_rows.erase(m_rows.begin() + from);
    m_rows.insert(m_rows.begin() + to, std::move(moved));
    endMoveRows();
    return true;
}

void TScriptGrid::RowChanged(int row, int column)
{
    if (row < m_announced) {
        const QModelIndex idx = index(row, column);
        emit dataChanged(idx, idx);
    }
}

int TScriptGrid::rowCount(const QModelIndex& parent) const
{
    // Counts announced rows, hidden ones included, not the whole vector.
    return parent.isValid() ? 0 : m_announced;
}

int TScriptGrid::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : GridColumnCount;
}

QVariant TScriptGrid::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_announced)
        return {};
    const ScriptRow& r = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    // The tooltip gives the same text as the display; TGridDelegate decides whether it is shown.
    case Qt::ToolTipRole:
        switch (index.column()) {
        case colOperator:
            return LinkText;
        case colFileName:
            return r.fileName;
        case colErrInfo:
            return r.errInfo;
        default:
            return {};
        }
    case Qt::CheckStateRole:
        if (index.column() == colOperate)
            return r.ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    case StatusRole:
        return r.status;
    case VisibleRole:
        return r.visible;
    case RunningRole:
        return r.running;
    case StatusTextRole:
        // Built on each call, so it shows the latest status, duration and ledger text.
        return StatusText(index.row());
    case LedgerRole:
        return int(m_ledger.value(r.fileName).kind);
    case Qt::TextAlignmentRole:
        if (index.column() == colOperate || index.column() == colOperator)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TScriptGrid::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only the tick box can change through the model; every other edit returns false.
    if (!index.isValid() || index.column() != colOperate || role != Qt::CheckStateRole)
        return false;
    // Any value other than Qt::Checked unticks the row.
    m_rows[static_cast<size_t>(index.row())].ticked = value.toInt() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant TScriptGrid::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return ColumnCaption(section);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags TScriptGrid::flags(const QModelIndex& index) const
{
    // An invalid index stands for the root, which accepts drops; items are made draggable below.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (index.column() == colOperate)
        f |= Qt::ItemIsUserCheckable;
    return f;
}
