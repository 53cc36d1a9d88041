#pragma once

#include <QPixmap>

// The grid's three 16 x 16 status pictures, drawn by the program: 0 a shaded green tick,
// 1 a bold shaded red cross, 2 a thin flat red cross (unused by any status).
class StatusImages
{
public:
    static const QPixmap& Image(int index);
    static int Count() { return 3; }
    // The clear button's glyph: a red diagonal cross on a transparent ground.
    static const QPixmap& ClearGlyph();
    // Shown in the status cell of the row whose file runs now.
    static const QPixmap& RunningGlyph();
};
