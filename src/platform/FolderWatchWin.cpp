/*
 * A change notification handle watches one folder, not its subfolders. WaitForChange waits on it,
 * then re-arms it.
 */
#include "platform/FolderWatch.h"

#include <QDir>
#include <windows.h>

FolderWatch::FolderWatch(const QString& folder)
{
    const HANDLE handle = FindFirstChangeNotificationW(
        QDir::toNativeSeparators(folder).toStdWString().c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (handle != INVALID_HANDLE_VALUE)
        FHandle = handle;
}

FolderWatch::~FolderWatch()
{
    if (FHandle)
        FindCloseChangeNotification(FHandle);
}

bool FolderWatch::WaitForChange(int timeoutMs)
{
    if (!FHandle)
        return false;
    // A negative timeout waits without limit. A timeout or a failed wait gives false.
    if (WaitForSingleObject(FHandle, timeoutMs < 0 ? INFINITE : DWORD(timeoutMs)) != WAIT_OBJECT_0)
        return false;
    // The next wait waits for a change after this one.
    FindNextChangeNotification(FHandle);
    // Re-armed before returning, so changes after this wait wake the next one.
    return true;
}
