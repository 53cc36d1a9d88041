#include "scripts/FolderLoader.h"

#include "foundation/StartupChecks.h"
#include "scripts/ScanOrder.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// The endings as bytes, so most entries are rejected before their name is decoded. All are ASCII,
// which every locale character set on this platform keeps as is.
constexpr const char* kEndings[] = {".sql", ".txt", ".pck", ".fnc", ".prc", ".vw",
                                    ".pkb", ".pks", ".trg", ".tpb", ".tps"};

bool HasScriptEnding(const char* name, size_t length)
{
    for (const char* ending : kEndings) {
        const size_t n = std::strlen(ending);
        if (length >= n && std::memcmp(name + length - n, ending, n) == 0)
            return true;
    }
    return false;
}

bool IsAscii(const char* name, size_t length)
{
    for (size_t i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(name[i]) >= 0x80)
            return false;
    }
    return true;
}

bool IsSeparatorChar(QChar c)
{
    // NUL included: it would otherwise cut the path short when handed to the file system.
    return c.unicode() <= 0x20;
}

struct DirCloser
{
    void operator()(DIR* d) const { closedir(d); }
};

struct FolderId
{
    dev_t dev;
    ino_t ino;
    bool operator==(const FolderId&) const = default;
};

struct FolderIdHash
{
    size_t operator()(const FolderId& id) const
    {
        return std::hash<ino_t>()(id.ino) ^ (std::hash<dev_t>()(id.dev) * 0x9e3779b97f4a7c15ull);
    }
};

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// One load's walk. Every real folder is scanned once, where the walk first reaches it: links that
// lead back up, two links to one folder, a folder listed twice or below another listed one would
// otherwise list (and run) its scripts again, and a ladder of doubled links explodes the list.
class TreeScanner
{
public:
    TreeScanner(QStringList& files, QStringList* undecodable, QStringList* unreadable)
        : m_files(files), m_undecodable(undecodable), m_unreadable(unreadable)
    {
    }

    // Takes ownership of `fd`, an open folder whose path is `folder` (ending in '/').
    void Scan(int fd, const QString& folder)
    {
        struct stat self;
        if (fstat(fd, &self) != 0) {
            NoteUnreadable(folder, errno);
            close(fd);
            return;
        }
        if (!m_seen.insert({self.st_dev, self.st_ino}).second) {
            close(fd);
            return;
        }
        std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
        if (!dir) {
            NoteUnreadable(folder, errno);
            close(fd);
            return;
        }

        const int dfd = dirfd(dir.get());
        // The entries are taken in name order, not in the order readdir hands them out.
        std::vector<Pending> entries;
        // readdir tells a read error from the end only through errno.
        errno = 0;
        while (const dirent* entry = readdir(dir.get())) {
            Collect(dfd, entry, entries);
            errno = 0;
        }
        const int readError = errno;
        std::sort(entries.begin(), entries.end(), [](const Pending& a, const Pending& b) {
            return ScanOrder::Less(a.key, a.leaf, b.key, b.leaf);
        });
        for (const Pending& entry : entries)
            Take(dfd, entry, folder);
        if (readError != 0)
            NoteUnreadable(folder, readError);
    }

    // A folder (ending in '/') that could not be opened, named once however often it is reached.
    void Unreadable(const QString& folder, int error)
    {
        struct stat st;
        if (::stat(QFile::encodeName(folder).constData(), &st) != 0 ||
            m_seen.insert({st.st_dev, st.st_ino}).second)
            NoteUnreadable(folder, error);
    }

private:
    // An entry that passed the endings test, waiting for its turn in name order.
    struct Pending
    {
        QString leaf;
        QString key;
        bool isFolder;
        bool undecodable;
    };

