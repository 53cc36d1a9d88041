#pragma once

#include "exec/ConsoleProcess.h"
#include "exec/OracleLocator.h"
#include "foundation/Seams.h"
#include "login/ConnectionTester.h"
#include "login/LoginState.h"

#include <QString>
#include <QStringList>

// Replaces every prompt for the life of one test and records what was shown. The prompts answer
// at once with the harmless choice (OK / No / dialogs closed without a button); the client, the
// locator and the logon check are the real ones unless a test replaces them.
class TestSeams
{
public:
    TestSeams()
    {
        m_saved = seams();
        Seams& s = seams();
        s.showMessage = [this](const QString& t) { messages << t; };
        s.askYesNo = [this](const QString& t, std::function<void(bool)> answer) {
            questions << t;
            answer(yesNoAnswer);
        };
        s.reportError = [this](const QString& t) { errors << t; };
        s.runLoginDialog = [](std::function<void(bool)> done) { done(false); };
        s.showErrorDialog = [this](const QString& t, std::function<void(ErrorChoice)> done) {
            errorDialogs << t;
            done(ErrorChoice::Closed);
        };
        s.askBeforeBatch = [this](const BatchQuestion& q, std::function<void(BatchQuestionChoice)> answer) {
            batchQuestions << q;
            answer(batchQuestionAnswer);
        };
        s.pickFolders = [](std::function<void(const FolderPick&)> done) { done(FolderPick{}); };
        s.shellOpen = [this](const QString& f, std::function<void(bool)> answer) {
            opened << f;
            answer(shellOpenAnswer);
        };
        s.startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
        s.testConnection = &ConnectionTester::TestInstalledClient;
        s.findOracleHome = [] { return FindOracleHome(); };
    }
    ~TestSeams() { seams() = m_saved; }
    TestSeams(const TestSeams&) = delete;
    TestSeams& operator=(const TestSeams&) = delete;

    QStringList messages;
    QStringList questions;
    QStringList errors;
    QStringList errorDialogs;
    QStringList opened;
    // Every question before a batch, and the answer each gets: Cancel runs nothing.
    QList<BatchQuestion> batchQuestions;
    BatchQuestionChoice batchQuestionAnswer = BatchQuestionChoice::Cancel;
    bool yesNoAnswer = false;
    // Whether a desktop program takes the files handed to shellOpen.
    bool shellOpenAnswer = true;

private:
    Seams m_saved;
};
