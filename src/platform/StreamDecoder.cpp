#include "platform/StreamDecoder.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";
// Longer than any character of any encoding iconv knows; a longer incomplete tail is garbage.
constexpr qsizetype kMaxPending = 16;

bool IsUtf8Name(const QByteArray& charset)
{
    const QByteArray upper = charset.toUpper();
    return upper.isEmpty() || upper == "UTF-8" || upper == "UTF8";
}

void AppendReplacements(QByteArray& out, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        out.append(kReplacement, 3);
}

enum class Step
{
    Valid,      // a whole, well-formed character
    Invalid,    // the first byte cannot start a character here
    Incomplete, // well-formed so far, but the input ends before the character does
};

// Looks at the character that starts at s (n > 0 bytes available); length is its size when valid.
Step Utf8Step(const unsigned char* s, qsizetype n, qsizetype& length)
{
    const unsigned char c = s[0];
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c < 0x80) {
        length = 1;
        return Step::Valid;
    }
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0; // overlong
        else if (c == 0xED)
            high = 0x9F; // surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0)
            low = 0x90; // overlong
        else if (c == 0xF4)
            high = 0x8F; // beyond U+10FFFF
    } else {
        return Step::Invalid;
    }
    for (qsizetype k = 1; k < length; ++k) {
        if (k >= n)
            return Step::Incomplete;
        const unsigned char b = s[k];
        if (b < (k == 1 ? low : 0x80) || b > (k == 1 ? high : 0xBF))
            return Step::Invalid;
    }
    return Step::Valid;
}

} // namespace

StreamDecoder::StreamDecoder(const QByteArray& charset)
{
    if (IsUtf8Name(charset))
        return;
    iconv_t cd = iconv_open("UTF-8", charset.constData());
    if (cd != reinterpret_cast<iconv_t>(-1)) // NOLINT(performance-no-int-to-ptr): iconv's failure value
        m_cd = cd;
}

StreamDecoder::~StreamDecoder()
{
    if (m_cd)
        iconv_close(static_cast<iconv_t>(m_cd));
}

void StreamDecoder::Decode(QByteArrayView bytes, QByteArray& out)
{
    if (m_cd)
        DecodeIconv(bytes, out);
    else
        DecodeUtf8(bytes, out);
}

void StreamDecoder::Finish(QByteArray& out)
{
    AppendReplacements(out, m_pending.size());
    m_pending.clear();
    if (!m_cd)
        return;
    // Back to the initial shift state, emitting whatever that takes.
    char buffer[64];
    char* o = buffer;
    size_t left = sizeof buffer;
    iconv(static_cast<iconv_t>(m_cd), nullptr, nullptr, &o, &left);
    out.append(buffer, o - buffer);
    iconv(static_cast<iconv_t>(m_cd), nullptr, nullptr, nullptr, nullptr);
}

void StreamDecoder::DecodeUtf8(QByteArrayView bytes, QByteArray& out)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    qsizetype n = bytes.size();

    // Complete the character the last piece cut: at most three more bytes are needed.
    if (!m_pending.isEmpty() && n > 0) {
        const qsizetype held = m_pending.size();
        QByteArray joined = m_pending;
        joined.append(bytes.first(std::min<qsizetype>(n, 4 - held)));
        qsizetype length = 0;
        const Step step =
            Utf8Step(reinterpret_cast<const unsigned char*>(joined.constData()), joined.size(), length);
        if (step == Step::Incomplete) {
            m_pending = joined;
            return;
        }
        m_pending.clear();
        if (step == Step::Valid) {
            out.append(joined.constData(), length);
            s += length - held;
            n -= length - held;
        } else {
            // The held bytes were a lead and its continuations, now stray: one mark each.
            AppendReplacements(out, held);
        }
    }

    qsizetype i = 0;
    while (i < n) {
        // Runs of ASCII, the bulk of a client's output, go in one piece.
        qsizetype j = i;
        while (j < n && s[j] < 0x80)
            ++j;
        if (j > i) {
            out.append(reinterpret_cast<const char*>(s + i), j - i);
            i = j;
            continue;
        }
        qsizetype length = 0;
        switch (Utf8Step(s + i, n - i, length)) {
        case Step::Valid:
            out.append(reinterpret_cast<const char*>(s + i), length);
            i += length;
            break;
        case Step::Invalid:
            out.append(kReplacement, 3);
            ++i;
            break;
        case Step::Incomplete:
            m_pending = QByteArray(reinterpret_cast<const char*>(s + i), n - i);
            return;
        }
    }
}

void StreamDecoder::DecodeIconv(QByteArrayView bytes, QByteArray& out)
{
    QByteArray joined;
    if (!m_pending.isEmpty()) {
        joined = m_pending + bytes.toByteArray();
        m_pending.clear();
        bytes = joined;
    }
    auto cd = static_cast<iconv_t>(m_cd);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = size_t(bytes.size());
    char buffer[4096];
    while (inLeft > 0) {
        char* o = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
        const int err = errno;
        out.append(buffer, o - buffer);
        if (rc != size_t(-1) || err == E2BIG)
            continue;
        if (err == EINVAL && inLeft < size_t(kMaxPending)) {
            m_pending = QByteArray(in, qsizetype(inLeft));
            return;
        }
        // EILSEQ, or a tail too long to be one character: mark the byte and go on behind it.
        out.append(kReplacement, 3);
        ++in;
        --inLeft;
    }
}
