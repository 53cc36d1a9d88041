#pragma once

#include "foundation/Clock.h"
#include "login/TDBInfo.h"

#include <QList>
#include <QString>

// The small XML file in the data folder (beside the executable for a portable copy) that
// remembers the known accounts between runs.
//
// Several instances may share one folder, so reading and saving take the lock file set.xml.lock
// beside it. A file whose content does not parse is never overwritten: it is moved aside first, as
// set.xml.damaged-<yyyyMMdd-HHmmss> (with a suffix when that name is taken). A file that cannot be
// opened or read (no permission, an I/O error) is not damaged: it is left where it is, and no save
// replaces it. The file, its temporary copies, the lock and the kept copies are readable by the
// owner alone; every save writes the file with mode 0600, whatever mode it had.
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
    // declared encoding but are valid UTF-8 are read as UTF-8. A malformed file throws
    // TolmarshError, leaves list as it was and is moved aside; the message says where. A file that
    // cannot be opened or read throws with the system's reason and stays where it is.
    // A kept copy's name tells clock's time.
    static void ReadInto(const QString& folder, QList<TDBInfo>& list, const Clock& clock = Clock::System());

    // Appends the entries of the file at path, one named by the operator rather than found beside
    // the executable: whatever is wrong with it, it is left where it is (the message says so) and
    // list stays as it was.
    static void ReadFile(const QString& path, QList<TDBInfo>& list);

    // The saved accounts of a data folder (DataFolder): its own file as ReadInto reads it, or,
    // while it has none, the starting accounts in startingFolder's file (empty: none), read like
    // ReadFile: never locked, moved or written, whatever is wrong with it. The first Write into
    // folder then keeps them. Returns the file read; empty when there was none.
    static QString ReadSaved(const QString& folder, const QString& startingFolder, QList<TDBInfo>& list,
                             const Clock& clock = Clock::System());

    // Saves list merged with what the file holds now, under the lock. The merged file holds the
    // file's entries in their order, then every entry of list the file lacks, in list order. Two
    // entries are the same account only when server, user name and password all match exactly
    // (letter case counts), so no account is dropped and none is written twice. The previous
    // file stays intact until the new one is complete; a failure throws TolmarshError, as does a
    // file there that cannot be opened or read, which is left as it is.
    static WriteResult Write(const QString& folder, const QList<TDBInfo>& list,
                             const Clock& clock = Clock::System());

    // The file the reader would open, or empty when there is none.
    static QString ExistingPath(const QString& folder);
};
