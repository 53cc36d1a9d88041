#include "app/DefaultSeams.h"

#include "dialogs/UntErrMsg.h"
#include "dialogs/UntFolderMsg.h"
#include "exec/ConsoleRunner.h"
#include "exec/OracleLocator.h"
#include "foundation/Seams.h"
#include "login/ConnectionTester.h"
#include "login/UntLogin.h"
#include "scripts/UntMain.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QUrl>

namespace {
QWidget* Owner()
{
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : frmMain;
}
} // namespace

void InstallDefaultSeams()
{
    Seams& s = seams();
    s.showMessage = [](const QString& text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Tolmarsh"), text, QMessageBox::Ok, Owner());
        box.exec();
    };
    s.askYesNo = [](const QString& text) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Tolmarsh"), text,
                        QMessageBox::Yes | QMessageBox::No, Owner());
        return box.exec() == QMessageBox::Yes;
    };
    s.reportError = [](const QString& text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Tolmarsh"), text, QMessageBox::Ok, Owner());
        box.exec();
    };
    s.showErrorDialog = [](const QString& text) { return ShowErrorDialog(text, frmMain); };
    s.runLoginDialog = [] { return RunLoginDialog(frmMain); };
    s.pickFolders = [](QString& list) { return PickFolders(list, frmMain); };
    s.shellOpen = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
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
