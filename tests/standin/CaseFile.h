#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One test case: the client's arguments, files, input, and the exact output and exit code expected.
//
//   === args            one argument per line
//   === file NAME       a file written into the working folder (may repeat); "=== file NAME as GBK"
//                       writes it in that encoding (iconv's names)
//   === env             NAME=VALUE lines for the client's environment
//   === setup           standin-admin commands, one per line, "quoted words" kept whole
//                       (default: ORCL with SCOTT/tiger)
//   === prepare         standard input of a client run first as scott/tiger@orcl, output not compared
//   === stdin           standard input (absent: /dev/null)
//   === output          expected output; "<date>" stands for the banner's date
//   === exit            expected exit code
struct CaseFile
{
    QString name;
    QStringList args;
    struct File
    {
        QString name;
        QString text;
        QString encoding; // empty: UTF-8
    };
    QList<File> files;
    QStringList env;
    QStringList setup;
    QString prepare;
    bool hasStdin = false;
    QString stdinText;
    QString output;
    int exitCode = 0;

    static CaseFile load(const QString& path, QString* error);
};
