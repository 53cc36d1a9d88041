#pragma once

#include <QString>
#include <functional>

class TScriptGrid;

// The commands that shape the script list before a run: the grid's popup menu, its Delete key,
// the Refresh button and the two buttons of the path field, and the run log. Of the two that
// hand a file to the desktop: when there is no file or no program takes it, the operator learns
// so, and where it is.
class ListCommands
{
public:
    // "全选": ticks every visible row; hidden rows keep their ticks.
    static void TickAll(TScriptGrid& grid);
    // "反选": clears the tick of every visible row (it never inverts).
    static void UntickAll(TScriptGrid& grid);
    // "删除": hides every row whose file name equals that of a selected row, hidden or not. The
    // values, the selection, the current row and the footer count stay as they are.
    static void DeleteSelected(TScriptGrid& grid);
    // A key pressed in the grid: the Delete key removes the selected rows whatever modifiers are
    // held. Always returns false: the grid's own handling of the key goes on.
    static bool GridKeyDown(TScriptGrid& grid, int qtKey);
    // "编辑脚本": opens the current row's file (hidden or not) with the desktop's program for it;
    // nothing when there is no current row.
    static void EditCurrent(TScriptGrid& grid);
    // "查看运行日志": opens the log of this process's last batch, or when it has none (after a
    // restart) or it is gone, the newest log in logsFolder; says so when there is no log at all.
    static void ViewLog(const QString& lastLog, const QString& logsFolder);
    // "执行历史", a double click on a run: opens the run log it was written to (its file name in
    // logsFolder); says so when the run has none.
    static void OpenRunLog(const QString& logsFolder, const QString& logFileName);
    // The newest run log in the folder by its name (the batch's start time, then its number);
    // only plain files named like a log count, in a folder that is not a link. Empty when there
    // is none.
    static QString NewestLog(const QString& logsFolder);
    // The Refresh button: the grid's rows become the scripts of the listed folders, ticked, sorted
    // as the grid is sorted, the footer recounted; then the loader's messages are shown, one box
    // after the other. Text of blanks only empties the grid.
    static void LoadFolders(const QString& pathFieldText, TScriptGrid& grid);
    // The clear button: only the path field is emptied; the next Refresh empties the grid.
    static void ClearPath(const std::function<void(const QString&)>& setPathText);
    // The folder button: opens the picker and returns; once it is answered, the picked list (empty
    // when the picker was left without a choice) becomes the path text and is loaded, then the
    // footer is recounted. `load` is the Refresh handler; when empty the list is loaded directly
    // into `grid`, which outlives the picker.
    static void PickFoldersAndLoad(TScriptGrid& grid, std::function<void(const QString&)> setPathText,
                                   std::function<void()> load = {});
};
