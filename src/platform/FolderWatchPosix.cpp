/*
 * An inotify descriptor watches one folder for entries made, removed, renamed, or closed after
 * writing. FFd stays -1 when setup fails, and WaitForChange then returns false at once.
 */
#include "platform/FolderWatch.h"

#include <QFile>
#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

FolderWatch::FolderWatch(const QString& folder)
{
    // Non-blocking, so the drain loop ends with EAGAIN once the queue is empty.
    FFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (FFd < 0)
        return;
    const uint32_t changes = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE;
    if (::inotify_add_watch(FFd, QFile::encodeName(folder).constData(), changes) < 0) {
        ::close(FFd);
        FFd = -1;
    }
}

FolderWatch::~FolderWatch()
{
    if (FFd >= 0)
        ::close(FFd);
}

bool FolderWatch::WaitForChange(int timeoutMs)
{
    if (FFd < 0)
        return false;
    pollfd watched{FFd, POLLIN, 0};
    int ready = 0;
    // A wait interrupted by a signal starts over with the full timeout. A negative timeout waits
    // without limit.
    do
        ready = ::poll(&watched, 1, timeoutMs);
    while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    // The events themselves do not matter, only that there were some; the next wait waits anew.
    char events[4096];
    // Emptying the queue keeps old events from ending the next wait at once.
    while (::read(FFd, events, sizeof events) > 0) {
    }
    return true;
}
