#include "platform/StreamDecoder.h"

#include <cerrno>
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

bool StreamDecoder::UsesSystem() const
{
    return m_cd != nullptr;
}

void StreamDecoder::FinishSystem(QByteArray& out)
{
    // What is held is the start of a character that never ended.
    for (qsizetype i = 0; i < m_pending.size(); ++i)
        out.append(kReplacement, 3);
    m_pending.clear();
    // Back to the initial shift state, emitting whatever that takes.
    char buffer[64];
    char* o = buffer;
    size_t left = sizeof buffer;
    iconv(static_cast<iconv_t>(m_cd), nullptr, nullptr, &o, &left);
    out.append(buffer, o - buffer);
    iconv(static_cast<iconv_t>(m_cd), nullptr, nullptr, nullptr, nullptr);
}

void StreamDecoder::DecodeSystem(QByteArrayView bytes, QByteArray& out)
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
