#pragma once

#include <QString>
#include <sys/stat.h>
#include <sys/types.h>

// Folders that hold files another local account must not swap: a wrapper between its writing and
// the client's reading, a run log while it is written.

// Makes folder and every missing folder above it, each private to the user (0700). 0 when the
// folder's name exists afterwards in any form, a link included (what stands there is the caller's
// to judge); else the errno.
int MakePrivateFolders(const QString& folder);

// Why another local account could put, rename or remove entries in a real folder (not a link),
// given its stat: it is owned by another user, or writable by its group or by everybody. Empty
// when only this process's user can change it.
QString OtherWriters(const struct stat& st);

// The name of a local account; "uid N" for a number without a name.
QString AccountName(uid_t uid);
