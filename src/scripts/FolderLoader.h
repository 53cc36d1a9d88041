#pragma once

#include <QString>
#include <QStringList>

// What a load of the path field's folder list came to.
struct FolderLoad
{
    // The text held a folder list (not only blanks): the grid's rows are replaced by these.
    bool listed = false;
    // Every listed item was loaded; false when the load stopped at an item with a message.
    bool complete = false;
    // The scripts found, in the order the walk reached them.
    QStringList files;
    // What the operator is told, in order: skipped names, a folder that stopped the load, no
    // scripts found.
    QStringList messages;
};

// Turns the path field's folder list into the scripts it names: every file below the listed
// folders whose name ends in a script extension. Knows nothing of the grid or of message boxes.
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

    // What the Refresh button loads: every listed folder in order. Stops at the first item that is
    // not an existing folder (link to a folder included), with a message; names the listed
    // folders and subfolders that could not be read, after the load, which goes on past them; says
    // so when nothing was found. Each real folder is scanned once per load, where it is first
    // reached, so no script is listed twice.
    static FolderLoad Load(const QString& pathFieldText);

    // The scripts in `folder` (ending in a separator) and every folder below it, depth-first, each
    // folder's entries in ScanOrder (a subfolder's files where its name sorts), each real folder
    // once. Folders that cannot be read are skipped, and below `folder` listed in `unreadable` with
    // the reason.
    static QStringList ScanFolder(const QString& folder, QStringList* undecodable = nullptr,
                                  QStringList* unreadable = nullptr);

    // Whether `path` names an existing folder or a link to one.
    static bool IsFolder(const QString& path);
};
