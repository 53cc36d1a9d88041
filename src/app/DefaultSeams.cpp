#include "app/DefaultSeams.h"

#include "app/Seams.h"
#include "dialogs/UntErrMsg.h"
#include "dialogs/UntFolderMsg.h"
#include "exec/BusyCursor.h"
#include "exec/ConsoleRunner.h"
#include "exec/OracleLocator.h"
#include "exec/ScriptRunner.h"
#include "login/ConnectionTester.h"
#include "login/UntLogin.h"
#include "scripts/UntMain.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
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
    s.showErrorDialog = [](const QString& text) { return ShowErrorDialog(text); };
    s.runLoginDialog = [] { return RunLoginDialog(frmMain); };
    s.pickFolders = [](QString& list) { return PickFolders(list); };
    s.shellOpen = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
    s.runConsoleProcess = [](const QString& exePath, const QString& arguments, QString& message) {
        return RunConsoleProcess(exePath, arguments, message);
    };
    // The login check uses the client that runs the scripts, found the same way.
    ConnectionTester::ClientLocator() = [] {
        const QString home = FindOracleHome();
        return home.isEmpty() ? QString() : SqlPlusProgramIn(home);
    };
    SetBusyCursorHook([](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });
}
