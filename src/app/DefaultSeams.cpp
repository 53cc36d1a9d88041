#include "app/DefaultSeams.h"

#include "app/DesktopOpen.h"
#include "dialogs/UntErrMsg.h"
#include "dialogs/UntFolderMsg.h"
#include "exec/ConsoleRunner.h"
#include "exec/OracleLocator.h"
#include "foundation/Seams.h"
#include "login/ConnectionTester.h"
#include "login/UntLogin.h"
#include "scripts/UntMain.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>

namespace {
QWidget* Owner()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : frmMain;
}

// The operator can select and copy a message's text: a path or an error code to look up.
int ShowBox(QMessageBox::Icon icon, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, QStringLiteral("Tolmarsh"), text, buttons, Owner());
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    return box.exec();
}
} // namespace

void InstallDefaultSeams()
{
    Seams& s = seams();
    s.showMessage = [](const QString& text) { ShowBox(QMessageBox::Information, text, QMessageBox::Ok); };
    s.askYesNo = [](const QString& text) {
        return ShowBox(QMessageBox::Question, text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    s.reportError = [](const QString& text) { ShowBox(QMessageBox::Critical, text, QMessageBox::Ok); };
    s.showErrorDialog = [](const QString& text) { return ShowErrorDialog(text, frmMain); };
    s.runLoginDialog = [] { return RunLoginDialog(frmMain); };
    s.pickFolders = [](QString& list) { return PickFolders(list, frmMain); };
    s.shellOpen = [](const QString& file) { return OpenWithDesktop(file); };
    s.runConsoleProcess = [](ConsoleRun& run) { return RunConsoleProcess(run); };
    // The login check uses the client that runs the scripts, found the same way.
    s.testConnection = &ConnectionTester::TestInstalledClient;
    s.findOracleHome = [] { return FindOracleHome(); };
    s.busyCursor = [](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    };
    s.busyNotice = [](bool busy) {
        if (!frmMain)
            return;
        frmMain->pnlExecute->setVisible(busy);
        if (busy)
            frmMain->pnlExecute->raise();
    };
}
