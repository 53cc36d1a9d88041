#include "platform/OwnFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <iterator>
#include <windows.h>

namespace {

std::wstring Native(const QString& path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool NameExists(const QString& path)
{
    return GetFileAttributesW(Native(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

int MakePrivateFolders(const QString& folder)
{
    // Made one level at a time from the deepest that exists.
    QStringList missing;
    QString at = folder;
    while (!NameExists(at)) {
        const DWORD code = GetLastError();
        if (code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND)
            return int(code);
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at || up == QLatin1String("."))
            break;
        at = up;
    }
    for (const QString& dir : std::as_const(missing)) {
        if (!CreateDirectoryW(Native(dir).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return int(GetLastError());
    }
    if (!NameExists(folder))
        return int(GetLastError());
    return 0;
}

OwnFolderState InspectOwnFolder(const QString& folder)
{
    OwnFolderState state;
    // The attributes of the name itself: a reparse point is not followed here.
    const DWORD attributes = GetFileAttributesW(Native(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        state.error = int(GetLastError());
        return state;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        state.kind = OwnFolderState::Link;
    else if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        state.kind = OwnFolderState::NotAFolder;
    else
        state.kind = OwnFolderState::Folder;
    return state;
}

QString CurrentAccountName()
{
    wchar_t name[257];
    DWORD size = DWORD(std::size(name));
    if (GetUserNameW(name, &size) && size > 1)
        return QString::fromWCharArray(name, qsizetype(size - 1));
    return qEnvironmentVariable("USERNAME");
}

int CreateNewFile(const QString& path, int& error)
{
    // CREATE_NEW fails on any name that exists, a reparse point included.
    const HANDLE file =
        CreateFileW(Native(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = int(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        error = ERROR_TOO_MANY_OPEN_FILES;
        CloseHandle(file);
        DeleteFileW(Native(path).c_str());
        return -1;
    }
    error = 0;
    return fd;
}

int LastWriteError()
{
    // errno holds the C runtime's translation, which qt_error_string would take for a system code.
    return _doserrno != 0 ? int(_doserrno) : ERROR_WRITE_FAULT;
}

int RemoveName(const QString& path)
{
    const std::wstring name = Native(path);
    // A link to a folder is removed as a folder; the folder it points to stays.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    const bool folderLink = attributes != INVALID_FILE_ATTRIBUTES &&
                            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                            (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (folderLink ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str()))
        return 0;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? 0 : int(code);
}
