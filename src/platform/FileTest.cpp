/*
 * Tells whether a path exists and is anything but a folder.
 */
#include "platform/FileTest.h"

#include <QFileInfo>

bool IsExistingFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}
