#include "scripts/ListCommands.h"

#include "foundation/Seams.h"
#include "scripts/FolderLoader.h"
#include "scripts/TScriptGrid.h"

#include <QSet>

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
    if (seams().shellOpen)
        seams().shellOpen(grid.Row(row).fileName);
}

void ListCommands::ClearPath(const std::function<void(const QString&)>& setPathText)
{
    setPathText(QString());
}

void ListCommands::PickFoldersAndLoad(TScriptGrid& grid,
                                      const std::function<void(const QString&)>& setPathText,
                                      const std::function<void()>& load)
{
    // The picker leaves the list alone when closed by its close box; starting empty makes that a
    // cleared path too.
    QString list;
    if (seams().pickFolders)
        seams().pickFolders(list);
    setPathText(list);
    if (load)
        load();
    else
        FolderLoader::Load(list, grid);
    grid.CalculateFooter();
}
