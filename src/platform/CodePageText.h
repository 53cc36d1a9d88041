#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text in a Windows code page, through MultiByteToWideChar and WideCharToMultiByte (Windows only).
// What the system calls leave loose is pinned down here so that both platforms agree: a byte that
// starts no character of the code page becomes one U+FFFD, never a guess.
namespace CodePageText {

// The active ANSI code page (GetACP).
unsigned ActiveCodePage();

// Whether the system can convert with the code page.
bool IsUsable(unsigned codePage);

// Appends the text of bytes to out; each byte that is not part of a valid character becomes U+FFFD.
// With holdTail, the last few bytes that may be the start of a character cut off at the end are
// left undecoded. Returns the number of bytes decoded (all of them without holdTail).
qsizetype Decode(unsigned codePage, QByteArrayView bytes, QString& out, bool holdTail);

// The code page's bytes for text, as the system converts them: a character the code page lacks
// becomes its best fit or the default character ('?').
QByteArray Encode(unsigned codePage, QStringView text);

} // namespace CodePageText
