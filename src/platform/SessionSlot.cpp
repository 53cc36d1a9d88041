/*
 * Holds one ChildSession slot number for the object's whole life, taken in the constructor and
 * given back in the destructor, and passes each setter on to ChildSession together with that
 * number, so every setting lands in this run's slot.
 */
#include "platform/SessionSlot.h"

#include "platform/ChildSession.h"

SessionSlot::SessionSlot() : FSlot(ChildSession::TakeSlot()) {}

SessionSlot::~SessionSlot()
{
    ChildSession::GiveBackSlot(FSlot);
}

#ifdef Q_OS_WIN
void SessionSlot::SetClientJob(void* job)
{
    ChildSession::SetSlotJob(FSlot, job);
}
#else
void SessionSlot::SetGroup(pid_t group)
{
    ChildSession::SetSlotGroup(FSlot, group);
}

pid_t SessionSlot::StartGroup(const std::function<pid_t()>& start)
{
    return ChildSession::StartRecorded(FSlot, start);
}
#endif

void SessionSlot::SetFiles(const QString& first, const QString& second)
{
    ChildSession::SetSlotFiles(FSlot, first, second);
}

void SessionSlot::ClearFiles()
{
    ChildSession::ClearSlotFiles(FSlot);
}
