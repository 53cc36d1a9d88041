#include "platform/NameLock.h"

#include <QDir>
#include <windows.h>

NameLock::NameLock(const QString& path) : m_path(path) {}

NameLock::~NameLock()
{
    Unlock();
}

NameLock::Result NameLock::TryLock(int& error)
{
    if (m_handle)
        return Result::Locked;
    const std::wstring name = QDir::toNativeSeparators(m_path).toStdWString();
    // No sharing: while the handle is open, every other open of the name fails, in this process
    // or another. The file goes when the handle closes, also when its holder dies; a link planted
    // at the name is taken (and removed) as itself, never followed.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const HANDLE handle = CreateFileW(
            name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            m_handle = handle;
            return Result::Locked;
        }
        const DWORD code = GetLastError();
        error = int(code);
        if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION)
            return Result::Busy;
        // The holder before is letting go: its file is being removed, and the name refuses opens
        // until it is gone. Anything else, or a refusal that stays, is a real failure.
        if (code != ERROR_ACCESS_DENIED)
            return Result::Failed;
        Sleep(1);
    }
    return Result::Failed;
}

void NameLock::Unlock()
{
    if (!m_handle)
        return;
    CloseHandle(m_handle);
    m_handle = nullptr;
}
