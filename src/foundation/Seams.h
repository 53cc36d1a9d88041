#pragma once

#include "foundation/ConsoleRun.h"

#include <QString>
#include <functional>
#include <type_traits>
#include <utility>

[[noreturn]] void NotInstalled(const char* hookName);

// One replaceable entry point. Calling a hook that nobody installed is a programming error: it
// ends the program with the hook's name instead of quietly doing nothing.
template <typename Signature> class Hook;

template <typename R, typename... Args> class Hook<R(Args...)>
{
public:
    explicit Hook(const char* name) : m_name(name) {}

    template <typename Fn, typename = std::enable_if_t<!std::is_same_v<std::decay_t<Fn>, Hook>>>
    Hook& operator=(Fn&& fn)
    {
        m_fn = std::forward<Fn>(fn);
        return *this;
    }
    Hook& operator=(std::nullptr_t)
    {
        m_fn = nullptr;
        return *this;
    }
    explicit operator bool() const { return bool(m_fn); }

    R operator()(Args... args) const
    {
        if (!m_fn)
            NotInstalled(m_name);
        return m_fn(std::forward<Args>(args)...);
    }

private:
    const char* m_name;
    std::function<R(Args...)> m_fn;
};

// Everything that prompts the operator or starts a process goes through here, so that a test
// (or the headless runner) puts a scripted answer in place of a dialog, the shell or the client.
// The program installs the real implementations at start; the core never shows anything itself.
struct Seams
{
    // A modal box with one OK button.
    Hook<void(const QString& text)> showMessage{"showMessage"};
    // A Yes/No confirmation; true for Yes.
    Hook<bool(const QString& text)> askYesNo{"askYesNo"};
    // The report of an error that escaped an event handler.
    Hook<void(const QString& text)> reportError{"reportError"};
    // 0 after a successful login, -1 otherwise.
    Hook<int()> runLoginDialog{"runLoginDialog"};
    // 0 after OK or Ignore, -1 when the dialog was closed any other way.
    Hook<int(const QString& text)> showErrorDialog{"showErrorDialog"};
    // 0 with the chosen ';'-joined folders, -1 when the picker was closed without a button.
    Hook<int(QString& list)> pickFolders{"pickFolders"};
    // The desktop's default application for a file; false when no program took it (none is
    // installed for the file's type, or no desktop opener at all), so the caller can say so.
    Hook<bool(const QString& file)> shellOpen{"shellOpen"};
    // Runs a console program to its end; 0 on success, -1 with run.message set.
    Hook<int(ConsoleRun& run)> runConsoleProcess{"runConsoleProcess"};
    // The logon check: true when the account can log on, else message says why.
    Hook<bool(const QString& server, const QString& user, const QString& password, QString& message)>
        testConnection{"testConnection"};
    // The client's home folder; empty when none is installed.
    Hook<QString()> findOracleHome{"findOracleHome"};
    // The application-wide hourglass while a client runs.
    Hook<void(bool busy)> busyCursor{"busyCursor"};
    // The main window's busy notice while a script runs.
    Hook<void(bool busy)> busyNotice{"busyNotice"};
};

Seams& seams();

// Shortcuts used throughout the program.
void ShowMessage(const QString& text);
void ReportUnhandledError(const QString& text);
