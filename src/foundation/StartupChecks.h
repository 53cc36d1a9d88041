#pragma once

#include <QString>

// The executable's folder with a trailing separator.
QString AppFolderFromExecutable(const QString& executablePath);

// Empty when the install folder is acceptable, otherwise the refusal message. Blanks and brackets
// in the folder would break the unquoted command line handed to the client.
QString InstallFolderRefusal(const QString& appFolder);

// Removes every character with a code of U+0020 or lower from both ends.
QString TrimText(const QString& text);
