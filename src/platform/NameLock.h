#pragma once

#include <QString>

// An exclusive lock on a file name, held through an open descriptor (flock): the system lets it
// go when the holder dies, however it dies, so a lock is never stale and never needs guessing.
// The lock file is made owner-only and removed by the holder when it lets go.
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

    // Takes the lock without waiting; error holds the errno when it failed.
    Result TryLock(int& error);
    void Unlock();
    const QString& Path() const { return m_path; }

private:
    QString m_path;
    int m_fd = -1;
};
