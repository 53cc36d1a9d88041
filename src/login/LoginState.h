#pragma once

#include "login/TDBInfo.h"
#include "platform/DataFolder.h"

#include <QList>
#include <QString>

// The process-wide login state. Plain variables on purpose: every window reads and writes them
// directly on the UI thread, and an empty CurrentUser means nobody is logged in.
extern QString CurrentServer;
extern QString CurrentUser;
extern QString CurrentPassword;
extern QString StoppedServer;
extern bool RememberUser;
// Append-only while the process runs.
extern QList<TDBInfo> SavedConnections;
extern QString LastPickedFolder;
// The executable's folder with its trailing separator: the program's own read-only files (skins/).
extern QString AppFolder;
// Where the files the program writes go (set.xml, Temp/, Logs/, history.db): AppFolder for a
// portable copy, the user's data folder for an installed one. Decided once at start.
extern DataFolder AppData;
// The saved-accounts file read at start; empty when there was none.
extern QString SavedConnectionsRead;

// The run ledger (history.db) beside the other files the program writes: the one place that
// says where the window keeps it.
QString LedgerPath();

// Undoes a Stop before a batch looks at the account: the stopped service name comes back when
// none is set.
void RestoreStoppedServer();

// The start steps run while the main window is created.
void InitLoginStateOnStart();

// Back to the values the process starts with (tests use it between cases).
void ResetLoginState();
