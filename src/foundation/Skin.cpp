/*
 * Applies Fusion and the skin's style sheet at most once per process; a missing or unreadable
 * sheet leaves Fusion alone.
 */
#include "foundation/Skin.h"

#include <QApplication>
#include <QFile>
#include <QStyleFactory>

void ActivateSkin(const QString& appFolder)
{
    static bool active = false;
    // The flag is set only once qApp exists, so a call made too early does not block a later one.
    if (active || !qApp)
        return;
    active = true;
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    // appFolder must already end with a separator, as AppFolderFromExecutable gives it.
    QFile sheet(appFolder + QStringLiteral("skins/OrvikDefault.qss"));
    if (sheet.open(QIODevice::ReadOnly | QIODevice::Text))
        qApp->setStyleSheet(QString::fromUtf8(sheet.readAll()));
}
