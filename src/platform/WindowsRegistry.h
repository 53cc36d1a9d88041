#pragma once

#include "platform/IRegistry.h"

#include <QString>

// The Windows registry below HKEY_LOCAL_MACHINE, read only. A 64-bit program and a 32-bit client
// see different halves of it: the client's installer writes its keys into the view of its own
// word size. Both views are read, the 64-bit one first, so that the home of either kind of
// client is found; a key opens when it exists in either, and a value is taken from the first
// view whose key holds it.
class WindowsRegistry : public IRegistry
{
public:
    bool OpenKey(const QString& key) const override;
    Value ReadValue(const QString& key, const QString& name) const override;
};
