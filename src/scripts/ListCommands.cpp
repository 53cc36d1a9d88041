#include "scripts/ListCommands.h"

#include "foundation/Seams.h"
#include "foundation/VisibleText.h"
#include "scripts/FolderLoader.h"
#include "scripts/TScriptGrid.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {
// Hands the file to the desktop; when nothing takes it, the message names the file so that the
// operator can find it and open it by hand.
void OpenOrTell(const QString& file, const QString& what)
{
    seams().shellOpen(file, [file, what](bool opened) {
        if (opened)
            return;
        if (!QFileInfo::exists(file))
            ShowMessage(QStringLiteral("无法打开%1：文件已不存在。\r\n%2").arg(what, VisibleText(file)));
        else
            ShowMessage(QStringLiteral("无法打开%1：本机没有可以打开此文件的程序。\r\n请手动打开：\r\n%2")
                            .arg(what, VisibleText(file)));
    });
}
} // namespace

void ListCommands::TickAll(TScriptGrid& grid)
{
    for (int row = 0; row < grid.RowCount(); ++row) {
        if (grid.RowVisible(row))
            grid.Cell(colOperate, row).SetAsBoolean(true);
    }
}

void ListCommands::UntickAll(TScriptGrid& grid)
{
    for (int row = 0; row < grid.RowCount(); ++row) {
        if (grid.RowVisible(row))
            grid.Cell(colOperate, row).SetAsBoolean(false);
    }
}

void ListCommands::DeleteSelected(TScriptGrid& grid)
{
    if (grid.RowCount() == 0)
        return;
    QSet<QString> names;
    for (int row = 0; row < grid.RowCount(); ++row) {
        if (grid.Selected(row))
            names.insert(grid.Row(row).fileName);
    }
    if (names.isEmpty())
        return;
    // By name, so a second copy of the same file (a folder listed twice) goes with it.
    for (int row = 0; row < grid.RowCount(); ++row) {
        if (names.contains(grid.Row(row).fileName))
            grid.SetRowVisible(row, false);
    }
}

bool ListCommands::GridKeyDown(TScriptGrid& grid, int qtKey)
{
    if (qtKey == Qt::Key_Delete)
        DeleteSelected(grid);
    return false;
}

void ListCommands::EditCurrent(TScriptGrid& grid)
{
    const int row = grid.SelectedRow();
    if (row < 0 || row >= grid.RowCount())
        return;
    OpenOrTell(grid.Row(row).fileName, QStringLiteral("脚本"));
}

void ListCommands::ViewLog(const QString& lastLog, const QString& logsFolder)
{
    // A desktop program cannot be told a line, so the row's entry is found in the log by its
    // heading "=== [k/N] <path>".
    QString log = lastLog;
    if (log.isEmpty() || !QFileInfo::exists(log))
        log = NewestLog(logsFolder);
    if (log.isEmpty()) {
        ShowMessage(QStringLiteral("还没有运行日志：执行脚本后才有"));
        return;
    }
    OpenOrTell(log, QStringLiteral("运行日志"));
}

void ListCommands::OpenRunLog(const QString& logsFolder, const QString& logFileName)
{
    // The ledger keeps a file name; whatever folder part it might hold is not followed.
    const QString name = QFileInfo(logFileName).fileName();
    if (name.isEmpty()) {
        ShowMessage(QStringLiteral("这次执行没有运行日志"));
        return;
    }
    OpenOrTell(QDir(logsFolder).filePath(name), QStringLiteral("运行日志"));
}

QString ListCommands::NewestLog(const QString& logsFolder)
{
    // <yyyyMMdd-HHmmss>.log, and -2, -3, ... for later batches of the same second.
    static const QRegularExpression logName(QStringLiteral("^(\\d{8}-\\d{6})(?:-(\\d{1,9}))?\\.log$"));
    // A linked logs folder may point anywhere, at someone else's files: nothing in it is offered.
    if (QFileInfo(logsFolder).isSymLink())
        return {};
    const QDir dir(logsFolder);
    QString newest;
    QString newestStamp;
    qint64 newestNumber = 0;
    // Links, folders and anything else in the folder are not logs of this tool.
    for (const QString& name : dir.entryList({QStringLiteral("*.log")}, QDir::Files | QDir::NoSymLinks)) {
        const QRegularExpressionMatch m = logName.match(name);
        if (!m.hasMatch())
            continue;
        const QString stamp = m.captured(1);
        const qint64 number = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
        if (newest.isEmpty() || stamp > newestStamp || (stamp == newestStamp && number > newestNumber)) {
            newest = dir.filePath(name);
            newestStamp = stamp;
            newestNumber = number;
        }
    }
    return newest;
}

void ListCommands::ClearPath(const std::function<void(const QString&)>& setPathText)
{
    setPathText(QString());
}

void ListCommands::LoadFolders(const QString& pathFieldText, TScriptGrid& grid)
{
    const FolderLoad load = FolderLoader::Load(pathFieldText);
    grid.ClearRows();
    if (load.listed) {
        grid.AppendRows(load.files);
        if (load.complete && grid.RowCount() > 0)
            grid.Resort(colFileName);
        grid.CalculateFooter();
    }
    for (const QString& message : load.messages)
        ShowMessage(message);
}

void ListCommands::PickFoldersAndLoad(TScriptGrid& grid, std::function<void(const QString&)> setPathText,
                                      std::function<void()> load)
{
    seams().pickFolders(
        [&grid, setPathText = std::move(setPathText), load = std::move(load)](const FolderPick& pick) {
            // Closed by its close box the picker gives no list: that clears the path too.
            const QString list = pick.chosen ? pick.list : QString();
            setPathText(list);
            if (load)
                load();
            else
                LoadFolders(list, grid);
            grid.CalculateFooter();
        });
}
