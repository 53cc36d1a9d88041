#pragma once

#include "exec/PathStyle.h"
#include "platform/IRegistry.h"

#include <QString>
#include <functional>
#include <memory>

// Finds the Oracle client's home folder: first from the registry, then from the folders of PATH.
// Nothing is cached; every call searches afresh.
class OracleLocator
{
public:
    // Empty text for a variable that is not set.
    using EnvironmentReader = std::function<QString(const QString& name)>;
    // True when the path exists and is not a folder; a relative path counts from the current folder.
    using FileTest = std::function<bool(const QString& path)>;

    OracleLocator(std::shared_ptr<const IRegistry> registry, EnvironmentReader environment, FileTest isFile,
                  PathStyle style);

    // The real thing on this system: its registry (on POSIX systems the environment stands in for
    // it), the process environment and the file system, in the system's path style.
    static OracleLocator Native();

    // The home folder whose bin subfolder holds the client; empty when none was found.
    // Throws TolmarshError "Invalid data type for '<name>'" for a registry value that is not text.
    QString FindOracleHome() const;
    // The home derived from the first PATH folder holding the client; empty when none does.
    QString FindSqlPlusOnPath() const;

    // The name itself when it exists relative to the current folder, else the first entry of the
    // list holding it (entry + separator + name), else empty.
    QString FindFileOnList(const QString& name, const QString& list) const;
    // The folder part of a found file, keeping the separator when it is the root (or a drive's).
    QString FolderPart(const QString& file) const;

private:
    QString HomeFromRegistry() const;
    QString ReadText(const QString& key, const QString& name) const;

    std::shared_ptr<const IRegistry> m_registry;
    EnvironmentReader m_environment;
    FileTest m_isFile;
    PathStyle m_style;
};

// Shortcuts for the program itself: OracleLocator::Native().
QString FindOracleHome();
QString FindSqlPlusOnPath();