    void Collect(int dfd, const dirent* entry, std::vector<Pending>& entries)
    {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            return;
        bool isFolder = false;
        switch (entry->d_type) {
        case DT_DIR:
            isFolder = true;
            break;
        case DT_LNK:
        case DT_UNKNOWN: {
            // Links count as what they lead to; a dangling link is a plain entry.
            struct stat st;
            isFolder = fstatat(dfd, name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            break;
        }
        default:
            break;
        }
        const size_t length = std::strlen(name);
        if (!isFolder && !HasScriptEnding(name, length))
            return;
        const QByteArray raw = QByteArray::fromRawData(name, qsizetype(length));
        QString leaf = QFile::decodeName(raw);
        // A name the locale's encoding cannot express would be stored as a path that names no
        // file (and, for a folder, nothing below it): it is left out and named after the load.
        const bool undecodable = !IsAscii(name, length) && QFile::encodeName(leaf) != raw;
        QString key = ScanOrder::Key(leaf);
        entries.push_back({std::move(leaf), std::move(key), isFolder, undecodable});
    }

    void Take(int dfd, const Pending& entry, const QString& folder)
    {
        const QString& leaf = entry.leaf;
        if (entry.undecodable) {
            if (m_undecodable)
                m_undecodable->append(folder + leaf);
            return;
        }
        if (entry.isFolder) {
            // A decodable name encodes back to the bytes readdir gave.
            const QByteArray name = QFile::encodeName(leaf);
            const int sub = openat(dfd, name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub >= 0) {
                Scan(sub, folder + leaf + QLatin1Char('/'));
            } else {
                const int error = errno;
                // Named once however many links lead to it.
                struct stat st;
                if (fstatat(dfd, name.constData(), &st, 0) != 0 ||
                    m_seen.insert({st.st_dev, st.st_ino}).second)
                    NoteUnreadable(folder + leaf + QLatin1Char('/'), error);
            }
        } else {
            // Sized exactly: a plain concatenation leaves spare capacity in every stored path.
            QString path;
            path.reserve(folder.size() + leaf.size());
            path.append(folder).append(leaf);
            m_files.append(std::move(path));
        }
    }

    void NoteUnreadable(const QString& folder, int error)
    {
        if (m_unreadable)
            m_unreadable->append(folder + QStringLiteral("（") + ErrorText(error) + QStringLiteral("）"));
    }

    QStringList& m_files;
    QStringList* m_undecodable;
    QStringList* m_unreadable;
    std::unordered_set<FolderId, FolderIdHash> m_seen;
};

// One message naming the first few of a long list; moreFormat tells how many there are in all.
QString NameList(const QStringList& names, const QString& moreFormat)
{
    constexpr qsizetype kShown = 20;
    QString text = names.mid(0, kShown).join(QStringLiteral("\r\n"));
    if (names.size() > kShown)
        text += moreFormat.arg(names.size());
    return text;
}

} // namespace

const QStringList& FolderLoader::ScriptExtensions()
{
    static const QStringList endings = [] {
        QStringList list;
        for (const char* e : kEndings)
            list << QString::fromLatin1(e);
        return list;
    }();
    return endings;
}

QStringList FolderLoader::SplitFolderList(const QString& text)
{
    const QChar quote(u'"');
    const QChar delimiter(u';');
    QString s = text;
    s.replace(QLatin1Char(' '), QLatin1Char('!'));

    QStringList items;
    const qsizetype n = s.size();
    qsizetype p = 0;
    while (p < n && IsSeparatorChar(s.at(p)))
        ++p;
    while (p < n) {
        QString item;
        if (s.at(p) == quote) {
            ++p;
            while (p < n) {
                if (s.at(p) == quote) {
                    if (p + 1 < n && s.at(p + 1) == quote) {
                        item += quote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += s.at(p++);
            }
            // A quote left open takes the rest of the text, so nothing typed is lost.
        } else {
            const qsizetype start = p;
            while (p < n && !IsSeparatorChar(s.at(p)) && s.at(p) != delimiter)
                ++p;
            item = s.mid(start, p - start);
        }
        items << item;
        while (p < n && IsSeparatorChar(s.at(p)))
            ++p;
        if (p < n && s.at(p) == delimiter) {
            if (p + 1 == n)
                items << QString();
            ++p;
            while (p < n && IsSeparatorChar(s.at(p)))
                ++p;
        }
    }
    for (QString& item : items)
        item.replace(QLatin1Char('!'), QLatin1Char(' '));
    return items;
}

bool FolderLoader::IsFolder(const QString& path)
{
    if (path.isEmpty())
        return false;
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QStringList FolderLoader::ScanFolder(const QString& folder, QStringList* undecodable, QStringList* unreadable)
{
    QStringList files;
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        TreeScanner(files, undecodable, unreadable).Scan(fd, folder);
    return files;
}

FolderLoad FolderLoader::Load(const QString& pathFieldText)
{
    FolderLoad load;
    const QString text = TrimText(pathFieldText);
    if (text.isEmpty())
        return load;
    load.listed = true;

    QStringList undecodable;
    QStringList unreadable;
    const auto reportSkipped = [&] {
        if (!undecodable.isEmpty())
            load.messages << QStringLiteral("以下文件或文件夹的名称无法按系统编码识别，已跳过：\r\n") +
                                 NameList(undecodable, QStringLiteral("\r\n……共%1个"));
        if (!unreadable.isEmpty())
            load.messages << QStringLiteral("以下子文件夹无法读取，已跳过：\r\n") +
                                 NameList(unreadable, QStringLiteral("\r\n……等%1个"));
    };
    // One walk for the whole list, so that a folder reached from two listed items is scanned once.
    TreeScanner scanner(load.files, &undecodable, &unreadable);
    const QStringList items = SplitFolderList(text);
    for (QString item : items) {
        if (!IsFolder(item)) {
            reportSkipped();
            load.messages << item + QStringLiteral("文件夹路径不存在!");
            return load;
        }
        if (!item.endsWith(QLatin1Char('/')))
            item += QLatin1Char('/');
        // A listed folder that cannot be read is named with the unreadable subfolders, and the
        // load goes on with the next item.
        const int fd = ::open(QFile::encodeName(item).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            scanner.Unreadable(item, errno);
        else
            scanner.Scan(fd, item);
    }
    reportSkipped();
    load.complete = true;
    if (load.files.isEmpty())
        load.messages << QStringLiteral("当前文件夹下面不存在任何脚本文件!");
    return load;
}
