#pragma once

#include <functional>

// The application-wide hourglass is a QtGui matter; the window library installs the hook
// (true: set the hourglass, false: back to the default) and the core only calls it.
void SetBusyCursorHook(std::function<void(bool busy)> hook);

// Shows the hourglass for the life of the scope, on every way out.
class BusyCursorScope
{
public:
    BusyCursorScope();
    ~BusyCursorScope();
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;
};
