#pragma once

#include <QByteArray>

// Windows code pages under the character set names the rest of the program uses (iconv's names on
// POSIX systems, "CP<n>" for a code page Windows reports by number). Pure lookups: nothing here
// asks the system, so the table is checked on every platform.
namespace CodePageName {

// The code page of a character set name, compared ignoring case ("GBK" and "CP936" give 936,
// "UTF-8" 65001, "ANSI_X3.4-1968" 20127); 0 for a name that has none.
unsigned ToCodePage(const QByteArray& charset);

// The name the program uses for a code page: "UTF-8" for 65001, "CP<n>" for every other.
QByteArray FromCodePage(unsigned codePage);

} // namespace CodePageName
