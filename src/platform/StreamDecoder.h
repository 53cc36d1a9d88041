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
    // A name iconv knows ("UTF-8", "GB18030", ...); one iconv does not know is read as UTF-8.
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
    void DecodeIconv(QByteArrayView bytes, QByteArray& out);

    void* m_cd = nullptr; // iconv_t; null for UTF-8
    QByteArray m_pending; // the start of a character cut at the end of the last piece
};
