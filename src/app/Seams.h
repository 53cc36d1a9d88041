#pragma once

#include <QString>
#include <functional>

// Every modal entry point of the program goes through here, so that tests can replace a message
// box, a dialog, the shell or the child process with a scripted answer. The widget library
// installs the real implementations at start (InstallDefaultSeams); the core never shows anything
// itself.
struct Seams
{
    // A modal box with one OK button.
    std::function<void(const QString& text)> showMessage;
    // A Yes/No confirmation; true for Yes.
    std::function<bool(const QString& text)> askYesNo;
    // The report of an error that escaped an event handler.
    std::function<void(const QString& text)> reportError;
    // 0 after a successful login, -1 otherwise.
    std::function<int()> runLoginDialog;
    // 0 after OK or Ignore, -1 when the dialog was closed any other way.
    std::function<int(const QString& text)> showErrorDialog;
    // 0 with the chosen ';'-joined folders, -1 when the picker was closed without a button.
    std::function<int(QString& list)> pickFolders;
    // The desktop's default application for a file.
    std::function<void(const QString& file)> shellOpen;
    // Runs a console program to its end; 0 on success, -1 with the error text.
    std::function<int(const QString& exePath, const QString& arguments, QString& message)> runConsoleProcess;
};

Seams& seams();

// Shortcuts used throughout the program.
void ShowMessage(const QString& text);
void ReportUnhandledError(const QString& text);
