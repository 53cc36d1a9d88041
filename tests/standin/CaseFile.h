#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// One test case: the client's arguments, files, input, and the exact output and exit code expected.
//
//   === args            one argument per line
//   === file NAME       a file written into the working folder (may repeat)
//   === setup           standin-admin commands, one per line, "quoted words" kept whole
//                       (default: ORCL with SCOTT/tiger)
//   === stdin           standard input (absent: /dev/null)
//   === output          expected output; "<date>" stands for the banner's date
//   === exit            expected exit code
struct CaseFile
{
    QString name;
    QStringList args;
    QList<QPair<QString, QString>> files;
    QStringList setup;
    bool hasStdin = false;
    QString stdinText;
    QString output;
    int exitCode = 0;

    static CaseFile load(const QString& path, QString* error);
};
