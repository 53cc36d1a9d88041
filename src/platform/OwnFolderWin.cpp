#include "platform/OwnFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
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
