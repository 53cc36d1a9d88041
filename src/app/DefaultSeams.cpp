#include "app/DefaultSeams.h"

#include "app/Seams.h"
#include "dialogs/UntErrMsg.h"
#include "scripts/UntMain.h"

#include <QApplication>
#include <QDesktopServices>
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
    s.shellOpen = [](const QString& file) { QDesktopServices::openUrl(QUrl::fromLocalFile(file)); };
}
