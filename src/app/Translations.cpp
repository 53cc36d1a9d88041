/*
 * Loads Qt's own Simplified Chinese catalogue from Qt's translations folder and installs it on the
 * application.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool InstallQtTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), folder)) {
        // The translator is parented to app, so without this a failed one would live on unused
        // until the application ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}
