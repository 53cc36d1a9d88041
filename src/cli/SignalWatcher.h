#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the thread that made the watcher: the
// handler only writes a byte into a pipe, everything else happens in the event loop. The handlers
// are set up without SA_RESTART, so a blocking read (the password prompt) returns at once.
class SignalWatcher : public QObject
{
    Q_OBJECT
public:
    explicit SignalWatcher(QObject* parent = nullptr);
    ~SignalWatcher() override;

    // Whether a signal has arrived; safe from any thread.
    static bool Arrived();
    // Puts the watcher's handler back for signal after another handler replaced it.
    static void KeepWatching(int signal);

signals:
    void Interrupted(int signal);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};
