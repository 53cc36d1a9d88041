#pragma once

#include <QString>

struct CliOptions;

// What tolmarsh-run --version prints.
class CliVersion
{
public:
    // "tolmarsh-run <version>" and, on the next line, the data folder in use; both lines end in a
    // line break.
    static QString Text(const CliOptions& options);

    // The folder that holds set.xml, Temp/, Logs/ and history.db for a run with these options.
    // For now every run keeps them beside the executable, so that is the folder named.
    static QString DataFolderInUse(const CliOptions& options);
};
