/*
 * Builds the program's two faces by family name through one helper, each sized in pixels rather
 * than points.
 */
#include "foundation/Fonts.h"

namespace {
QFont PixelFont(const QString& family, int pixels)
{
    QFont font(family);
    font.setPixelSize(pixels);
    return font;
}
} // namespace

QFont YaHeiFont(int pixels)
{
    return PixelFont(QStringLiteral("微软雅黑"), pixels);
}

QFont TahomaFont(int pixels)
{
    return PixelFont(QStringLiteral("Tahoma"), pixels);
}
