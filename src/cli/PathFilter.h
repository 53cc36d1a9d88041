#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// Which loaded scripts a run keeps, from --include and --exclude patterns matched against each
// script's path below the listed folder it was found in ('/' between folders, case-sensitive).
// In a pattern, '*' stands for any characters but '/', "**" for any characters at all ("**/" for
// no folder or any number of them), '?' for one character but '/', "[abc]", "[a-z]" and "[!abc]"
// (or "[^abc]") for one character of a set, never '/'; '\' takes the next character as it is.
// A pattern covers the whole relative path.
class PathFilter
{
public:
    // Keeps every file.
    PathFilter() = default;
    // includes and excludes are patterns that PatternRefusal accepts (one that it refuses matches
    // nothing); folderList is the folder list as the loader reads it.
    PathFilter(const QStringList& includes, const QStringList& excludes, const QString& folderList);

    // Why a pattern cannot be used, or an empty text when it can.
    static QString PatternRefusal(const QString& pattern);

    // The listed folders of a folder list, each ending in '/', as the loader starts each scan:
    // a loaded path begins with the listed folder it was found in.
    static QStringList ListedFolders(const QString& folderList);

    // Whether there is any pattern at all.
    bool IsEmpty() const { return m_includes.isEmpty() && m_excludes.isEmpty(); }

    // A loaded path below its listed folder: the rest of the path after the first listed folder
    // it begins with, which is the one the loader reached it through (a folder reached again
    // from a later item is not scanned again). The path itself when none fits.
    QString RelativePath(const QString& path) const;

    // Whether a path below its listed folder matches some include (or there is none) and no
    // exclude.
    bool KeepsRelative(const QString& relativePath) const;
    // The same for a loaded path.
    bool Keeps(const QString& path) const { return KeepsRelative(RelativePath(path)); }
    // The loaded paths that are kept, in their order.
    QStringList Apply(const QStringList& paths) const;

private:
    QList<QRegularExpression> m_includes;
    QList<QRegularExpression> m_excludes;
    QStringList m_folders;
};
