#include "scripts/FolderLoader.h"

#include "foundation/StartupChecks.h"
#include "platform/DirectoryReader.h"
#include "scripts/ScanOrder.h"

#include <QDir>
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

// The endings as bytes, so most entries are rejected before their name is decoded. All are ASCII,
// which every character set for file names keeps as is.
constexpr const char* kEndings[] = {".sql", ".txt", ".pck", ".fnc", ".prc", ".vw",
                                    ".pkb", ".pks", ".trg", ".tpb", ".tps"};

bool IsSeparatorChar(QChar c)
{
    // NUL included: it would otherwise cut the path short when handed to the file system.
    return c.unicode() <= 0x20;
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

    // An open folder whose path is `folder` (ending in the separator).
    void Scan(DirectoryReader& dir, const QString& folder)
    {
        DirectoryReader::Identity self;
        int error = 0;
        if (!dir.GetIdentity(self, error)) {
            NoteUnreadable(folder, error);
            return;
        }
        if (!m_seen.insert(self).second)
            return;

        // The entries are taken in name order, not in the order the system hands them out.
        int readError = 0;
        std::vector<DirectoryReader::Entry> found = dir.Read(kEndings, readError);
        std::vector<Pending> entries;
        entries.reserve(found.size());
        for (DirectoryReader::Entry& entry : found) {
            QString key = ScanOrder::Key(entry.name);
            entries.push_back({std::move(entry.name), std::move(key), entry.isFolder, entry.undecodable});
        }
        std::sort(entries.begin(), entries.end(), [](const Pending& a, const Pending& b) {
            return ScanOrder::Less(a.key, a.leaf, b.key, b.leaf);
        });
        for (const Pending& entry : entries)
            Take(dir, entry, folder);
        if (readError != 0)
            NoteUnreadable(folder, readError);
    }

    // A folder (ending in the separator) that could not be opened, named once however often it
    // is reached.
    void Unreadable(const QString& folder, int error)
    {
        DirectoryReader::Identity id;
        if (!DirectoryReader::IdentityOf(folder, id) || m_seen.insert(id).second)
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

    void Take(const DirectoryReader& dir, const Pending& entry, const QString& folder)
    {
        const QString& leaf = entry.leaf;
        if (entry.undecodable) {
            // A name the system's encoding cannot express would be stored as a path that names
            // no file (and, for a folder, nothing below it): it is left out and named after the load.
            if (m_undecodable)
                m_undecodable->append(folder + leaf);
            return;
        }
        if (entry.isFolder) {
            const QString path = folder + leaf + QDir::separator();
            int error = 0;
            if (const std::unique_ptr<DirectoryReader> sub = dir.OpenChild(leaf, error)) {
                Scan(*sub, path);
            } else {
                // Named once however many links lead to it.
                DirectoryReader::Identity id;
                if (!dir.ChildIdentity(leaf, id) || m_seen.insert(id).second)
                    NoteUnreadable(path, error);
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
            m_unreadable->append(folder + QStringLiteral("（") + DirectoryReader::ErrorText(error) +
                                 QStringLiteral("）"));
    }

    QStringList& m_files;
    QStringList* m_undecodable;
    QStringList* m_unreadable;
    std::unordered_set<DirectoryReader::Identity, DirectoryReader::IdentityHash> m_seen;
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
    return DirectoryReader::IsFolder(path);
}

QStringList FolderLoader::ScanFolder(const QString& folder, QStringList* undecodable, QStringList* unreadable)
{
    QStringList files;
    int error = 0;
    if (const std::unique_ptr<DirectoryReader> dir = DirectoryReader::Open(folder, error))
        TreeScanner(files, undecodable, unreadable).Scan(*dir, folder);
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
        if (!item.endsWith(QLatin1Char('/')) && !item.endsWith(QDir::separator()))
            item += QDir::separator();
        // A listed folder that cannot be read is named with the unreadable subfolders, and the
        // load goes on with the next item.
        int error = 0;
        if (const std::unique_ptr<DirectoryReader> dir = DirectoryReader::Open(item, error))
            scanner.Scan(*dir, item);
        else
            scanner.Unreadable(item, error);
    }
    reportSkipped();
    load.complete = true;
    if (load.files.isEmpty())
        load.messages << QStringLiteral("当前文件夹下面不存在任何脚本文件!");
    return load;
}
