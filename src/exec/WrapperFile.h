#pragma once

#include "platform/NameLock.h"
#include "platform/SessionSlot.h"

#include <QByteArray>
#include <QString>

// The wrapper script of one run, in the application's Temp folder. Its name is held under a
// lock file for the whole run, so a second run of the same name (another instance in the same
// folder, or another account of this one) waits for it instead of replacing the file under a
// client that has yet to read it. The file is always made new (never through a link, readable
// by its owner only) and goes, with the lock, with the object; a fatal signal removes both too.
class WrapperFile
{
public:
    enum class Name
    {
        Taken,   // the name is this run's; Write may follow
        Busy,    // another run holds it: try again later
        Refused, // something at the name cannot be removed: this script cannot run
    };

    // tempFolder ends with '/'.
    WrapperFile(const QString& tempFolder, const QString& fileName);
    ~WrapperFile();
    WrapperFile(const WrapperFile&) = delete;
    WrapperFile& operator=(const WrapperFile&) = delete;

    // Makes the Temp folder when it is missing (private to the user). Throws TolmarshError when it
    // is unusable (missing and not creatable, a link, a file, another user's or writable by
    // others): no script gets past that.
    void PrepareFolder() const;
    // Takes the name without waiting, and clears whatever stands at it. Refused comes with the
    // operator's message. Throws TolmarshError when the lock itself cannot be made.
    Name TakeName(QString& message);
    // Writes bytes into a new file at the taken name. Throws TolmarshError when it cannot; nothing
    // of it is left behind.
    void Write(const QByteArray& bytes);

    const QString& Path() const { return m_path; }

private:
    QString m_folder;
    QString m_path;
    NameLock m_lock;
    SessionSlot m_slot;
    bool m_locked = false;
    bool m_created = false;
};
