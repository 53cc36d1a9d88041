#pragma once

#include <QString>

// The client's CONNECT command for an account, as the tool's own helper clients send it on their
// standard input (never on a command line, where other users could read the password).
class ConnectLine
{
public:
    // "connect user/password@server", without a line break. A password with a blank, '@' or '/'
    // would split the command, so it goes in double quotes; the login fields refuse '"', so the
    // quoting cannot be broken from inside.
    static QString Of(const QString& user, const QString& password, const QString& server);
};
