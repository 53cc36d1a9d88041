#include "app/DesktopOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

bool OpenWithDesktop(const QString& file, int verdictMs)
{
    // The desktop services only say whether the opener could be started, not whether it found a
    // program; xdg-open says so by its exit status, so it is asked directly when it is there.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));

    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(xdgOpen);
    // Absolute, so that no name can be taken for an option.
    opener->setArguments({QFileInfo(file).absoluteFilePath()});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());
    opener->start();
    if (!opener->waitForStarted()) {
        delete opener;
        return false;
    }
    if (opener->state() == QProcess::Running) {
        QEventLoop wait;
        QObject::connect(opener, &QProcess::finished, &wait, &QEventLoop::quit);
        QTimer::singleShot(verdictMs, &wait, &QEventLoop::quit);
        // The operator's clicks wait for the verdict.
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (opener->state() != QProcess::NotRunning) {
        // It runs the program and ends with it; nothing more to learn from it.
        QObject::connect(opener, &QProcess::finished, opener, &QObject::deleteLater);
        return true;
    }
    const bool opened = opener->exitStatus() == QProcess::NormalExit && opener->exitCode() == 0;
    delete opener;
    return opened;
}
