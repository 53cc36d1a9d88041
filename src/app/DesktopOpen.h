#pragma once

#include <QString>
#include <functional>

// Opens a file with the desktop's program for its type; opened(false) when no program took it:
// there is no desktop opener at all, or the opener found no program for the file. Returns at
// once; opened is called exactly once, from the event loop unless the answer is known at once.
//
// xdg-open that finds no program ends at once; one still running after verdictMs has started the
// program itself and waits for it (a desktop without a launcher service of its own), which counts
// as opened.
void OpenWithDesktop(const QString& file, std::function<void(bool opened)> opened, int verdictMs = 3000);
