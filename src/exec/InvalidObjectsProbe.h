#pragma once

#include "exec/InvalidObjectsSnapshot.h"
#include "exec/ScriptAccount.h"

#include <QByteArray>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>
#include <optional>

class QProcess;

// Asks the client for an account's invalid objects and their errors, the way the logon check
// logs on: "sqlplus -L -S /nolog" in a session of its own, the connect line and the queries on
// its standard input. Asynchronous: the client is watched through signals and a timer, so the
// thread's event loop keeps running and nothing waits inside it.
class InvalidObjectsProbe : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 120000;

    explicit InvalidObjectsProbe(QObject* parent = nullptr);
    // Kills a client that still runs; Finished is not emitted then.
    ~InvalidObjectsProbe() override;

    // The environment the client gets (NLS_LANG among others); without one, this process's own.
    void SetEnvironment(const QProcessEnvironment& environment) { m_environment = environment; }

    // Starts the check with program (the client's path; empty when none was found). Finished
    // follows exactly once, always later from the event loop, never from inside Start. false, and
    // nothing started, while a check runs.
    bool Start(const QString& program, const ScriptAccount& account, int timeoutMs = kDefaultTimeoutMs);
    bool IsRunning() const { return m_running; }
    // Ends a running check at once; Finished follows with a failure.
    void Cancel();

    // What the client gets on its standard input.
    static QString Script(const ScriptAccount& account);
    // The client's output read: the objects when it reached the end of the script connected and
    // without an error, else a failure with the client's error lines.
    static InvalidObjectsSnapshot Parse(const QString& output);

signals:
    void Finished(const InvalidObjectsSnapshot& snapshot);

private:
    void ClientFinished();
    void Complete(InvalidObjectsSnapshot snapshot);

    std::optional<QProcessEnvironment> m_environment;
    QProcess* m_process = nullptr;
    QTimer m_timer;
    QByteArray m_output;
    QString m_program;
    int m_timeoutMs = 0;
    bool m_running = false;
    bool m_timedOut = false;
    bool m_cancelled = false;
};
