#pragma once

#include <QObject>
#include <QtGlobal>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the thread that made the watcher: the
// handler only writes a byte into a pipe, everything else happens in the event loop, so a tool
// can end its clients gently and finish its files first. The handlers are set up without
// SA_RESTART, so a blocking read (a password prompt) returns at once. One watcher at a time;
// destroying it puts the default actions back.
//
// On Windows the console's control events take their place (SetConsoleCtrlHandler): Ctrl+C
// arrives as SIGINT, Ctrl+Break as SIGTERM, and a closing console, a logoff or a shutdown as
// SIGHUP (1), which the system gives the tool until the watcher is destroyed to end its work.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    // The first signal that arrived, 0 while none has; safe from any thread.
    static int Received();
    // Once the ending has begun: a further TERM or INT ends the tool at once through ChildSession's
    // fatal-signal handling (the clients' groups killed, the wrappers removed). HUP stays watched:
    // a closing terminal sends one to the job and its shell another, and the second must not cut
    // the ending short.
    static void EndAtOnceOnNext();

signals:
    void Interrupted(int signal);

#ifndef Q_OS_WIN
private:
    void OnReadable();

    QSocketNotifier* FNotifier = nullptr;
#endif
};
