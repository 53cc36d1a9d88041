/*
 * Spools output into one temporary file that is opened on the first byte kept. BeginFile starts
 * each file's stretch at the current end, Append caps that stretch at kKeptPerFile, and Read
 * returns a kept stretch. After a failed open or write, nothing more is kept.
 */
#include "cli/OutputSpool.h"

#include <QDir>
#include <algorithm>

bool OutputSpool::Open()
{
    // A failure is final: Open is never retried, so every later Append keeps nothing.
    if (m_opened || m_failed)
        return m_opened;
    m_file.setFileTemplate(QDir::tempPath() + QStringLiteral("/tolmarsh-run-output-XXXXXX"));
    m_opened = m_file.open();
    m_failed = !m_opened;
    return m_opened;
}

void OutputSpool::BeginFile()
{
    m_fileOffset = m_end;
    m_fileKept = 0;
}

qint64 OutputSpool::Append(QByteArrayView bytes)
{
    // With 1048000 bytes already kept, room is 576, so a 1000-byte chunk keeps 576 bytes and later
    // chunks keep 0.
    const qint64 room = std::max<qint64>(0, kKeptPerFile - m_fileKept);
    const qint64 take = std::min<qint64>(room, bytes.size());
    if (take == 0 || !Open())
        return 0;
    if (!m_file.seek(m_end) || m_file.write(bytes.data(), take) != take) {
        // A full disk costs the report its output, never the run.
        m_failed = true;
        m_opened = false;
        m_file.close();
        return 0;
    }
    m_end += take;
    m_fileKept += take;
    return take;
}

QByteArray OutputSpool::Read(qint64 offset, qint64 length)
{
    // Written bytes may still sit in QFile's buffer, so they are flushed before the read position
    // moves.
    if (!m_opened || length <= 0 || !m_file.flush() || !m_file.seek(offset))
        return {};
    return m_file.read(length);
}
