#pragma once

#include <QString>
#include <QStringList>

// The order of the 文件名称 column: full paths compared code unit by code unit, capitals first.
// The grid's header click and tolmarsh-run's --sort name both sort by it.
bool FileNameLess(const QString& a, const QString& b);

// Sorts paths ascending by FileNameLess; equal paths keep their order.
void SortByFileName(QStringList& paths);
