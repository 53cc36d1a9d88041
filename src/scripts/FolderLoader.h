#pragma once

#include <QString>
#include <QStringList>

class TScriptGrid;

// Turns the path field's folder list into grid rows: every file below the listed folders whose
// name ends in a script extension becomes one ticked row.
class FolderLoader
{
public:
    // The accepted endings, in the order they are tried. Compared case-sensitively.
    static const QStringList& ScriptExtensions();

    // Splits the folder list the way the field has always been read: ';' separates items, so does
    // any control character or blank outside quotes, a '"' at the start of an item quotes it up to
    // the matching '"' ("" inside stands for one), and empty items are kept. Blanks in folder names
    // survive because they travel as '!' through the split; a '!' typed by the operator therefore
    // comes back as a blank.
    static QStringList SplitFolderList(const QString& text);

    // The Refresh button: empties the grid, then loads every listed folder in order. Stops at the
    // first item that is not an existing folder (link to a folder included), with a message; names
    // the listed folders and subfolders that could not be read, after the load, which goes on past
    // them; tells the operator when nothing was found. Each real folder is scanned once per load, where it is
    // first reached, so no script is listed twice. Messages go through ShowMessage.
    static void Load(const QString& pathFieldText, TScriptGrid& grid);

    // Appends the rows for `folder` (ending in '/') and every folder below it, depth-first, each
    // folder's entries in ScanOrder (a subfolder's files where its name sorts), each real folder once.
    // Folders that cannot be read are skipped, and below `folder` listed in `unreadable` with the reason.
    static void ScanFolder(const QString& folder, TScriptGrid& grid, QStringList* undecodable = nullptr,
                           QStringList* unreadable = nullptr);

    // Whether `path` names an existing folder or a link to one.
    static bool IsFolder(const QString& path);
};
