#pragma once

#include "platform/IRegistry.h"

#include <memory>

// The registry of the system the program runs on: WindowsRegistry on Windows, PosixRegistry (the
// environment standing in for the one key that matters) elsewhere.
std::shared_ptr<const IRegistry> NativeRegistry();
