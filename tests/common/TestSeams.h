#pragma once

#include "app/Seams.h"
#include "login/LoginState.h"

#include <QString>
#include <QStringList>

// Replaces every modal entry point for the life of one test and records what was shown.
// Unset answers default to the harmless choice (OK / No / cancelled dialogs).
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
        s.shellOpen = [this](const QString& f) { opened << f; };
        s.runConsoleProcess = nullptr;
    }
    ~TestSeams() { seams() = m_saved; }
    TestSeams(const TestSeams&) = delete;
    TestSeams& operator=(const TestSeams&) = delete;

    QStringList messages;
    QStringList questions;
    QStringList errors;
    QStringList errorDialogs;
    QStringList opened;
    bool yesNoAnswer = false;

private:
    Seams m_saved;
};
