#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What the run ledger knows a script's content by: the SHA-256 of its bytes, the SHA-256 of its
// normalised text (TextNormaliser) and its size. Plain functions of the content, without state, so
// they run on any thread (a QThreadPool's included); a file is read in pieces, so a large script
// costs no more memory than a small one.
struct ScriptDigest
{
    QByteArray bytes; // SHA-256 of the bytes as they are, 32 bytes
    QByteArray text;  // SHA-256 of the normalised text, 32 bytes
    qint64 size = -1; // in bytes; -1: no digest (the file could not be read)

    bool IsValid() const { return size >= 0; }

    static ScriptDigest OfBytes(QByteArrayView content);
    // An invalid digest, and `error` set to a message naming the file, when it cannot be read.
    static ScriptDigest OfFile(const QString& path, QString* error = nullptr);
};
