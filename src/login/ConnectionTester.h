#pragma once

#include <QString>
#include <functional>

// The login dialog's logon check. There is no OLE DB provider here, so the check goes through
// the same client program that runs the scripts: it logs on once and exits.
class ConnectionTester
{
public:
    using Check = std::function<bool(const QString& server, const QString& user, const QString& password,
                                     QString& message)>;

    // The client program's full path, empty when none is installed. Set once at start.
    static std::function<QString()>& ClientLocator();

    // Replaces the whole check while set (tests).
    static Check& Override();

    // The override when set, else the client that ClientLocator finds. On failure message is
    // "连接失败：" and the reason; on success it is left as it was.
    static bool Test(const QString& server, const QString& user, const QString& password, QString& message);

    // Starts program with "-L -S /nolog" and feeds the connect and exit lines through standard
    // input, so the password never shows on a command line. Waits with an event loop so the
    // calling window keeps painting; the client is killed after timeoutMs.
    static bool TestWithClient(const QString& program, const QString& server, const QString& user,
                               const QString& password, QString& message, int timeoutMs = 60000);
};
