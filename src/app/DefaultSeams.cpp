/*
 * Fills the shared Seams object with the program's real implementations: queued message boxes for
 * messages, questions and error reports, the window's dialogs, the desktop opener, the console
 * process and the Oracle home search. Each seam that takes a callback passes it on unchanged, so
 * the answer arrives when the box, dialog or opener finishes, not when the seam returns.
 */
#include "app/DefaultSeams.h"

#include "app/DesktopOpen.h"
#include "app/MessageBoxes.h"
#include "dialogs/UntBatchQuestion.h"
#include "dialogs/UntErrMsg.h"
#include "dialogs/UntFolderMsg.h"
#include "exec/ConsoleProcess.h"
#include "exec/OracleLocator.h"
#include "foundation/Seams.h"
#include "login/ConnectionTester.h"
#include "login/UntLogin.h"
#include "scripts/UntMain.h"

#include <utility>

void InstallDefaultSeams()
{
    Seams& s = seams();
    s.showMessage = [](const QString& text) {
        MessageBoxes::Instance().Show(QMessageBox::Information, text);
    };
    s.askYesNo = [](const QString& text, std::function<void(bool yes)> answer) {
        MessageBoxes::Instance().Ask(text, std::move(answer));
    };
    s.reportError = [](const QString& text) { MessageBoxes::Instance().Show(QMessageBox::Critical, text); };
    s.showErrorDialog = [](const QString& text, std::function<void(ErrorChoice)> done) {
        // The lambdas capture nothing and read frmMain each time they are called, so the dialogs
        // get whatever main window exists at that moment, not the one there was at installation.
        ShowErrorDialog(text, frmMain, std::move(done));
    };
    s.runLoginDialog = [](std::function<void(bool)> done) { RunLoginDialog(frmMain, std::move(done)); };
    s.askBeforeBatch = [](const BatchQuestion& question, std::function<void(BatchQuestionChoice)> answer) {
        AskBeforeBatch(question, frmMain, std::move(answer));
    };
    s.pickFolders = [](std::function<void(const FolderPick&)> done) {
        PickFolders(frmMain, std::move(done));
    };
    s.shellOpen = [](const QString& file, std::function<void(bool)> opened) {
        OpenWithDesktop(file, std::move(opened));
    };
    // The caller receives what ConsoleProcess::Start returns and so holds the running child
    // itself.
    s.startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
    // The login check uses the client that runs the scripts, found the same way.
    s.testConnection = &ConnectionTester::TestInstalledClient;
    s.findOracleHome = [] { return FindOracleHome(); };
}
