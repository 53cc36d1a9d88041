/*
 * Converts between a named encoding and QString. UTF-8 names go straight through Qt; any other
 * name opens a new iconv descriptor on each call, and a name iconv does not know falls back to
 * Qt's local 8-bit conversion. Convert fills a 4096-byte buffer per iconv call and replaces each
 * spot it cannot convert.
 */
#include "platform/SystemCodec.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

namespace {

bool IsUtf8Name(const QByteArray& charset)
{
    const QByteArray upper = charset.toUpper();
    return upper == "UTF-8" || upper == "UTF8";
}

// Length of the UTF-8 sequence that starts with this byte (1 for a stray byte).
int Utf8SequenceLength(unsigned char lead)
{
    // For example, 0xE3 gives 3 and 0xC3 gives 2, while a continuation byte such as 0x80 or any
    // byte from 0xF8 up gives 1.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

enum class Direction
{
    Decode,
    Encode
};

// Converts with iconv; returns false when iconv does not know the encoding.
bool Convert(const QByteArray& charset, Direction direction, QByteArrayView input, QByteArray& output)
{
    const char* to = direction == Direction::Decode ? "UTF-8" : charset.constData();
    const char* from = direction == Direction::Decode ? charset.constData() : "UTF-8";
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;

    output.clear();
    output.reserve(input.size() * 2 + 16);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = static_cast<size_t>(input.size());
    char buffer[4096];
    while (true) {
        char* out = buffer;
        size_t outLeft = sizeof buffer;
        // Once the input is used up, the call with null input flushes any pending shift sequence,
        // and the loop ends when that call writes nothing.
        const size_t rc = inLeft > 0 ? iconv(cd, &in, &inLeft, &out, &outLeft)
                                     : iconv(cd, nullptr, nullptr, &out, &outLeft);
        const int err = errno;
        output.append(buffer, out - buffer);
        if (rc != static_cast<size_t>(-1)) {
            if (inLeft == 0 && out == buffer)
                break;
            continue;
        }
        // E2BIG only means the buffer filled; what was written is already appended, so the loop
        // simply calls again.
        if (err == E2BIG)
            continue;
        // EILSEQ or an incomplete sequence at the end: replace and go on behind it.
        if (inLeft == 0)
            break;
        size_t skip = 1;
        if (direction == Direction::Decode) {
            output.append("\xEF\xBF\xBD");
        } else {
            output.append('?');
            // When encoding, the whole UTF-8 sequence is skipped, so a 3-byte character the
            // encoding lacks becomes a single '?'; the skip is capped at the bytes left.
            skip = static_cast<size_t>(Utf8SequenceLength(static_cast<unsigned char>(*in)));
            if (skip > inLeft)
                skip = inLeft;
        }
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return true;
}

} // namespace

SystemCodec SystemCodec::Current()
{
    const char* name = nl_langinfo(CODESET);
    // A null or empty CODESET falls back to the ASCII name.
    return SystemCodec(QByteArray(name && *name ? name : "ANSI_X3.4-1968"));
}

SystemCodec::SystemCodec(const QByteArray& charset) : m_charset(charset), m_utf8(IsUtf8Name(charset)) {}

QString SystemCodec::decode(QByteArrayView bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    QByteArray utf8;
    if (!Convert(m_charset, Direction::Decode, bytes, utf8))
        return QString::fromLocal8Bit(bytes);
    return QString::fromUtf8(utf8);
}

QByteArray SystemCodec::encode(QStringView text) const
{
    if (m_utf8)
        return text.toUtf8();
    const QByteArray utf8 = text.toUtf8();
    QByteArray result;
    if (!Convert(m_charset, Direction::Encode, utf8, result))
        return text.toLocal8Bit();
    return result;
}
