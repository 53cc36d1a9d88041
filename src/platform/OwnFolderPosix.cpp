/*
 * POSIX helpers for folders and files that other local accounts must not swap. They work on names
 * without following links: lstat to inspect, O_NOFOLLOW with O_EXCL to create, unlink to remove.
 * OtherWriters and AccountName turn a folder's owner and mode into a reason text.
 */
#include "platform/OwnFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

int MakePrivateFolders(const QString& folder)
{
    // Made one level at a time from the deepest that exists.
    QStringList missing;
    // Walks upward while lstat reports ENOENT. For example, with only "/a" present, "/a/b/c" gives
    // missing = "/a/b", "/a/b/c". Any other lstat error stops the walk, and the final lstat
    // reports it.
    QString at = folder;
    struct stat st = {};
    while (::lstat(QFile::encodeName(at).constData(), &st) != 0 && errno == ENOENT) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString& dir : std::as_const(missing)) {
        // EEXIST is tolerated, because another process may create the same level meanwhile.
        // Whatever then stands there is left for the final check.
        if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    // lstat, so a link at the name counts as existing.
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return errno;
    return 0;
}

OwnFolderState InspectOwnFolder(const QString& folder)
{
    OwnFolderState state;
    struct stat st = {};
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0) {
        state.error = errno;
        return state;
    }
    if (S_ISLNK(st.st_mode)) {
        state.kind = OwnFolderState::Link;
    } else if (!S_ISDIR(st.st_mode)) {
        state.kind = OwnFolderState::NotAFolder;
    } else {
        state.kind = OwnFolderState::Folder;
        state.otherWriters = OtherWriters(st);
    }
    return state;
}

QString CurrentAccountName()
{
    return AccountName(::geteuid());
}

int CreateNewFile(const QString& path, int& error)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    error = fd < 0 ? errno : 0;
    return fd;
}

int LastWriteError()
{
    return errno;
}

int RemoveName(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        return errno;
    return 0;
}

QString OtherWriters(const struct stat& st)
{
    // An owner other than the effective user is reported before the mode is looked at.
    if (st.st_uid != ::geteuid())
        return QStringLiteral("属于另一个用户（%1）").arg(AccountName(st.st_uid));
    // Four octal digits. For example, mode 040777 masked with 07777 prints "0777".
    const QString mode = QStringLiteral("%1").arg(st.st_mode & 07777, 4, 8, QLatin1Char('0'));
    // Others are checked before the group, so 0777 reports that everyone can write.
    if (st.st_mode & S_IWOTH)
        return QStringLiteral("所有用户都可以写入（权限 %1）").arg(mode);
    if (st.st_mode & S_IWGRP)
        return QStringLiteral("同组的用户可以写入（权限 %1）").arg(mode);
    return {};
}

QString AccountName(uid_t uid)
{
    // sysconf may return -1 when it has no limit, and 16384 bytes is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry = {};
    struct passwd* found = nullptr;
    // ERANGE means the buffer was too small, so it is doubled and the call repeated.
    while (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found && found->pw_name && found->pw_name[0] != '\0')
        return QFile::decodeName(found->pw_name);
    // No entry, or an empty name, gives for example "uid 1000".
    return QStringLiteral("uid %1").arg(uid);
}
