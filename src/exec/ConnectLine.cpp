/*
 * Joins user, password and server into the connect line, wrapping the password in double quotes
 * only when it holds a blank, tab, '@' or '/'.
 */
#include "exec/ConnectLine.h"

#include <algorithm>

QString ConnectLine::Of(const QString& user, const QString& password, const QString& server)
{
    static const QString kSplitting = QStringLiteral(" \t@/");
    const bool quote =
        std::any_of(password.begin(), password.end(), [](QChar c) { return kSplitting.contains(c); });
    const QString argument = quote ? QLatin1Char('"') + password + QLatin1Char('"') : password;
    return QStringLiteral("connect ") + user + QLatin1Char('/') + argument + QLatin1Char('@') + server;
}
