/*
 * Chooses the platform's IRegistry when compiled and returns a new instance on each call.
 */
#include "platform/NativeRegistry.h"

#ifdef Q_OS_WIN
#include "platform/WindowsRegistry.h"
#else
#include "platform/PosixRegistry.h"
#endif

std::shared_ptr<const IRegistry> NativeRegistry()
{
#ifdef Q_OS_WIN
    return std::make_shared<WindowsRegistry>();
#else
    return std::make_shared<PosixRegistry>();
#endif
}
