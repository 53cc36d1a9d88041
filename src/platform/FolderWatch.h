#pragma once

#include <QString>

// Waits for something to change in one folder (an entry made, removed or renamed) without
// looking again and again: the kernel wakes the wait (inotify; on Windows a change notification).
// For a short wait on a lock another process holds, where there is nothing else to do meanwhile.
class FolderWatch
{
public:
    // Starts watching now, so that no change after this point is missed.
    explicit FolderWatch(const QString& folder);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // true when the folder changed within timeoutMs; false on the timeout, or when the folder
    // cannot be watched.
    bool WaitForChange(int timeoutMs);

private:
#ifdef Q_OS_WIN
    void* FHandle = nullptr;
#else
    int FFd = -1;
#endif
};
