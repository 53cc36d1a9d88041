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

QString CliVersion::DataFolderInUse(const CliOptions&)
{
    return AppFolderFromExecutable(QCoreApplication::applicationFilePath());
}
