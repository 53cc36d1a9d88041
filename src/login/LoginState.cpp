/*
 * Defines the shared login variables and the helpers around them. InitLoginStateOnStart clears
 * only the saved-account lists, the remembered-user flag and the picked folder. ResetLoginState
 * also clears the current and stopped account. Neither touches AppFolder or AppData.
 */
#include "login/LoginState.h"

#include "history/RunLedger.h"

QString CurrentServer;
QString CurrentUser;
QString CurrentPassword;
QString StoppedServer;
bool RememberUser = true;
QList<TDBInfo> SavedConnections;
QString LastPickedFolder;
QString AppFolder;
DataFolder AppData;
QString SavedConnectionsRead;

QString LedgerPath()
{
    // Beside the executable until the data folder is decided.
    return AppData.IsEmpty() ? AppFolder + RunLedger::FileName() : AppData.HistoryFile();
}

void RestoreStoppedServer()
{
    // A server set since the stop is kept.
    if (CurrentServer.isEmpty() && !StoppedServer.isEmpty())
        CurrentServer = StoppedServer;
}

void InitLoginStateOnStart()
{
    RememberUser = true;
    SavedConnections.clear();
    SavedConnectionsRead.clear();
    LastPickedFolder.clear();
}

void ResetLoginState()
{
    CurrentServer.clear();
    CurrentUser.clear();
    CurrentPassword.clear();
    StoppedServer.clear();
    RememberUser = true;
    SavedConnections.clear();
    SavedConnectionsRead.clear();
    LastPickedFolder.clear();
}
