/*
 * Handles the Windows side of StreamDecoder: a charset that CodePageName maps to a usable code
 * page other than UTF-8 goes through CodePageText, and any other charset leaves m_codePage at 0
 * and takes the UTF-8 path.
 */
#include "platform/CodePageName.h"
#include "platform/CodePageText.h"
#include "platform/StreamDecoder.h"

namespace {

constexpr unsigned kUtf8 = 65001;

} // namespace

StreamDecoder::StreamDecoder(const QByteArray& charset)
{
    const unsigned codePage = CodePageName::ToCodePage(charset);
    if (codePage != kUtf8 && CodePageText::IsUsable(codePage))
        m_codePage = codePage;
}

StreamDecoder::~StreamDecoder() = default;

bool StreamDecoder::UsesSystem() const
{
    return m_codePage != 0;
}

void StreamDecoder::DecodeSystem(QByteArrayView bytes, QByteArray& out)
{
    QByteArray joined;
    if (!m_pending.isEmpty()) {
        joined = m_pending + bytes.toByteArray();
        bytes = joined;
    }
    QString text;
    const qsizetype used = CodePageText::Decode(m_codePage, bytes, text, true);
    // The bytes after the count Decode reports as used are held in m_pending and joined ahead of
    // the next piece.
    m_pending = bytes.sliced(used).toByteArray();
    out.append(text.toUtf8());
}

void StreamDecoder::FinishSystem(QByteArray& out)
{
    // What is held may be a character cut short, or bytes held with it that are whole characters.
    QString text;
    CodePageText::Decode(m_codePage, m_pending, text, false);
    m_pending.clear();
    out.append(text.toUtf8());
}
