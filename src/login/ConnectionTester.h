#pragma once

#include "foundation/ClientProcess.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// The login dialog's logon check. There is no OLE DB provider here, so the check goes through the
// same client program that runs the scripts: it logs on once and exits. The check never waits:
// it answers through done from the event loop, and as a handle it ends its client (a client that
// does not answer is ended by a timer).
class ConnectionTester final : public QObject, public IClientProcess
{
    Q_OBJECT
public:
    // ok, or why not: "连接失败：" and the reason.
    using Done = std::function<void(bool ok, const QString& message)>;

    // The check through the testConnection seam.
    static std::unique_ptr<IClientProcess> Test(const QString& server, const QString& user,
                                                const QString& password, Done done);

    // The check with the client installed on this machine (the findOracleHome seam's home): the
    // real implementation of the testConnection seam.
    static std::unique_ptr<IClientProcess> TestInstalledClient(const QString& server, const QString& user,
                                                               const QString& password, Done done);

    // Starts program with "-L -S /nolog" and feeds the connect and exit lines through standard
    // input, so the password never shows on a command line. The client is ended after timeoutMs.
    // A password that PasswordRefusal turns away, or a user or service name holding a control
    // character, fails at once: no client is started.
    static std::unique_ptr<IClientProcess> TestWithClient(const QString& program, const QString& server,
                                                          const QString& user, const QString& password,
                                                          Done done, int timeoutMs = 60000);

    // A client still running is killed; done is not called any more.
    ~ConnectionTester() override;

    // The check ends unanswered: done(false, ...) follows, then ended.
    void End(std::function<void()> ended = {}) override;

private:
    ConnectionTester(Done done, int timeoutMs);

    void Launch(const QString& program, const QByteArray& input);
    void OnFinished();
    void AnswerLater(bool ok, const QString& message);
    void Answer(bool ok, const QString& message);
    void KillGroup();

    QProcess FProcess;
    QTimer FTimer;
    QByteArray FOutput;
    QString FProgram;
    Done FDone;
    std::function<void()> FEnded;
    int FTimeoutMs;
    bool FTimedOut = false;
    bool FEnding = false;
    bool FAnswered = false;
};
