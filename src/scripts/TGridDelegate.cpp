/*
 * Paints grid cells and handles their input by column. The tick column is drawn as a centred check
 * box, and the status column as a picture plus a ledger dot. The hidden run column shows as an
 * underlined link, and text columns use the font TextFont gives. A click either ticks the box or
 * emits linkClicked. ToolTipText supplies a tooltip only when a cell's text does not fit.
 */
#include "scripts/TGridDelegate.h"

#include "history/LedgerState.h"
#include "scripts/StatusImages.h"
#include "scripts/TScriptGrid.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

QRect TGridDelegate::CheckRect(const QStyleOptionViewItem& option)
{
    // A fixed 13 x 13 box centred in the cell; editorEvent hit-tests this same rect, grown by 3
    // pixels on each side.
    const QSize box(13, 13);
    return QRect(option.rect.center() - QPoint(box.width() / 2, box.height() / 2), box);
}

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    switch (index.column()) {
    case colOperate: {
        opt.text.clear();
        // The item is drawn with neither its text nor the style's own indicator, so only the box
        // drawn below shows the tick.
        opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        QStyleOptionButton box;
        box.rect = CheckRect(option);
        box.state =
            QStyle::State_Enabled |
            (index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, widget);
        return;
    }
    case colImage: {
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        // The row that runs shows that it runs, not its last outcome.
        const QPixmap& image = index.data(TScriptGrid::RunningRole).toBool()
                                   ? StatusImages::RunningGlyph()
                                   : StatusImages::Image(index.data(TScriptGrid::StatusRole).toInt());
        if (!image.isNull()) {
            // Placed 2 pixels in from the left and centred vertically: the 16-pixel picture's top
            // sits 7 pixels above the cell's centre.
            const QRect target(option.rect.left() + 2, option.rect.center().y() - 7, 16, 16);
            painter->drawPixmap(target, image);
        }
        // What the ledger says, as a small dot beside the picture.
        const QColor mark = LedgerMarkColor(index.data(TScriptGrid::LedgerRole).toInt());
        if (mark.isValid()) {
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(mark);
            // The 7-pixel dot starts at x 21, just past the picture's right edge at 18, and is
            // centred vertically like it.
            painter->drawEllipse(QRect(option.rect.left() + 21, option.rect.center().y() - 3, 7, 7));
            painter->restore();
        }
        return;
    }
    case colOperator: {
        opt.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
        painter->save();
        QFont f = opt.font;
        f.setUnderline(true);
        painter->setFont(f);
        painter->setPen(QColor(0, 0, 238));
        painter->drawText(option.rect, Qt::AlignCenter, QStringLiteral("执行"));
        painter->restore();
        return;
    }
    default:
        opt.font = TextFont(opt.font, index.column());
        // The metrics follow the changed font, so the base paint elides and lays out the text in
        // that font.
        opt.fontMetrics = QFontMetrics(opt.font);
        QStyledItemDelegate::paint(painter, opt, index);
    }
}

bool TGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                const QModelIndex& index)
{
    if (event->type() != QEvent::MouseButtonRelease) {
        // A press on the box still selects the row and makes it current; only the release ticks.
        if (index.column() == colOperate &&
            (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick))
            return false;
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton)
        return false;
    if (index.column() == colOperate &&
        CheckRect(option).adjusted(-3, -3, 3, 3).contains(me->position().toPoint())) {
        const bool ticked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        // Toggles from the state the cell shows now; returning true ends handling of the release.
        model->setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return true;
    }
    if (index.column() == colOperator) {
        // Any left release anywhere in the run column emits that row.
        emit linkClicked(index.row());
        return true;
    }
    return false;
}

QColor TGridDelegate::LedgerMarkColor(int kind)
{
    // Apart from the pictures' red and green, so a mark never reads as a result.
    switch (LedgerStateKind(kind)) {
    case LedgerStateKind::Applied:
        return QColor(30, 100, 220); // blue: ran here before
    case LedgerStateKind::Changed:
        return QColor(240, 150, 0); // orange: edited since it ran
    case LedgerStateKind::FailedLastTime:
        return QColor(160, 60, 200); // violet: its last run failed or was stopped
    case LedgerStateKind::New:
        break;
    }
    // New files, and any kind not named above, get an invalid colour, so paint draws no dot.
    return {};
}

QFont TGridDelegate::TextFont(const QFont& gridFont, int column)
{
    // File name and error text read in a slightly larger font than the grid's.
    QFont font = gridFont;
    if (column == colFileName || column == colErrInfo)
        font.setPixelSize(12);
    return font;
}

QString TGridDelegate::ToolTipText(const QModelIndex& index, const QFont& gridFont, int cellWidth)
{
    if (index.column() == colOperator)
        return {};
    if (index.column() == colImage)
        return index.data(TScriptGrid::StatusTextRole).toString();
    const QString text = index.data(Qt::DisplayRole).toString();
    // Measured in the font the cell is drawn in, not the grid's.
    const int needed = QFontMetrics(TextFont(gridFont, index.column())).horizontalAdvance(text) + 8;
    return needed <= cellWidth ? QString() : text;
}

bool TGridDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = ToolTipText(index, option.font, option.rect.width());
    if (text.isEmpty()) {
        // Hides any tooltip left over from another cell and consumes the event, so no default
        // tooltip appears.
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), text, view);
    return true;
}
