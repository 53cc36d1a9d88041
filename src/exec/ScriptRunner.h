#pragma once

#include "exec/PathStyle.h"

#include <QString>
#include <functional>

// The account a script runs under.
struct ScriptAccount
{
    QString user;
    QString password;
    QString server;
};

// What RunScriptFile needs from the main window and the login state.
struct ScriptRunContext
{
    // The executable's folder with its trailing '/'; the wrapper goes into its Temp subfolder.
    QString appFolder;
    // The client's home; unset means the real locator (FindOracleHome).
    std::function<QString()> findOracleHome;
    // Read once, when the command line is built; unset means the login state's current account.
    std::function<ScriptAccount()> account;
    // The main window's busy notice.
    std::function<void()> showBusy;
    std::function<void()> hideBusy;
};

// The wrapper name of a script: its file name without blanks, cut before the first '.' (empty
// when there is none).
QString WrapperNameFor(const QString& scriptPath, const PathStyle& style = PathStyle::Posix());

// The client program inside a home: <home>/bin/sqlplus, or <home>/sqlplus for a home that holds
// the client directly (Instant Client); <home>/bin/sqlplus when neither exists.
QString SqlPlusProgramIn(const QString& home);

// Runs one script through the client under the current account. True when the run succeeded;
// message is empty then, else the error text. Throws TolmarshError when the wrapper cannot be
// written, and lets the locator's error pass.
bool RunScriptFile(const QString& fileName, QString& message, const ScriptRunContext& ctx);
