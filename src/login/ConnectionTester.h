#pragma once

#include <QString>

// The login dialog's logon check. There is no OLE DB provider here, so the check goes through
// the same client program that runs the scripts: it logs on once and exits.
class ConnectionTester
{
public:
    // The check through the testConnection seam. On failure message is "连接失败：" and the
    // reason; on success it is left as it was.
    static bool Test(const QString& server, const QString& user, const QString& password, QString& message);

    // The check with the client installed on this machine (the findOracleHome seam's home): the
    // real implementation of the testConnection seam.
    static bool TestInstalledClient(const QString& server, const QString& user, const QString& password,
                                    QString& message);

    // Starts program with "-L -S /nolog" and feeds the connect and exit lines through standard
    // input, so the password never shows on a command line. Waits with an event loop so the
    // calling window keeps painting; the client is killed after timeoutMs. A password that
    // PasswordRefusal turns away, or a user or service name holding a control character, fails
    // at once: no client is started.
    static bool TestWithClient(const QString& program, const QString& server, const QString& user,
                               const QString& password, QString& message, int timeoutMs = 60000);
};
