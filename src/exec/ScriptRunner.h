#pragma once

#include "exec/PathStyle.h"
#include "exec/ScriptRun.h"
#include "exec/WrapperFile.h"
#include "foundation/ClientProcess.h"
#include "foundation/ConsoleRun.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

// The wrapper name of a script: its file name without blanks, cut before the first '.' (empty
// when there is none).
QString WrapperNameFor(const QString& scriptPath, const PathStyle& style = PathStyle::Native());

// The client program inside a home: <home>/bin/sqlplus, or <home>/sqlplus for a home that holds
// the client directly (Instant Client); <home>/bin/sqlplus when neither exists.
QString SqlPlusProgramIn(const QString& home);

// Runs one script through the client: writes the wrapper into the Temp folder of the data folder
// (waiting, by a timer, while another run holds the wrapper's name), starts the client
// through the startClient seam under run.account (the password on its standard input, never on
// its command line), and removes the wrapper when the client is done. As a handle it ends the
// client, or the wait for the name.
class ScriptRunner final : public QObject, public IClientProcess
{
    Q_OBJECT
public:
    using Done = std::function<void(const ScriptOutcome& outcome)>;

    // dataFolder, whose Temp/ gets the wrapper, ends with '/'.
    explicit ScriptRunner(QString dataFolder);
    // A client that still runs is ended; done is not called any more.
    ~ScriptRunner() override;

    // Starts run. done hears the outcome once: from the event loop, or before Start returns when
    // no client is started at all. A path the wrapper cannot hold safely, or a wrapper name taken
    // by something that cannot be removed, fails the run with a message. An unusable Temp folder,
    // a wrapper that cannot be written or the locator's error makes the outcome fatal: no later
    // script would get further.
    void Start(const ScriptRun& run, Done done);
    // The outcome is Stopped: the client is ended, or the wait for the name given up.
    void End(std::function<void()> ended = {}) override;

    // A new runner for run, already started.
    static std::unique_ptr<IClientProcess> Run(const QString& dataFolder, const ScriptRun& run, Done done);

private:
    void TakeName();
    void StartClient();
    void OnClientFinished(const ConsoleResult& result);
    void Fail(const QString& message, bool fatal);
    void Report(const ScriptOutcome& outcome);

    QString FDataFolder;
    ScriptRun FRun;
    Done FDone;
    QString FProgram;
    QByteArray FWrapperText;
    std::unique_ptr<WrapperFile> FWrapper;
    QTimer FRetry;
    // Declared after the wrapper: it goes first, so no client reads a wrapper that is gone.
    std::unique_ptr<IClientProcess> FClient;
    std::function<void()> FEnded;
    bool FClientStarted = false;
    bool FEnding = false;
    bool FReported = false;
};
