#pragma once

// Shows the hourglass (through the busyCursor seam) for the life of the scope, on every way out.
class BusyCursorScope
{
public:
    BusyCursorScope();
    ~BusyCursorScope();
    BusyCursorScope(const BusyCursorScope&) = delete;
    BusyCursorScope& operator=(const BusyCursorScope&) = delete;
};
