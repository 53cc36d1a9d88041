#include "platform/NameLock.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

NameLock::NameLock(const QString& path) : m_path(path) {}

NameLock::~NameLock()
{
    Unlock();
}

NameLock::Result NameLock::TryLock(int& error)
{
    if (m_fd >= 0)
        return Result::Locked;
    const QByteArray name = QFile::encodeName(m_path);
    // The holder before may remove the file between our open and our lock; a lock on a removed
    // file guards nothing, so look again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            error = errno;
            return Result::Failed;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
            return error == EWOULDBLOCK ? Result::Busy : Result::Failed;
        }
        struct stat held = {};
        struct stat named = {};
        if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            m_fd = fd;
            return Result::Locked;
        }
        ::close(fd);
    }
    return Result::Busy;
}

void NameLock::Unlock()
{
    if (m_fd < 0)
        return;
    // Removed while still held, so nobody takes a lock on a name about to go.
    ::unlink(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}
