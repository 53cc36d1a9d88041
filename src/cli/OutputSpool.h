#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QTemporaryFile>

// The clients' output of one account, kept on disk until the report is written, so memory stays
// flat however much the scripts print. The file is private to the owner and goes with the object.
class OutputSpool
{
public:
    // At most this much of one file's output is kept; the report says what was left out.
    static constexpr qint64 kKeptPerFile = 1 << 20;

    // Starts a new file's stretch at the current end.
    void BeginFile();
    // Keeps what fits under the cap; returns how many bytes were kept.
    qint64 Append(QByteArrayView bytes);
    qint64 FileOffset() const { return m_fileOffset; }
    qint64 FileKept() const { return m_fileKept; }

    // A stretch kept before; empty when the spool could not be written or read.
    QByteArray Read(qint64 offset, qint64 length);

private:
    bool Open();

    QTemporaryFile m_file;
    bool m_opened = false;
    bool m_failed = false;
    qint64 m_end = 0;
    qint64 m_fileOffset = 0;
    qint64 m_fileKept = 0;
};
