/*
 * POSIX side of DirectoryReader, built on a DIR* stream. Open and OpenChild each open a descriptor
 * with O_DIRECTORY and wrap it with fdopendir. The stream then owns the descriptor, and closedir
 * in the destructor releases both. Every identity is the stat device and inode. GetIdentity and
 * ChildIdentity work through the stream's descriptor, while IdentityOf takes a path. Read lists
 * the stream and classifies each entry from d_type, falling back to fstatat when d_type does not
 * settle it.
 */
#include "platform/DirectoryReader.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

DIR* Dir(void* dir)
{
    return static_cast<DIR*>(dir);
}

// Compares raw bytes against each ending's tail. For example, name "a.txt" (length 5) with ending
// ".txt" (n 4) compares bytes 1 to 4. An empty ending list matches nothing, and an empty ending
// string matches every name.
bool HasEnding(const char* name, size_t length, DirectoryReader::Endings endings)
{
    for (const char* ending : endings) {
        const size_t n = std::strlen(ending);
        if (length >= n && std::memcmp(name + length - n, ending, n) == 0)
            return true;
    }
    return false;
}

// An all-ASCII name decodes the same way in any locale, so Read skips the round-trip test for it.
bool IsAscii(const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return false;
    }
    return true;
}

DirectoryReader::Identity IdentityOfStat(const struct stat& st)
{
    return {quint64(st.st_dev), quint64(st.st_ino)};
}

} // namespace

DirectoryReader::~DirectoryReader()
{
    // m_dir is set only after both the open and fdopendir succeed, so it is null only before that.
    if (m_dir)
        ::closedir(Dir(m_dir));
}

std::unique_ptr<DirectoryReader> DirectoryReader::Open(const QString& path, int& error)
{
    // Without O_NOFOLLOW, a link to a folder opens the folder. O_DIRECTORY makes anything else
    // fail with ENOTDIR.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // errno is saved before close, because close may change it. The descriptor is still ours
        // here since fdopendir failed.
        error = errno;
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<DirectoryReader> reader(new DirectoryReader);
    reader->m_dir = dir;
    return reader;
}

// Opened with openat relative to this stream's descriptor, so the child is looked up in the folder
// held open and not through a path.
std::unique_ptr<DirectoryReader> DirectoryReader::OpenChild(const QString& name, int& error) const
{
    // Through this folder's descriptor: the child is the one in this folder, whatever is renamed.
    const int fd = ::openat(::dirfd(Dir(m_dir)), QFile::encodeName(name).constData(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        error = errno;
        ::close(fd);
        return nullptr;
    }
    std::unique_ptr<DirectoryReader> reader(new DirectoryReader);
    reader->m_dir = dir;
    return reader;
}

bool DirectoryReader::GetIdentity(Identity& id, int& error) const
{
    struct stat st;
    // fstat on the held descriptor gives the identity of the folder actually opened, even after a
    // rename.
    if (::fstat(::dirfd(Dir(m_dir)), &st) != 0) {
        error = errno;
        return false;
    }
    id = IdentityOfStat(st);
    return true;
}

bool DirectoryReader::IdentityOf(const QString& path, Identity& id)
{
    struct stat st;
    // stat follows links, so a link's identity is that of its target.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    id = IdentityOfStat(st);
    return true;
}

bool DirectoryReader::ChildIdentity(const QString& name, Identity& id) const
{
    struct stat st;
    // Flags 0 make fstatat follow links. The name is resolved in the held folder.
    if (::fstatat(::dirfd(Dir(m_dir)), QFile::encodeName(name).constData(), &st, 0) != 0)
        return false;
    id = IdentityOfStat(st);
    return true;
}

std::vector<DirectoryReader::Entry> DirectoryReader::Read(Endings endings, int& error)
{
    std::vector<Entry> entries;
    DIR* dir = Dir(m_dir);
    // The stream is rewound before listing, so every call to Read lists the folder from its start.
    const int dfd = ::dirfd(dir);
    ::rewinddir(dir);
    // readdir tells a read error from the end only through errno.
    errno = 0;
    // errno is cleared again after each entry, because fstatat or decoding may set it. Only a
    // failure of readdir itself reaches the final error.
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            errno = 0;
            continue;
        }
        bool isFolder = false;
        // d_type can be DT_UNKNOWN on file systems that do not fill it, and DT_LNK says nothing
        // about the target. Both cases need a stat.
        switch (entry->d_type) {
        case DT_DIR:
            isFolder = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // Links count as what they lead to; a dangling link is a plain entry.
            struct stat st;
            // A failed stat, for example a dangling link, leaves isFolder false.
            isFolder = ::fstatat(dfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            break;
        }
        default:
            break;
        }
        const size_t length = std::strlen(name);
        // Folders are listed whatever their name, and files only when an ending matches.
        if (isFolder || HasEnding(name, length, endings)) {
            // fromRawData does not copy, which holds only while this dirent stays valid, and it is
            // used before the next readdir.
            const QByteArray raw = QByteArray::fromRawData(name, qsizetype(length));
            QString leaf = QFile::decodeName(raw);
            // A name the locale's encoding cannot express would be stored as a path that names no
            // file (and, for a folder, nothing below it).
            const bool undecodable = !IsAscii(name, length) && QFile::encodeName(leaf) != raw;
            // The entry is kept even when undecodable, flagged so the caller can decide what to do
            // with it.
            entries.push_back({std::move(leaf), isFolder, undecodable});
        }
        errno = 0;
    }
    // errno is 0 after a complete listing. Otherwise it says why readdir stopped.
    error = errno;
    return entries;
}

bool DirectoryReader::IsFolder(const QString& path)
{
    // An empty path is answered as false without a system call.
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString DirectoryReader::ErrorText(int error)
{
    // strerror's text is decoded as local 8-bit.
    return QString::fromLocal8Bit(std::strerror(error));
}
