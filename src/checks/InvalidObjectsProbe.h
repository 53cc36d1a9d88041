#pragma once

#include "checks/InvalidObjectsSnapshot.h"
#include "exec/ScriptAccount.h"
#include "foundation/ClientProcess.h"
#include "foundation/ConsoleRun.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

// Asks the client for an account's invalid objects and their errors, the way the logon check
// logs on: "sqlplus -L -S /nolog", the connect line and the queries on its standard input. The
// client starts through the startClient seam, like a script's: in a session of its own, with the
// tool's environment (NLS_LANG among it), its whole process group ended when the check is
// cancelled, times out or goes. Asynchronous: Finished comes from the event loop.
class InvalidObjectsProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 120000;

    explicit InvalidObjectsProbe(QObject* parent = nullptr);
    // Ends a client that still runs, with its group; Finished is not emitted then.
    ~InvalidObjectsProbe() override;

    // Starts the check with program (the client's path; empty when none was found). Finished
    // follows exactly once, always later from the event loop, never from inside Start. false, and
    // nothing started, while a check runs.
    bool Start(const QString& program, const ScriptAccount& account, int timeoutMs = kDefaultTimeoutMs);
    bool IsRunning() const { return m_running; }
    // Ends a running check at once; Finished follows with a failure.
    void Cancel();

    // The program's arguments, as the startClient seam gets them.
    static QString Arguments() { return QStringLiteral("-L -S /nolog"); }
    // What the client gets on its standard input.
    static QString Script(const ScriptAccount& account);
    // The client's output read: the objects when it reached the end of the script connected and
    // without an error, else a failure with the client's error lines.
    static InvalidObjectsSnapshot Parse(const QString& output);

signals:
    void Finished(const InvalidObjectsSnapshot& snapshot);

private:
    void ClientFinished(const ConsoleResult& result);
    void CompleteLater(const InvalidObjectsSnapshot& snapshot);
    void Complete(const InvalidObjectsSnapshot& snapshot);

    std::unique_ptr<IClientProcess> m_client;
    QTimer m_timer;
    QByteArray m_output;
    QString m_program;
    int m_timeoutMs = 0;
    // Counts checks, so that the end of an earlier one is never taken for the current one's.
    quint64 m_generation = 0;
    bool m_running = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
};
