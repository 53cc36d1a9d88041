#pragma once

#include "platform/DataFolder.h"

#include <QString>

struct CliOptions;

// What tolmarsh-run --version prints, and the data folder it names.
class CliVersion
{
public:
    // "tolmarsh-run <version>" and, on the next line, "数据文件夹: " and the data folder in use;
    // both lines end in a line break.
    static QString Text(const CliOptions& options);

    // The folder that holds set.xml, Temp/, Logs/ and history.db for a run with these options, or
    // why there is none usable.
    static QString DataFolderInUse(const CliOptions& options);

    // The data folder for a run with these options (DataFolder: --data-dir, TOLMARSH_DATA, the
    // executable's folder or the user's data folder); nothing is made. false with the reason.
    static bool ResolveDataFolder(const CliOptions& options, const QString& appFolder, DataFolder& folder,
                                  QString& error);
};
