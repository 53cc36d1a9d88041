/*
 * Paints the status pictures and the two glyphs with QPainter on first use. Each is kept in a
 * function-local static, so every call returns a reference to the same pixmap. Canvas supplies the
 * 16 x 16 transparent ground, optionally with a white bordered square. Tick, Cross and the running
 * triangle draw on that ground.
 */
#include "scripts/StatusImages.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QPixmap Canvas(bool whiteSquare)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    if (whiteSquare) {
        QPainter p(&pm);
        p.fillRect(QRect(1, 1, 14, 14), Qt::white);
        p.setPen(QColor(200, 200, 200));
        // The outline rect is one pixel smaller than the fill because a stroked rectangle grows by
        // the pen width, so both end up covering pixels 1 to 14.
        p.drawRect(QRect(1, 1, 13, 13));
    }
    return pm;
}

QPixmap Tick()
{
    QPixmap pm = Canvas(true);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.moveTo(3, 8);
    path.lineTo(6.5, 11.5);
    path.lineTo(13, 4);
    QLinearGradient g(QPointF(3, 4), QPointF(13, 12));
    g.setColorAt(0, QColor(120, 220, 120));
    g.setColorAt(1, QColor(0, 110, 0));
    p.setPen(QPen(QBrush(g), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    return pm;
}

QPixmap Cross(bool bold)
{
    // The bold cross is drawn on a bare transparent ground; only the thin cross gets the white
    // square.
    QPixmap pm = Canvas(!bold);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen;
    if (bold) {
        QLinearGradient g(QPointF(3, 3), QPointF(13, 13));
        g.setColorAt(0, QColor(255, 70, 70));
        g.setColorAt(1, QColor(130, 0, 0));
        pen = QPen(QBrush(g), 3.2, Qt::SolidLine, Qt::RoundCap);
    } else {
        pen = QPen(QColor(220, 30, 30), 1.5, Qt::SolidLine, Qt::FlatCap);
    }
    p.setPen(pen);
    p.drawLine(QPointF(4, 4), QPointF(12, 12));
    p.drawLine(QPointF(12, 4), QPointF(4, 12));
    return pm;
}

} // namespace

const QPixmap& StatusImages::Image(int index)
{
    // Any index outside 0 to 2, such as the -1 of a row never run, gets the null pixmap, which the
    // delegate skips drawing.
    static const QPixmap images[3] = {Tick(), Cross(true), Cross(false)};
    static const QPixmap none;
    return (index >= 0 && index < 3) ? images[index] : none;
}

const QPixmap& StatusImages::RunningGlyph()
{
    // A blue "play" triangle: unlike the outcome images, it says that the file runs now.
    static const QPixmap glyph = [] {
        QPixmap pm = Canvas(true);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.moveTo(5, 3.5);
        path.lineTo(12.5, 8);
        path.lineTo(5, 12.5);
        path.closeSubpath();
        p.fillPath(path, QColor(30, 110, 220));
        return pm;
    }();
    return glyph;
}

const QPixmap& StatusImages::ClearGlyph()
{
    static const QPixmap glyph = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(210, 20, 20), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        return pm;
    }();
    return glyph;
}
