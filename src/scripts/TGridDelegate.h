#pragma once

#include <QStyledItemDelegate>

// Draws the grid's special cells: a centred check box, the status image with the ledger's dot
// beside it, the run link; and shows a tooltip only for a text that does not fit its cell.
class TGridDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The tooltip a cell shows: a text that does not fit the cell in the font it is drawn in;
    // empty for none.
    static QString ToolTipText(const QModelIndex& index, const QFont& gridFont, int cellWidth);
    // The font a text column is drawn in.
    static QFont TextFont(const QFont& gridFont, int column);
    // The dot beside the status picture for a LedgerStateKind; invalid for none (a new file).
    static QColor LedgerMarkColor(int kind);

signals:
    void linkClicked(int row);

private:
    static QRect CheckRect(const QStyleOptionViewItem& option);
};
