#pragma once

#include <QString>

// The text on one line with every control character written out: "\n", "\r", "\t", and
// "<U+001B>" for the others (DEL included). Messages and logs show a path this way, so that a
// line break in a file name can neither be missed nor start a line of its own.
QString VisibleText(const QString& text);
