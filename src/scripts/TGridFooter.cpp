/*
 * Paints a footer strip whose cells line up with the grid's header sections. Each visible column
 * gets a cell at its section's viewport position and width, so resizes, header geometry changes
 * and horizontal scrolling all move the cells. SetCount stores the number shown and asks for a
 * repaint, and CellText decides which cells carry text.
 */
#include "scripts/TGridFooter.h"

#include "scripts/ScriptRow.h"

#include <QHeaderView>
#include <QPainter>

TGridFooter::TGridFooter(QHeaderView* header, QWidget* parent) : QWidget(parent), m_header(header)
{
    setObjectName(QStringLiteral("grdListFooter"));
    // qOverload picks the argument-less update(), so a resized or shifted section repaints the
    // footer without any call from the view.
    connect(header, &QHeaderView::sectionResized, this, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::geometriesChanged, this, qOverload<>(&QWidget::update));
}

void TGridFooter::SetCount(int count)
{
    m_count = count;
    update();
}

QString TGridFooter::CellText(int column) const
{
    if (column == colOperate)
        return QStringLiteral("总数:");
    if (column == colImage)
        return QString::number(m_count);
    return {};
}

void TGridFooter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    for (int column = 0; column < GridColumnCount; ++column) {
        // Hidden sections get no cell, which keeps the cells aligned with what the header shows.
        if (m_header->isSectionHidden(column))
            continue;
        // The viewport position already allows for the horizontal scroll, so the cells move with
        // the rows.
        const QRect cell(m_header->sectionViewportPosition(column), 0, m_header->sectionSize(column),
                         height());
        if (column == colOperate)
            p.fillRect(cell, palette().button()); // the scroll-bar colour
        else if (column == colFileName)
            p.fillRect(cell, QColor(255, 251, 240)); // cream
        p.setPen(QColor(200, 200, 200));
        p.drawLine(cell.topLeft(), cell.topRight());
        p.setPen(palette().color(QPalette::WindowText));
        const QString text = CellText(column);
        // The caption may run past its narrow cell; the count sits at the right of its own.
        if (!text.isEmpty())
            p.drawText(cell.adjusted(2, 0, -2, 0),
                       Qt::AlignVCenter | (column == colImage ? Qt::AlignRight : Qt::AlignLeft) |
                           Qt::TextDontClip,
                       text);
    }
}
