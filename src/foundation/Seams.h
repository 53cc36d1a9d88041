#pragma once

#include "foundation/ClientProcess.h"
#include "foundation/ConsoleRun.h"
#include "foundation/DialogAnswers.h"

#include <QString>
#include <functional>
#include <memory>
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
//
// A prompt never waits in a loop of its own: it answers through its callback, once, from the
// event loop (a scripted answer may come before the call returns; callers take either).
struct Seams
{
    // A box with one OK button; shown after any box still open.
    Hook<void(const QString& text)> showMessage{"showMessage"};
    // A Yes/No confirmation; answer(true) for Yes.
    Hook<void(const QString& text, std::function<void(bool yes)> answer)> askYesNo{"askYesNo"};
    // The report of an error that escaped an event handler.
    Hook<void(const QString& text)> reportError{"reportError"};
    // The login dialog; done(true) after a successful login, which has set the account.
    Hook<void(std::function<void(bool loggedIn)> done)> runLoginDialog{"runLoginDialog"};
    // The error dialog after a failed script.
    Hook<void(const QString& text, std::function<void(ErrorChoice choice)> done)> showErrorDialog{
        "showErrorDialog"};
    // The question before a batch (BatchQuestion), modal to the main window; answer(choice) once,
    // Cancel when it was closed without a button.
    Hook<void(const BatchQuestion& question, std::function<void(BatchQuestionChoice choice)> answer)>
        askBeforeBatch{"askBeforeBatch"};
    // The folder picker.
    Hook<void(std::function<void(const FolderPick& pick)> done)> pickFolders{"pickFolders"};
    // The desktop's default application for a file; opened(false) when no program took it (none
    // is installed for the file's type, or no desktop opener at all), so the caller can say so.
    Hook<void(const QString& file, std::function<void(bool opened)> opened)> shellOpen{"shellOpen"};
    // Starts a console program (a script's client); run.finished hears of its end. Returns the
    // handle that ends it; null when nothing needs ending any more.
    Hook<std::unique_ptr<IClientProcess>(ConsoleRun run)> startClient{"startClient"};
    // The logon check: done(true) when the account can log on, else done(false, why). Returns
    // the handle of the check's client, which ends it; null when nothing needs ending.
    Hook<std::unique_ptr<IClientProcess>(const QString& server, const QString& user, const QString& password,
                                         std::function<void(bool ok, const QString& message)> done)>
        testConnection{"testConnection"};
    // The client's home folder; empty when none is installed.
    Hook<QString()> findOracleHome{"findOracleHome"};
};

Seams& seams();

// Shortcuts used throughout the program.
void ShowMessage(const QString& text);
void ReportUnhandledError(const QString& text);
