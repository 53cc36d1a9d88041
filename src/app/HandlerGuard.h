#pragma once

#include "app/Seams.h"
#include "app/TolmarshError.h"

#include <exception>
#include <utility>

// Runs one event handler and reports whatever escapes it. Qt does not let exceptions cross its
// event loop, so every handler that can throw is entered through here; the window stays as it was.
template <typename Fn> void Guarded(Fn&& fn)
{
    try {
        std::forward<Fn>(fn)();
    } catch (const std::exception& e) {
        ReportUnhandledError(ExceptionText(e));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("Unknown error"));
    }
}
