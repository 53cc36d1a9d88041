/*
 * Builds the --version text and works out which data folder a run with the given options would
 * use, without making anything. Text and DataFolderInUse both go through ResolveDataFolder, which
 * hands the --data-dir or TOLMARSH_DATA value and the executable's folder to DataFolder::Resolve.
 * A folder that cannot be used is printed with its reason, so --version still succeeds.
 */
#include "cli/CliVersion.h"

#include "cli/CliOptions.h"
#include "foundation/StartupChecks.h"
#include "foundation/VisibleText.h"

#include <QCoreApplication>

QString CliVersion::Text(const CliOptions& options)
{
    return QStringLiteral("tolmarsh-run " TOLMARSH_VERSION "\n数据文件夹: ") +
           VisibleText(DataFolderInUse(options)) + QLatin1Char('\n');
}

QString CliVersion::DataFolderInUse(const CliOptions& options)
{
    DataFolder folder;
    QString error;
    // The application folder comes from the running executable's path, so QCoreApplication must
    // already exist when this is called.
    if (!ResolveDataFolder(options, AppFolderFromExecutable(QCoreApplication::applicationFilePath()), folder,
                           error))
        return QStringLiteral("（无法使用：%1）").arg(error);
    return folder.Path();
}

bool CliVersion::ResolveDataFolder(const CliOptions& options, const QString& appFolder, DataFolder& folder,
                                   QString& error)
{
    // The source label decides which name the resolver's error message cites: the environment
    // variable when the value came from TOLMARSH_DATA, otherwise --data-dir.
    const DataFolder::Inputs inputs =
        DataFolder::FromProcess(appFolder, options.dataDir,
                                options.dataDirFromEnvironment ? QStringLiteral("环境变量 TOLMARSH_DATA")
                                                               : QStringLiteral("--data-dir"),
                                QStringLiteral("请用 --data-dir 或环境变量 TOLMARSH_DATA 另选一个文件夹。"));
    return DataFolder::Resolve(inputs, folder, error);
}
