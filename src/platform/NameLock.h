#pragma once

#include <QString>

// An exclusive lock on a file name, held through an open descriptor (flock; on Windows a handle
// opened without sharing): the system lets it go when the holder dies, however it dies, so a lock
// is never stale and never needs guessing. The lock file is made owner-only and removed by the
// holder when it lets go (on Windows the system removes it as the handle closes, whoever closes it).
class NameLock
{
public:
    enum class Result
    {
        Locked,
        Busy, // another holder, in this process or another
        Failed,
    };

    explicit NameLock(const QString& path);
    ~NameLock();
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    // Takes the lock without waiting; error holds the errno (GetLastError on Windows) when it failed.
    Result TryLock(int& error);
    void Unlock();
    const QString& Path() const { return m_path; }

private:
    QString m_path;
#ifdef Q_OS_WIN
    void* m_handle = nullptr;
#else
    int m_fd = -1;
#endif
};
