/*
 * Normalises script text as a stream. Feed first settles whether the text opens with a byte order
 * mark, then hands everything to Process. Process writes ordinary bytes at once but holds blanks
 * and line breaks back, and Flush writes them only when a later byte shows they are not trailing.
 * Finish drops whatever is still held, except a pending CR.
 */
#include "history/TextNormaliser.h"

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
constexpr qsizetype kByteOrderMarkSize = 3;

bool IsSpecial(char c)
{
    return c == '\r' || c == '\n' || c == ' ' || c == '\t';
}

} // namespace

void TextNormaliser::Feed(QByteArrayView piece, QByteArray& out)
{
    if (m_atStart) {
        while (!piece.isEmpty() && m_head.size() < kByteOrderMarkSize) {
            const char c = piece.front();
            if (c != kByteOrderMark[m_head.size()])
                break;
            m_head.append(c);
            piece = piece.sliced(1);
        }
        // A piece holding only the first two mark bytes leaves both in m_head until the next piece
        // or Finish decides.
        if (piece.isEmpty() && m_head.size() < kByteOrderMarkSize)
            return; // still undecided
        m_atStart = false;
        // Not a whole mark: the bytes taken so far are text.
        if (m_head.size() < kByteOrderMarkSize)
            Process(m_head, out);
        m_head.clear();
    }
    Process(piece, out);
}

void TextNormaliser::Finish(QByteArray& out)
{
    if (m_atStart) {
        m_atStart = false;
        if (m_head.size() < kByteOrderMarkSize)
            Process(m_head, out);
        m_head.clear();
    }
    if (m_carriageReturn) {
        m_carriageReturn = false;
        Flush(out);
        out.append('\r');
    }
    // Trailing blanks and line breaks are discarded here, so "a\n\n" ends as "a".
    m_lineBreaks = 0;
    m_blanks.clear();
}

QByteArray TextNormaliser::Normalise(QByteArrayView text)
{
    TextNormaliser normaliser;
    QByteArray out;
    out.reserve(text.size());
    normaliser.Feed(text, out);
    normaliser.Finish(out);
    return out;
}

void TextNormaliser::Process(QByteArrayView piece, QByteArray& out)
{
    const char* p = piece.data();
    const char* const end = p + piece.size();
    while (p < end) {
        const char c = *p;
        if (m_carriageReturn) {
            m_carriageReturn = false;
            // CR LF counts as one line break, and the CR itself emits nothing.
            if (c == '\n') {
                m_blanks.clear();
                ++m_lineBreaks;
                ++p;
                continue;
            }
            Flush(out);
            out.append('\r');
        }
        if (c == '\r') {
            m_carriageReturn = true;
            ++p;
        } else if (c == '\n') {
            m_blanks.clear();
            ++m_lineBreaks;
            ++p;
        } else if (c == ' ' || c == '\t') {
            m_blanks.append(c);
            ++p;
        } else {
            // Takes a whole run of ordinary bytes at once. For "a \nb", the LF clears the held
            // blank, and at b Flush writes only the held "\n", giving "a\nb".
            const char* run = p;
            while (p < end && !IsSpecial(*p))
                ++p;
            Flush(out);
            out.append(run, p - run);
        }
    }
}

void TextNormaliser::Flush(QByteArray& out)
{
    if (m_lineBreaks > 0) {
        out.append(qsizetype(m_lineBreaks), '\n');
        m_lineBreaks = 0;
    }
    if (!m_blanks.isEmpty()) {
        out.append(m_blanks);
        m_blanks.clear();
    }
}
