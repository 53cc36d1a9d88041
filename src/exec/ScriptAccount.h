#pragma once

#include <QString>

// The account a script runs under.
struct ScriptAccount
{
    QString user;
    QString password;
    QString server;

    // Both a user and a service name: a file can run.
    bool IsSet() const { return !user.isEmpty() && !server.isEmpty(); }
};
