#pragma once

#include "login/TDBInfo.h"

#include <QList>
#include <QString>

// The small XML file beside the executable that remembers the known accounts between runs.
class SavedConnectionFile
{
public:
    // The name the writer uses; the reader also accepts the capitalised name older copies wrote.
    static const QString FileName;
    static const QString LegacyFileName;

    // Appends the file's entries to list. No file is not an error; an unreadable or malformed one
    // throws TolmarshError and leaves list as it was.
    static void ReadInto(const QString& folder, QList<TDBInfo>& list);

    // Replaces the file whole with list. The previous file stays intact until the new one is
    // complete; a failure throws TolmarshError.
    static void Write(const QString& folder, const QList<TDBInfo>& list);

    // The file the reader would open, or empty when there is none.
    static QString ExistingPath(const QString& folder);
};
