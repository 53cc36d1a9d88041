#pragma once

#include "checks/ClientCharset.h"
#include "checks/ScriptEncoding.h"

#include <QList>
#include <QString>
#include <QStringList>

// The check before a batch that every file reaches the database as it was written: each file's
// encoding against the client's character set. Files are only read, never converted. Plain data
// and a function without shared state, so it runs on a worker thread.
struct EncodingCheck
{
    struct File
    {
        QString path;
        ScriptEncoding::Kind encoding = ScriptEncoding::Unknown;
        // Set when the file could not be read: it is then no mismatch (its run will fail on it).
        QString error;
    };

    ClientCharset client;
    QList<File> files;      // every file, in the order given
    QList<File> mismatches; // the files the client would read wrongly, in the same order

    static EncodingCheck Run(const QStringList& paths, const ClientCharset& client);

    // A file's encoding for the log: "GBK（与客户端字符集不符）", "纯ASCII", "未检查（无法读取…）".
    QString Describe(const File& file) const;
    // For the run log: the client's character set, then each file's encoding, for instance
    // "客户端字符集: AL32UTF8（UTF-8）" and "脚本编码: GBK（与客户端字符集不符）: /data/a.sql".
    QStringList LogLines() const;
    // One line per mismatch, for a list the operator reads, for instance
    // "/data/a.sql：GBK，客户端字符集为 AL32UTF8".
    QStringList MismatchLines() const;
};
