/*
 * Orders paths by case-sensitive code-unit comparison, and the stable sort keeps equal paths in
 * their given order.
 */
#include "scripts/FileNameOrder.h"

#include <algorithm>

bool FileNameLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive) < 0;
}

void SortByFileName(QStringList& paths)
{
    std::stable_sort(paths.begin(), paths.end(), FileNameLess);
}
