#pragma once

#include "exec/PathStyle.h"
#include "exec/ScriptAccount.h"

#include <QByteArrayView>
#include <QString>
#include <functional>

// What RunScriptFile needs besides the script. The client's home comes from the findOracleHome
// seam, the busy notice goes through the busyNotice seam.
struct ScriptRunContext
{
    // The executable's folder with its trailing '/'; the wrapper goes into its Temp subfolder.
    QString appFolder;
    // The account the script runs under.
    ScriptAccount account;
    // Receives the client's output as it is read; may be empty.
    std::function<void(QByteArrayView bytes)> output;
    // When set, receives the client's exit code (-1 when there is none).
    int* exitCode = nullptr;
};

// The wrapper name of a script: its file name without blanks, cut before the first '.' (empty
// when there is none).
QString WrapperNameFor(const QString& scriptPath, const PathStyle& style = PathStyle::Posix());

// The client program inside a home: <home>/bin/sqlplus, or <home>/sqlplus for a home that holds
// the client directly (Instant Client); <home>/bin/sqlplus when neither exists.
QString SqlPlusProgramIn(const QString& home);

// Runs one script through the client under ctx.account. True when the run succeeded;
// message is empty then, else the error text. A script path the wrapper cannot hold safely, or a
// wrapper name taken by something that cannot be removed, fails the run with a message and
// starts no client. Throws TolmarshError when the Temp folder is unusable or the wrapper cannot
// be written (every later script would fail the same way), and lets the locator's error pass.
bool RunScriptFile(const QString& fileName, QString& message, const ScriptRunContext& ctx);
