#include "exec/BusyCursor.h"

#include <utility>

namespace {

std::function<void(bool)>& Hook()
{
    static std::function<void(bool)> hook;
    return hook;
}

} // namespace

void SetBusyCursorHook(std::function<void(bool busy)> hook)
{
    Hook() = std::move(hook);
}

BusyCursorScope::BusyCursorScope()
{
    if (Hook())
        Hook()(true);
}

BusyCursorScope::~BusyCursorScope()
{
    if (Hook())
        Hook()(false);
}
