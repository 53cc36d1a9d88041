#include "platform/StreamDecoder.h"

#include <algorithm>

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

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

void StreamDecoder::Decode(QByteArrayView bytes, QByteArray& out)
{
    if (UsesSystem())
        DecodeSystem(bytes, out);
    else
        DecodeUtf8(bytes, out);
}

void StreamDecoder::Finish(QByteArray& out)
{
    if (UsesSystem()) {
        FinishSystem(out);
        return;
    }
    AppendReplacements(out, m_pending.size());
    m_pending.clear();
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
