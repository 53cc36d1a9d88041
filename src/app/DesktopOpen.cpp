#include "app/DesktopOpen.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <memory>

void OpenWithDesktop(const QString& file, std::function<void(bool opened)> opened, int verdictMs)
{
    // The desktop services only say whether the opener could be started, not whether it found a
    // program; xdg-open says so by its exit status, so it is asked directly when it is there.
    const QString xdgOpen = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (xdgOpen.isEmpty()) {
        opened(QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath())));
        return;
    }

    // The opener outlives the call: it goes once it has ended, whoever asked.
    auto* opener = new QProcess(QCoreApplication::instance());
    opener->setProgram(xdgOpen);
    // Absolute, so that no name can be taken for an option.
    opener->setArguments({QFileInfo(file).absoluteFilePath()});
    opener->setStandardInputFile(QProcess::nullDevice());
    opener->setStandardOutputFile(QProcess::nullDevice());
    opener->setStandardErrorFile(QProcess::nullDevice());

    // The first of: the opener ended (its status says), it could not start, the verdict's time
    // is up with the opener still running the program (opened).
    auto answer = std::make_shared<std::function<void(bool)>>(std::move(opened));
    const auto tell = [answer](bool result) {
        if (!*answer)
            return;
        const auto callback = std::move(*answer);
        *answer = nullptr;
        callback(result);
    };
    QObject::connect(opener, &QProcess::finished, opener,
                     [opener, tell](int code, QProcess::ExitStatus status) {
                         tell(status == QProcess::NormalExit && code == 0);
                         opener->deleteLater();
                     });
    QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, tell](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        tell(false);
        opener->deleteLater();
    });
    auto* verdict = new QTimer(opener);
    verdict->setSingleShot(true);
    QObject::connect(verdict, &QTimer::timeout, opener, [tell] { tell(true); });
    QObject::connect(opener, &QProcess::started, verdict,
                     [verdict, verdictMs] { verdict->start(verdictMs); });
    opener->start();
}
