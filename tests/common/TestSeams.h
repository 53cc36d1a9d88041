#pragma once

#include "exec/ConsoleRunner.h"
#include "exec/OracleLocator.h"
#include "foundation/Seams.h"
#include "login/ConnectionTester.h"
#include "login/LoginState.h"

#include <QString>
#include <QStringList>

// Replaces every modal entry point for the life of one test and records what was shown. The
// answers default to the harmless choice (OK / No / cancelled dialogs); the client, the locator
// and the logon check are the real ones unless a test replaces them.
class TestSeams
{
public:
    TestSeams()
    {
        m_saved = seams();
        Seams& s = seams();
        s.showMessage = [this](const QString& t) { messages << t; };
        s.askYesNo = [this](const QString& t) {
            questions << t;
            return yesNoAnswer;
        };
        s.reportError = [this](const QString& t) { errors << t; };
        s.runLoginDialog = [] { return -1; };
        s.showErrorDialog = [this](const QString& t) {
            errorDialogs << t;
            return -1;
        };
        s.pickFolders = [](QString&) { return -1; };
        s.shellOpen = [this](const QString& f) {
            opened << f;
            return shellOpenAnswer;
        };
        s.runConsoleProcess = [](ConsoleRun& run) { return RunConsoleProcess(run); };
        s.testConnection = &ConnectionTester::TestInstalledClient;
        s.findOracleHome = [] { return FindOracleHome(); };
        s.busyCursor = [this](bool busy) { cursor << busy; };
        s.busyNotice = [this](bool busy) { notice << busy; };
    }
    ~TestSeams() { seams() = m_saved; }
    TestSeams(const TestSeams&) = delete;
    TestSeams& operator=(const TestSeams&) = delete;

    QStringList messages;
    QStringList questions;
    QStringList errors;
    QStringList errorDialogs;
    QStringList opened;
    QList<bool> cursor;
    QList<bool> notice;
    bool yesNoAnswer = false;
    // Whether a desktop program takes the files handed to shellOpen.
    bool shellOpenAnswer = true;

private:
    Seams m_saved;
};
