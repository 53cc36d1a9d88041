/*
 * Ends the program on the first signal the watcher reports: at once when no main window is
 * visible, otherwise once the window stops its client and emits closed.
 */
#include "app/SignalEnding.h"

#include "scripts/UntMain.h"

#include <QCoreApplication>

SignalEnding::SignalEnding(QObject* parent) : QObject(parent)
{
    connect(&FWatcher, &SignalWatcher::Interrupted, this, [this](int signal) { OnSignal(signal); });
}

void SignalEnding::OnSignal(int signal)
{
    // A second hang-up of a closing terminal; the ending is under way.
    if (FSignal != 0)
        return;
    // The signal the watcher recorded wins over the slot's argument when it has one.
    FSignal = SignalWatcher::Received() != 0 ? SignalWatcher::Received() : signal;
    SignalWatcher::EndAtOnceOnNext();
    if (!frmMain || !frmMain->isVisible()) {
        QCoreApplication::quit();
        return;
    }
    connect(frmMain, &TfrmMain::closed, qApp, &QCoreApplication::quit);
    frmMain->CloseEndingClient(StopReason::Interrupt);
}
