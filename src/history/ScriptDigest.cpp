/*
 * Computes a script's digest in one pass. Digester feeds each piece both to the hash of the raw
 * bytes and, through a TextNormaliser, to the hash of the normalised text, counting bytes as it
 * goes. Result must come once and last, since it takes in what the normaliser still held back.
 */
#include "history/ScriptDigest.h"

#include "history/TextNormaliser.h"

#include <QCryptographicHash>
#include <QFile>

namespace {

// Both digests over one pass of the content.
class Digester
{
public:
    void Add(QByteArrayView piece)
    {
        m_bytes.addData(piece);
        m_size += piece.size();
        // Cleared for each piece, so only this piece's normalised output reaches the text hash.
        m_normalised.clear();
        m_normaliser.Feed(piece, m_normalised);
        m_text.addData(m_normalised);
    }

    ScriptDigest Result()
    {
        m_normalised.clear();
        m_normaliser.Finish(m_normalised);
        m_text.addData(m_normalised);
        return {m_bytes.result(), m_text.result(), m_size};
    }

private:
    QCryptographicHash m_bytes{QCryptographicHash::Sha256};
    QCryptographicHash m_text{QCryptographicHash::Sha256};
    TextNormaliser m_normaliser;
    QByteArray m_normalised;
    qint64 m_size = 0;
};

// Below the allocator's threshold for mapping fresh memory, which would cost a map and unmap per file.
constexpr qint64 kPiece = 64 * 1024;

} // namespace

ScriptDigest ScriptDigest::OfBytes(QByteArrayView content)
{
    Digester digester;
    digester.Add(content);
    return digester.Result();
}

ScriptDigest ScriptDigest::OfFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("无法读取%1：%2").arg(path, file.errorString());
        return {};
    }
    Digester digester;
    QByteArray buffer(kPiece, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), kPiece);
        if (n < 0) {
            if (error)
                *error = QStringLiteral("无法读取%1：%2").arg(path, file.errorString());
            // A read error partway through gives an invalid digest (size -1), not a digest of the
            // part already read.
            return {};
        }
        if (n == 0)
            break;
        // Only the n bytes just read are hashed; the rest of the buffer holds stale data.
        digester.Add(QByteArrayView(buffer.constData(), n));
    }
    return digester.Result();
}
