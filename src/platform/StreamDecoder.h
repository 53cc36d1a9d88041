#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Turns a stream of bytes in one encoding into UTF-8, piece by piece: a multi-byte character cut
// between two pieces waits for the rest, and a stateful encoding keeps its shift state. Invalid
// bytes become U+FFFD, one per offending byte, as SystemCodec::decode does; so the result is
// always valid UTF-8, also when the input claimed to be UTF-8 and was not.
class StreamDecoder
{
public:
    // A name iconv knows ("UTF-8", "GB18030", ...), on Windows one CodePageName knows ("CP936",
    // "GBK", ...); a name the system cannot convert from is read as UTF-8.
    explicit StreamDecoder(const QByteArray& charset);
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // Appends the UTF-8 form of bytes to out; an incomplete character at the end is held back.
    void Decode(QByteArrayView bytes, QByteArray& out);
    // The stream ended: a character still incomplete becomes U+FFFD per byte, and the decoder
    // is ready for a new stream.
    void Finish(QByteArray& out);

private:
    void DecodeUtf8(QByteArrayView bytes, QByteArray& out);
    // Every other encoding goes through the system's converter: iconv on POSIX systems, the code
    // page's conversion on Windows.
    bool UsesSystem() const;
    void DecodeSystem(QByteArrayView bytes, QByteArray& out);
    void FinishSystem(QByteArray& out);

#ifdef Q_OS_WIN
    unsigned m_codePage = 0; // 0 for UTF-8
#else
    void* m_cd = nullptr; // iconv_t; null for UTF-8
#endif
    QByteArray m_pending; // the start of a character cut at the end of the last piece
};
