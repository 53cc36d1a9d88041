#pragma once

#include <QString>
#include <QtGlobal>
#ifndef Q_OS_WIN
#include <sys/types.h>
#endif

// Where the program keeps the files it writes: the saved accounts (set.xml), the wrappers (Temp/),
// the run logs (Logs/) and the run history (history.db). The window and tolmarsh-run decide it
// the same way, once at start:
//
// - Explicit: the folder TOLMARSH_DATA names (tolmarsh-run also takes --data-dir), as given.
// - Portable: the executable's folder, when the user owns it, may write it, and it does not hold
//   the installed marker that the package puts beside the program. Root may write every folder,
//   so only its own count, and an installed copy stays unwritten even for root.
// - Installed: otherwise $XDG_DATA_HOME/tolmarsh, else ~/.local/share/tolmarsh; on Windows
//   %LOCALAPPDATA%\Tolmarsh. While that folder
//   holds no set.xml, the executable's folder's set.xml gives the starting accounts: read there,
//   never written; the first save puts them, with the new account, into the data folder.
//
// The wrapper's path reaches the client's command line unquoted, so a data folder whose path
// holds a blank or a bracket is refused as the executable's folder is.
class DataFolder
{
public:
#ifdef Q_OS_WIN
    // Windows has no numeric user; the folder's access rights decide there.
    using UserId = unsigned int;
#else
    using UserId = uid_t;
#endif
    enum class Kind
    {
        Portable,
        Installed,
        Explicit,
    };

    // What the choice depends on. FromProcess reads them; tests give their own.
    struct Inputs
    {
        // The executable's folder, ending in '/'.
        QString appFolder;
        // The folder named explicitly; empty when none is.
        QString explicitFolder;
        // How the explicit folder was named, for Reason() ("--data-dir", "环境变量 TOLMARSH_DATA").
        QString explicitSource;
        // $XDG_DATA_HOME (only an absolute path counts) and the user's home folder; on Windows
        // %LOCALAPPDATA% and %USERPROFILE%.
        QString xdgDataHome;
        QString home;
        // The effective user: the owner the folders are checked against.
        UserId user = 0;
        // How the operator names another folder, ending a refusal ("请设置环境变量 TOLMARSH_DATA").
        QString otherFolderHint;
    };

    // The name of the file that marks an installed copy's folder.
    static const QString InstalledMarker;

    // No folder; Path() is empty.
    DataFolder() = default;
    // A decided folder; path and appFolder end in '/'.
    DataFolder(Kind kind, QString path, QString appFolder, QString reason = {});
    // The executable's folder keeps the files.
    static DataFolder Portable(const QString& appFolder);

    // The inputs of this process: the environment (a missing HOME is read from the user database)
    // and its effective user. explicitFolder is null or empty when nothing names one.
    static Inputs FromProcess(const QString& appFolder, const QString& explicitFolder,
                              const QString& explicitSource, const QString& otherFolderHint);

    // Decides the folder; nothing is made or written. false with the operator's message when its
    // path holds a character the client's command line cannot take, or no home folder is known.
    static bool Resolve(const Inputs& inputs, DataFolder& folder, QString& error);

    // Why the executable's folder cannot keep the files (empty when it can): not a folder, another
    // user's, not writable by this user, or marked as installed.
    static QString NotPortable(const QString& appFolder, UserId user);

    // The five characters that would split or confuse the client's unquoted command line: the
    // blank, the brackets '(' ')' and the full-width '（' '）'. The first one path holds, or a
    // null character when it holds none.
    static QChar RefusedCharacter(const QString& path);

    // Makes the folder when it is missing, and every missing folder above it, private to the user
    // (0700). An explicit or installed folder that exists must be a folder of the user's own that
    // nobody else may write (set.xml holds passwords). The executable's folder is taken as it is.
    // false with the operator's message otherwise.
    bool Prepare(QString& error) const;

    Kind GetKind() const
    {
        return m_kind;
    }
    bool IsEmpty() const
    {
        return m_path.isEmpty();
    }
    // The folder, with its trailing '/'.
    const QString& Path() const
    {
        return m_path;
    }
    // Its parts, each below Path().
    QString TempFolder() const
    {
        return m_path + QStringLiteral("Temp/");
    }
    QString LogsFolder() const
    {
        return m_path + QStringLiteral("Logs");
    }
    QString HistoryFile() const
    {
        return m_path + QStringLiteral("history.db");
    }
    // The folder whose set.xml holds the starting accounts while Path() holds none: the
    // executable's folder of an installed copy; empty otherwise. Read, never written.
    QString StartingAccountsFolder() const;
    // Why this folder was chosen, in the operator's words ("程序所在的文件夹（便携使用）", ...).
    const QString& Reason() const
    {
        return m_reason;
    }

private:
    Kind m_kind = Kind::Portable;
    QString m_path;
    QString m_appFolder;
    QString m_reason;
};
