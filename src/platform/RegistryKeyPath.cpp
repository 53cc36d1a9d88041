/*
 * Strips leading and trailing backslashes, then upper-cases, so "\software\oracle\" becomes
 * "SOFTWARE\ORACLE", and all backslashes give empty text.
 */
#include "platform/RegistryKeyPath.h"

QString NormalizedRegistryKey(const QString& key)
{
    qsizetype first = 0;
    qsizetype last = key.size();
    while (first < last && key.at(first) == QLatin1Char('\\'))
        ++first;
    while (last > first && key.at(last - 1) == QLatin1Char('\\'))
        --last;
    return key.mid(first, last - first).toUpper();
}
