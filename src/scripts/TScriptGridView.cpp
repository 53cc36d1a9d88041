/*
 * Shows TScriptGrid in a table that shares the model's own selection model, so a selection or
 * current row set by a command appears directly. A delegate draws the special cells, and a footer
 * widget sits in a bottom viewport margin that updateGeometries keeps reserved. A plain left-drag
 * outside the tick column moves a row through MoveRow instead of extending the selection. Hidden
 * rows follow the model: single changes arrive through rowVisibilityChanged, and SyncHiddenRows
 * rechecks every row after sorts and moves.
 */
#include "scripts/TScriptGridView.h"

#include "foundation/Fonts.h"
#include "scripts/TGridDelegate.h"
#include "scripts/TGridFooter.h"
#include "scripts/TScriptGrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>

namespace {
constexpr int kHeaderHeight = 35;
constexpr int kRowHeight = 20;
constexpr int kFooterHeight = 20;
// Pixel widths by column number; the smallest, 28, also becomes the header's minimum section size.
constexpr int kColumnWidths[GridColumnCount] = {28, 28, 35, 1300, 300};
} // namespace

TScriptGridView::TScriptGridView(TScriptGrid* grid, QWidget* parent) : QTableView(parent), m_grid(grid)
{
    setObjectName(QStringLiteral("grdList"));
    setModel(grid);
    // Uses the grid's member selection model, so Selected, SelectedRow and SetSelectedRow see what
    // the user selects.
    setSelectionModel(grid->selectionModel());
    auto* delegate = new TGridDelegate(this);
    setItemDelegate(delegate);
    // Passes the delegate's run-link click on as this view's own signal.
    connect(delegate, &TGridDelegate::linkClicked, this, &TScriptGridView::linkClicked);

    setFont(YaHeiFont(11));

    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setStyleSheet(QStringLiteral("QTableView#grdList::item { border-bottom: 1px solid #d8d8d8; }"));
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Move events arrive even with no button held; mouseMoveEvent checks the left button itself.
    setMouseTracking(true);

    // Selected rows read the same with or without the focus.
    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(group, QPalette::Highlight, QColor(160, 160, 160));
        pal.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    setPalette(pal);

    verticalHeader()->hide();
    // A fixed section size keeps every row at kRowHeight (20) pixels.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);

    QHeaderView* header = horizontalHeader();
    header->setFixedHeight(kHeaderHeight);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    // The narrowest column is the tick box; a style's larger minimum (from its font) would widen it.
    header->setMinimumSectionSize(*std::min_element(std::begin(kColumnWidths), std::end(kColumnWidths)));
    for (int c = 0; c < GridColumnCount; ++c)
        setColumnWidth(c, kColumnWidths[c]);
    // The link and error columns start hidden, and the footer skips them too.
    setColumnHidden(colOperator, true);
    setColumnHidden(colErrInfo, true);

    // A header click sorts in the model, and the indicator stays hidden until the first
    // sortChanged.
    connect(header, &QHeaderView::sectionClicked, grid, &TScriptGrid::HeaderClick);
    connect(grid, &TScriptGrid::sortChanged, this, [this](int column, bool ascending) {
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    });

    // The row that runs stays in view, without moving the selection.
    connect(grid, &TScriptGrid::runningRowChanged, this, [this](int row) {
        // -1, meaning nothing runs, and a position past the end scroll nowhere.
        if (row >= 0 && row < m_grid->RowCount())
            scrollTo(m_grid->index(row, colImage), QAbstractItemView::EnsureVisible);
    });

    // The footer follows the header's sections itself, and the scroll-bar connection below
    // repaints it on a sideways scroll.
    m_footer = new TGridFooter(header, this);
    connect(grid, &TScriptGrid::footerChanged, m_footer, &TGridFooter::SetCount);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, m_footer, qOverload<>(&QWidget::update));

    // A single row's visibility change arrives here. When rows change place, SyncHiddenRows
    // rechecks them all.
    connect(grid, &TScriptGrid::rowVisibilityChanged, this,
            [this](int row, bool visible) { setRowHidden(row, !visible); });
    connect(grid, &QAbstractItemModel::layoutChanged, this, &TScriptGridView::SyncHiddenRows);
    connect(grid, &QAbstractItemModel::rowsMoved, this, &TScriptGridView::SyncHiddenRows);
}

