/*
 * Holds the one process-wide Seams instance, and the two shortcuts that forward to its hooks.
 */
#include "foundation/Seams.h"

#include <QtGlobal>

void NotInstalled(const char* hookName)
{
    // qFatal aborts the process, which keeps the noreturn declaration true.
    qFatal("Tolmarsh: the '%s' hook was called but never installed", hookName);
}

Seams& seams()
{
    static Seams instance;
    return instance;
}

void ShowMessage(const QString& text)
{
    seams().showMessage(text);
}

void ReportUnhandledError(const QString& text)
{
    seams().reportError(text);
}
