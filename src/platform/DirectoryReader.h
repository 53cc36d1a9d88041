#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

// One folder opened for listing, and the folders below it opened through it. Links (on Windows
// also junctions and other reparse points) count as what they lead to. Every real folder has an
// identity that is the same however it is reached, so a walk can take each folder once.
// Error codes are the system's (errno, or GetLastError on Windows); ErrorText says them.
class DirectoryReader
{
public:
    struct Identity
    {
        quint64 volume = 0; // device, or volume serial number
        quint64 file = 0;   // inode, or file index
        bool operator==(const Identity&) const = default;
    };

    struct IdentityHash
    {
        size_t operator()(const Identity& id) const
        {
            return std::hash<quint64>()(id.file) ^ (std::hash<quint64>()(id.volume) * 0x9e3779b97f4a7c15ull);
        }
    };

    struct Entry
    {
        QString name;
        bool isFolder = false;    // a folder, or a link that leads to one
        bool undecodable = false; // POSIX: the name's bytes have no form in the locale's character set
    };

    // Endings a file's name must have to be listed, ASCII and compared exactly. Names are tested
    // before they are decoded, so a folder of other files costs little.
    using Endings = std::span<const char* const>;

    ~DirectoryReader();
    DirectoryReader(const DirectoryReader&) = delete;
    DirectoryReader& operator=(const DirectoryReader&) = delete;

    // Opens the folder at path; null with error set when it cannot be opened or is no folder.
    static std::unique_ptr<DirectoryReader> Open(const QString& path, int& error);
    // Opens the folder name, an entry of this one, through this folder where the system allows.
    std::unique_ptr<DirectoryReader> OpenChild(const QString& name, int& error) const;

    // This folder's identity; false with error when the system does not tell it.
    bool GetIdentity(Identity& id, int& error) const;
    // The identity of the folder at path, or of the entry name of this folder, links followed.
    static bool IdentityOf(const QString& path, Identity& id);
    bool ChildIdentity(const QString& name, Identity& id) const;

    // The entries other than "." and ".." that are folders or files with one of the endings, in
    // the order the system hands them out. error is 0, or says why the listing ended early.
    std::vector<Entry> Read(Endings endings, int& error);

    // Whether path names an existing folder or a link to one.
    static bool IsFolder(const QString& path);

    static QString ErrorText(int error);

private:
    DirectoryReader() = default;

#ifdef Q_OS_WIN
    QString m_path;           // as opened, with native separators
    void* m_handle = nullptr; // the folder held open, for its identity
#else
    void* m_dir = nullptr; // DIR*
#endif
};
