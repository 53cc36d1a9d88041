#pragma once

#include "exec/BatchHost.h"

#include <QString>
#include <atomic>
#include <functional>

// Drives one account's batch with nobody at the keyboard: the account is fixed, nobody logs in,
// and a failure is answered as --ignore-errors says (Ignore) or else as OK (Stop). An interrupt
// makes the account unset, so the engine runs nothing after the file that runs. The engine tells
// its observers of every file; the host only runs them.
class CliBatchHost : public IBatchHost
{
public:
    struct Settings
    {
        ScriptAccount account;
        // Where the wrappers go (a Temp folder below it), with its trailing '/'.
        QString appFolder;
        bool ignoreErrors = false;
    };

    CliBatchHost(const Settings& settings, const std::atomic<bool>& interrupted,
                 std::function<void(const QString&)> showMessage);

    void ShowMessage(const QString& text) override;
    void PrepareAccount() override {}
    ScriptAccount CurrentAccount() override;
    bool LogIn() override { return false; }
    ErrorChoice ShowError(const QString& text) override;
    bool RunScript(ScriptRun& run) override;
    void StateChanged(BatchState) override {}
    void ProcessEvents() override;

    // Why no file of this account can run any more (an unusable Temp folder); empty otherwise.
    const QString& FatalError() const { return m_fatal; }

private:
    Settings m_settings;
    const std::atomic<bool>& m_interrupted;
    std::function<void(const QString&)> m_showMessage;
    QString m_fatal;
};
