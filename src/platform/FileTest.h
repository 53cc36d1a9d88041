#pragma once

#include <QString>

// A path exists as a file when it exists and is not a folder (devices and the like count, as
// the system's own attribute test counts them).
bool IsExistingFile(const QString& path);
