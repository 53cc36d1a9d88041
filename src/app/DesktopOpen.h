#pragma once

#include <QString>

// Opens a file with the desktop's program for its type. False when no program took it: there is
// no desktop opener at all, or the opener found no program for the file.
//
// xdg-open that finds no program ends at once; one still running after verdictMs has started the
// program itself and waits for it (a desktop without a launcher service of its own), which counts
// as opened. The window keeps drawing meanwhile.
bool OpenWithDesktop(const QString& file, int verdictMs = 3000);
