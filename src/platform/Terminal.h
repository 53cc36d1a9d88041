#pragma once

#include <QString>

// The few things a command-line program needs from the terminal it may run on (on Windows, the
// console).
namespace Terminal {

// Whether the descriptor is a terminal (and not a pipe, a file or the null device).
bool IsTerminal(int fd);

// The terminal's width in columns; 80 when it cannot be told.
int Columns(int fd);

// Writes prompt to standard error and reads one line from standard input with the echo off, so a
// password typed there never shows. The echo comes back on every way out. false with a reason in
// error when standard input is not a terminal, ends before a line break, or a signal (on Windows
// Ctrl+C or Ctrl+Break) interrupts the read.
bool ReadSecretLine(const QString& prompt, QString& line, QString& error);

} // namespace Terminal
