#pragma once

#include "platform/SystemCodec.h"

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Turning the client's output into the error text the operator sees. Positions count from 1.

// The characters of s from position start, at most count of them. A start below 1 counts as 1;
// a start past the end or a count of 0 or less gives empty text.
QString Take(const QString& s, qsizetype start, qsizetype count);

// The number of characters in front of the last CR of s; -1 when s holds none.
qsizetype CrOffset(const QString& s);

// Where the error marker of a chunk stands, 0 when it holds none. "ORA-" wins over "SP2-", which
// wins over "PLS-", wherever each stands. Lowest of all: a line beginning with "Warning:" that
// mentions "compilation errors" (or "警告:" with "编译错误"), which is all the client prints for a
// PL/SQL unit that does not compile; its position is the start of that line.
qsizetype MarkerPosition(const QString& chunk);

// Whether one line (without its line break) is such a compile warning.
bool IsCompileWarningLine(QStringView line);

// The error text composed from a chunk and its marker position.
QString ComposeErrorMessage(const QString& arguments, const QString& chunk, qsizetype markerPosition);

// The text of one read: its bytes without any zero bytes, decoded from the system encoding,
// each bare LF made CR LF so that the composed texts read the same as on Windows.
QString ChunkText(QByteArrayView bytes, const SystemCodec& codec);
