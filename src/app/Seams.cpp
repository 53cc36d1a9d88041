/*
 * Keeps the single Seams instance, made on first use; ShowMessage and ReportUnhandledError use its
 * seam when set, else print the text to standard error.
 */
#include "app/Seams.h"

#include <cstdio>

Seams& seams()
{
    static Seams instance;
    return instance;
}

void ShowMessage(const QString& text)
{
    if (seams().showMessage)
        seams().showMessage(text);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

void ReportUnhandledError(const QString& text)
{
    if (seams().reportError)
        seams().reportError(text);
    else
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}
