#pragma once

#include <QFont>

// The program's two faces at a character height in pixels. Where a face is missing the system's
// font matching stands in (Noto Sans CJK for the Chinese texts).
QFont YaHeiFont(int pixels);
QFont TahomaFont(int pixels);
