#pragma once

#include "login/TDBInfo.h"

#include <QList>
#include <QString>

// The small XML file beside the executable that remembers the known accounts between runs.
//
// Several instances may share one folder, so reading and saving take the lock file set.xml.lock
// beside it. A file that cannot be read is never overwritten: it is moved aside first, as
// set.xml.damaged-<yyyyMMdd-HHmmss> (with a suffix when that name is taken). The file, its
// temporary copies, the lock and the kept copies are created readable by the owner alone; a file
// that already exists keeps its mode.
class SavedConnectionFile
{
public:
    // The name the writer uses; the reader also accepts the capitalised name older copies wrote.
    static const QString FileName;
    static const QString LegacyFileName;

    struct WriteResult
    {
        // Entries the file held that the written list lacked (another instance saved them), in
        // file order: append them to the in-memory list.
        QList<TDBInfo> Learned;
        // Set when the file found at saving time could not be read and was moved aside before the
        // save: tells the operator where it was kept.
        QString Notice;
    };

    // Appends the file's entries to list. No file is not an error. Bytes that are not valid in the
    // declared encoding but are valid UTF-8 are read as UTF-8. An unreadable or malformed file
    // throws TolmarshError, leaves list as it was and is moved aside; the message says where.
    static void ReadInto(const QString& folder, QList<TDBInfo>& list);

    // Saves list merged with what the file holds now, under the lock. The merged file holds the
    // file's entries in their order, then every entry of list the file lacks, in list order. Two
    // entries are the same account only when server, user name and password all match exactly
    // (letter case counts), so no account is dropped and none is written twice. The previous
    // file stays intact until the new one is complete; a failure throws TolmarshError.
    static WriteResult Write(const QString& folder, const QList<TDBInfo>& list);

    // The file the reader would open, or empty when there is none.
    static QString ExistingPath(const QString& folder);
};
