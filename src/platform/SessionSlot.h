#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <sys/types.h>

// One run's slot in what a fatal signal to the tool undoes (ChildSession's slots): the process
// group of its client (on Windows its job), the files it must not leave behind. Taken with the object and
// given back with it. When every slot is taken the run still works; only a fatal signal no longer cleans up
// after it.
class SessionSlot
{
public:
    SessionSlot();
    ~SessionSlot();
    SessionSlot(const SessionSlot&) = delete;
    SessionSlot& operator=(const SessionSlot&) = delete;

#ifdef Q_OS_WIN
    // The job a fatal console event ends; nullptr for none.
    void SetClientJob(void* job);
#else
    // The group a fatal signal kills; 0 for none.
    void SetGroup(pid_t group);
    // Starts a client through start (its pid, 0 for none) and makes it the group, with no fatal
    // signal let in between (ChildSession::StartRecorded). Returns the pid.
    pid_t StartGroup(const std::function<pid_t()>& start);
#endif
    // Files a fatal signal removes.
    void SetFiles(const QString& first, const QString& second);
    void ClearFiles();

private:
    int FSlot;
};
