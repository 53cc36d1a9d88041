/*
 * Windows side of DirectoryReader. A reader keeps its path with native separators, plus a handle
 * opened for attributes only, which gives the folder's identity. OpenChild, ChildIdentity and Read
 * all go back to the stored path: they join a name to it and open by path, not relative to the
 * handle. Every identity is the volume serial number together with the 64-bit file index from
 * GetFileInformationByHandle. Read enumerates "path\*" and resolves each reparse point by opening
 * what it leads to.
 */
#include "platform/DirectoryReader.h"

#include <QDir>
#include <QScopeGuard>
#include <cstring>
#include <windows.h>

namespace {

std::wstring Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool IsSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

// A path and a name in it, with one separator between them.
QString Join(const QString& folder, const QString& name)
{
    // A folder ending in a separator or a drive colon takes the name directly. For example, "C:\"
    // plus "x" gives "C:\x", and "C:" plus "x" gives "C:x". Otherwise one backslash is added, so
    // "D:\data" plus "x" gives "D:\data\x".
    if (!folder.isEmpty() && (IsSeparator(folder.back()) || folder.back() == QLatin1Char(':')))
        return folder + name;
    return folder + QLatin1Char('\\') + name;
}

// Opens what path leads to (links and junctions followed) for reading its attributes only; the
// others may go on reading, writing and even renaming it.
HANDLE OpenForAttributes(const QString& path)
{
    // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all. Without
    // FILE_FLAG_OPEN_REPARSE_POINT, links and junctions are followed.
    return CreateFileW(Native(path).c_str(), FILE_READ_ATTRIBUTES,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool Information(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return GetFileInformationByHandle(handle, &info) != 0;
}

DirectoryReader::Identity IdentityOfInfo(const BY_HANDLE_FILE_INFORMATION& info)
{
    // The two 32-bit halves of the index are combined. For example, high 1 and low 2 give
    // 0x100000002.
    return {quint64(info.dwVolumeSerialNumber), (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// Whether what path leads to is a folder, when it can be opened at all.
bool LeadsToFolder(const QString& path)
{
    // A target that cannot be opened, such as a dangling link or a denied one, counts as not a
    // folder.
    const HANDLE handle = OpenForAttributes(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The scope guard closes the handle on both returns below.
    const auto close = qScopeGuard([handle] { CloseHandle(handle); });
    BY_HANDLE_FILE_INFORMATION info;
    return Information(handle, info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Each UTF-16 unit is compared with the ending's byte widened, exactly and with case. So "A.TXT"
// does not match ".txt".
bool HasEnding(const wchar_t* name, size_t length, DirectoryReader::Endings endings)
{
    for (const char* ending : endings) {
        const size_t n = std::strlen(ending);
        if (length < n)
            continue;
        const wchar_t* tail = name + length - n;
        size_t k = 0;
        while (k < n && tail[k] == wchar_t(static_cast<unsigned char>(ending[k])))
            ++k;
        if (k == n)
            return true;
    }
    return false;
}

} // namespace

DirectoryReader::~DirectoryReader()
{
    // m_handle is set as soon as the open succeeds, so this also closes the handles of readers
    // that Open then discards.
    if (m_handle)
        CloseHandle(m_handle);
}

std::unique_ptr<DirectoryReader> DirectoryReader::Open(const QString& path, int& error)
{
    // The reader owns the handle before the checks below. Each early return then closes the handle
    // through the destructor.
    const HANDLE handle = OpenForAttributes(path);
    if (handle == INVALID_HANDLE_VALUE) {
        error = int(GetLastError());
        return nullptr;
    }
    std::unique_ptr<DirectoryReader> reader(new DirectoryReader);
    reader->m_handle = handle;
    BY_HANDLE_FILE_INFORMATION info;
    if (!Information(handle, info)) {
        error = int(GetLastError());
        return nullptr;
    }
    if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // A file at the path is reported with ERROR_DIRECTORY, since there is no system error code
        // for it.
        error = ERROR_DIRECTORY;
        return nullptr;
    }
    // Stored with native separators so that Join can test for a trailing backslash.
    reader->m_path = QDir::toNativeSeparators(path);
    return reader;
}

std::unique_ptr<DirectoryReader> DirectoryReader::OpenChild(const QString& name, int& error) const
{
    // The child is looked up by path under whatever now stands at m_path. If the held folder has
    // been renamed, that may not be the held folder.
    return Open(Join(m_path, name), error);
}

bool DirectoryReader::GetIdentity(Identity& id, int& error) const
{
    BY_HANDLE_FILE_INFORMATION info;
    // Reads from the held handle, so the identity is that of the folder opened.
    if (!Information(m_handle, info)) {
        error = int(GetLastError());
        return false;
    }
    id = IdentityOfInfo(info);
    return true;
}

bool DirectoryReader::IdentityOf(const QString& path, Identity& id)
{
    const HANDLE handle = OpenForAttributes(path);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    const auto close = qScopeGuard([handle] { CloseHandle(handle); });
    BY_HANDLE_FILE_INFORMATION info;
    if (!Information(handle, info))
        return false;
    id = IdentityOfInfo(info);
    return true;
}

bool DirectoryReader::ChildIdentity(const QString& name, Identity& id) const
{
    // Links are followed, so the identity is that of the entry's target.
    return IdentityOf(Join(m_path, name), id);
}

std::vector<DirectoryReader::Entry> DirectoryReader::Read(Endings endings, int& error)
{
    std::vector<Entry> entries;
    // Set first so that a listing that runs to the end reports 0.
    error = 0;
    WIN32_FIND_DATAW data;
    // FindExInfoBasic skips short names, and FIND_FIRST_EX_LARGE_FETCH fetches entries in larger
    // batches.
    const HANDLE find = FindFirstFileExW(Native(Join(m_path, QStringLiteral("*"))).c_str(), FindExInfoBasic,
                                         &data, FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // A drive's empty root has not even "." and "..".
        const DWORD code = GetLastError();
        // ERROR_FILE_NOT_FOUND is taken as an empty listing, not a failure.
        error = code == ERROR_FILE_NOT_FOUND ? 0 : int(code);
        return entries;
    }
    // The find handle is closed on every return after this point.
    const auto close = qScopeGuard([find] { FindClose(find); });
    do {
        const wchar_t* name = data.cFileName;
        // Inside do-while, continue jumps to the FindNextFileW condition, so skipping "." and ".."
        // still advances.
        if (name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0')))
            continue;
        const size_t length = wcslen(name);
        bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // A link or junction counts as what it leads to; one that leads nowhere is a plain entry.
            isFolder = LeadsToFolder(Join(m_path, QString::fromWCharArray(name, qsizetype(length))));
        }
        // Names come as UTF-16 and convert without loss, so undecodable is always false here.
        if (isFolder || HasEnding(name, length, endings))
            entries.push_back({QString::fromWCharArray(name, qsizetype(length)), isFolder, false});
    } while (FindNextFileW(find, &data));
    // The loop ends when FindNextFileW fails. ERROR_NO_MORE_FILES is the normal end, and any other
    // code cuts the listing short.
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES)
        error = int(code);
    return entries;
}

bool DirectoryReader::IsFolder(const QString& path)
{
    // An empty path is false without opening anything.
    return !path.isEmpty() && LeadsToFolder(path);
}

QString DirectoryReader::ErrorText(int error)
{
    // qt_error_string reads a GetLastError code.
    return qt_error_string(error);
}
