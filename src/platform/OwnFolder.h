#pragma once

#include <QString>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <sys/types.h>
#endif

// Folders that hold files another local account must not swap: a wrapper between its writing and
// the client's reading, a run log while it is written.

// Makes folder and every missing folder above it, each private to the user (0700; on Windows the
// folder's inherited permissions). 0 when the folder's name exists afterwards in any form, a link
// included (what stands there is the caller's to judge); else the system's error code.
int MakePrivateFolders(const QString& folder);

// What stands at a folder's name, judged without following a link there.
struct OwnFolderState
{
    enum Kind
    {
        Folder,
        Link, // a symbolic link; on Windows any reparse point (symbolic link, junction, mount point)
        NotAFolder,
        Missing, // or not to be looked at: error says why
    };
    Kind kind = Missing;
    int error = 0;
    // For a Folder, why another local account could put, rename or remove entries in it (see
    // OtherWriters); empty when only this user can. On Windows this stays empty: who may write
    // there is decided by the folder's access control list, whose inherited and group entries
    // cannot be judged reliably from here, so the check stops at "a real folder, not a reparse
    // point", which is what keeps a wrapper from landing where a link points.
    QString otherWriters;
};

OwnFolderState InspectOwnFolder(const QString& folder);

// The name of the account this process runs as.
QString CurrentAccountName();

// Makes a new file at path and opens it for writing: only when nothing stands at the name, a link
// included, so it is never made through one; readable by its owner alone (0600; on Windows with
// the folder's inherited permissions). A descriptor (on Windows the C runtime's, over the file's
// handle), or -1 with the system's error code in error.
int CreateNewFile(const QString& path, int& error);

// The system's error code for the write or close on such a descriptor that failed just now, as
// qt_error_string reads it: errno; on Windows the code the C runtime had from the system.
int LastWriteError();

// Removes what stands at path, a link itself and never what it points to. 0 when the name is
// gone, or was never there; else the system's error code.
int RemoveName(const QString& path);

#ifndef Q_OS_WIN
// Why another local account could put, rename or remove entries in a real folder (not a link),
// given its stat: it is owned by another user, or writable by its group or by everybody. Empty
// when only this process's user can change it.
QString OtherWriters(const struct stat& st);

// The name of a local account; "uid N" for a number without a name.
QString AccountName(uid_t uid);
#endif
