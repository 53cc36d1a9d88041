#include "platform/SessionSlot.h"

#include "platform/ChildSession.h"

SessionSlot::SessionSlot() : FSlot(ChildSession::TakeSlot()) {}

SessionSlot::~SessionSlot()
{
    ChildSession::GiveBackSlot(FSlot);
}

void SessionSlot::SetGroup(pid_t group)
{
    ChildSession::SetSlotGroup(FSlot, group);
}

void SessionSlot::SetFiles(const QString& first, const QString& second)
{
    ChildSession::SetSlotFiles(FSlot, first, second);
}

void SessionSlot::ClearFiles()
{
    ChildSession::ClearSlotFiles(FSlot);
}
