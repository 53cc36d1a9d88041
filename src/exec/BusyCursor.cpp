/*
 * Switches the busyCursor seam on at construction and off at destruction.
 */
#include "exec/BusyCursor.h"

#include "foundation/Seams.h"

BusyCursorScope::BusyCursorScope()
{
    seams().busyCursor(true);
}

BusyCursorScope::~BusyCursorScope()
{
    seams().busyCursor(false);
}
