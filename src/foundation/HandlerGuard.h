#pragma once

#include "foundation/Seams.h"
#include "foundation/TolmarshError.h"

#include <QObject>
#include <exception>
#include <type_traits>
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

// Connects a signal to a handler entered through Guarded. The handler takes either all of the
// signal's arguments or none.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, const QObject* context, Handler handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)](auto&&... args) {
        Guarded([&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    });
}
