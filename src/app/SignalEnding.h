#pragma once

#include "platform/SignalWatcher.h"

#include <QObject>

// The window program's ending on SIGTERM, SIGHUP and SIGINT: the first ends the batch and its
// running client gently (interrupt, terminate, kill, on timers, the window still turning) and
// quits once the window has closed behind it; a second TERM or INT ends the program at once,
// taking the clients' groups and wrappers with it.
class SignalEnding : public QObject
{
    Q_OBJECT
public:
    explicit SignalEnding(QObject* parent = nullptr);

    // The signal that began the ending; 0 while none came.
    int Signal() const { return FSignal; }
    // What the program returns: 128 plus the signal after one, as a shell reports it; else rc.
    int Status(int rc) const { return FSignal != 0 ? 128 + FSignal : rc; }

private:
    void OnSignal(int signal);

    SignalWatcher FWatcher;
    int FSignal = 0;
};
