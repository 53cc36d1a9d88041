#pragma once

#include "platform/NameLock.h"

#include <QByteArray>
#include <QString>

// The wrapper script of one run, in the application's Temp folder. Its name is held under a
// lock file for the whole run, so a second instance in the same folder waits for it instead of
// replacing the file under a client that has yet to read it. The file is always made new
// (never through a link, readable by its owner only) and goes, with the lock, with the object.
class WrapperFile
{
public:
    // tempFolder ends with '/'.
    WrapperFile(const QString& tempFolder, const QString& fileName);
    ~WrapperFile();
    WrapperFile(const WrapperFile&) = delete;
    WrapperFile& operator=(const WrapperFile&) = delete;

    // Waits for the name with the event loop turning, clears whatever stands at it and writes
    // bytes into a new file. false with the operator's message when something at the name cannot
    // be removed: that fails this script only. Throws TolmarshError when the Temp folder is
    // unusable (missing and not creatable, a link, a file, another user's or writable by others;
    // a folder it makes is private) or the file cannot be written, which no script gets past
    // either. Nothing of this run is left behind on any of these ways.
    bool Create(const QByteArray& bytes, QString& message);

    const QString& Path() const { return m_path; }

private:
    void PrepareFolder() const;
    bool TakeName(QString& message);
    void WriteNew(const QByteArray& bytes);

    QString m_folder;
    QString m_path;
    NameLock m_lock;
    bool m_locked = false;
    bool m_created = false;
};
