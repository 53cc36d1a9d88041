#pragma once

#include <QString>

// Registry key paths compare like the Windows registry compares them: case-insensitively and
// without regard to leading or trailing backslashes.
QString NormalizedRegistryKey(const QString& key);
