#pragma once

#include <QCoreApplication>
#include <memory>

// Lets go of an object on the event loop's next turn instead of now: for a handle whose own
// callback is running (a client reporting its end), which must not be destroyed under it. The
// object goes with the queued call, also when the loop ends before it runs.
template <typename T> void DeleteSoon(std::unique_ptr<T> object)
{
    if (!object)
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no loop to come back to: it goes now
    QMetaObject::invokeMethod(
        app, [held = std::shared_ptr<T>(std::move(object))] {}, Qt::QueuedConnection);
}