void TScriptGridView::SyncHiddenRows()
{
    // rowCount() gives only the announced rows, which are all the view knows.
    const int n = m_grid->rowCount();
    for (int row = 0; row < n; ++row) {
        const bool hidden = !m_grid->Row(row).visible;
        if (isRowHidden(row) != hidden)
            setRowHidden(row, hidden);
    }
}

void TScriptGridView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    // The table scrolls both ways at once; the sideways part is taken back before anything is drawn.
    QScrollBar* across = horizontalScrollBar();
    // Saves the sideways position, which is restored after the base class scrolls.
    const int x = across->value();
    QTableView::scrollTo(index, hint);
    across->setValue(x);
}

void TScriptGridView::keyPressEvent(QKeyEvent* event)
{
    // Emitted before the table handles the key, so listeners see every key, even ones the table
    // then uses.
    emit keyDown(event->key(), event->modifiers());
    QTableView::keyPressEvent(event);
}

void TScriptGridView::mousePressEvent(QMouseEvent* event)
{
    m_dragging = false;
    m_pressRow = -1;
    const QModelIndex idx = indexAt(event->position().toPoint());
    // Only a plain left press outside the tick column can start a drag; modified clicks and tick
    // clicks keep the table's behaviour.
    if (event->button() == Qt::LeftButton && idx.isValid() && event->modifiers() == Qt::NoModifier &&
        idx.column() != colOperate) {
        m_pressRow = idx.row();
        m_pressPos = event->position().toPoint();
    }
    QTableView::mousePressEvent(event);
}

void TScriptGridView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressRow >= 0 && (event->buttons() & Qt::LeftButton)) {
        // The drag starts once the mouse has travelled the platform's drag distance from the
        // press, measured as a Manhattan length.
        if (!m_dragging &&
            (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance())
            m_dragging = true;
        if (m_dragging) {
            setCursor(Qt::DragMoveCursor);
            // Near an edge the list scrolls, so a row can travel to any place in a long list.
            const int y = event->position().toPoint().y();
            // Each move event within a row's height of the top or bottom scrolls one step.
            if (y < kRowHeight)
                verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
            else if (y > viewport()->height() - kRowHeight)
                verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
            return; // a drag moves the row instead of extending the selection
        }
    }
    QTableView::mouseMoveEvent(event);
}

void TScriptGridView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging) {
        m_dragging = false;
        unsetCursor();
        // rowAt gives -1 outside the rows: above the top targets row 0, and anything else the last
        // row. For example, a release below 10 rows targets 9.
        int target = rowAt(event->position().toPoint().y());
        if (target < 0)
            target = event->position().toPoint().y() < 0 ? 0 : m_grid->rowCount() - 1;
        const int from = m_pressRow;
        m_pressRow = -1;
        // A refused move leaves the selection alone; a done one makes the moved row current at its
        // new place.
        if (m_grid->MoveRow(from, target))
            m_grid->SetSelectedRow(target);
        return;
    }
    // A press that never became a drag goes to the table as usual.
    m_pressRow = -1;
    QTableView::mouseReleaseEvent(event);
}

void TScriptGridView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    PlaceFooter();
}

void TScriptGridView::updateGeometries()
{
    QTableView::updateGeometries();
    // The table sets its own margins for the header; keep the footer's strip below the rows.
    const QMargins m = viewportMargins();
    // The margins are set only when they differ from what the footer needs.
    if (m.bottom() != kFooterHeight)
        setViewportMargins(m.left(), m.top(), m.right(), kFooterHeight);
    PlaceFooter();
}

void TScriptGridView::PlaceFooter()
{
    // Layout can run before the constructor has created the footer.
    if (!m_footer)
        return;
    const QRect vp = viewport()->geometry();
    // Placed right below the viewport in the reserved bottom margin, as wide as the viewport.
    m_footer->setGeometry(vp.left(), vp.bottom() + 1, vp.width(), kFooterHeight);
}
