#pragma once

#include <QByteArray>
#include <QByteArrayView>

// A script's text as the run ledger compares it, so that a copy saved by another editor still
// counts as the same script: a UTF-8 byte order mark at the start is dropped, CR LF reads as LF,
// the blanks (space, tab) at the end of every line are dropped, and so are the empty lines at the
// end together with the last line break ("a\n", "a" and "a \r\n\r\n" are all "a"). A CR not
// followed by LF is an ordinary byte. Works on bytes: every byte it looks at is ASCII, which the
// encodings scripts come in (UTF-8, GBK) never use inside another character.
//
// Streaming: the text may come in pieces split anywhere; only the blanks and line breaks whose
// fate is still open are held back.
class TextNormaliser
{
public:
    // Appends to `out` what the next piece adds to the normalised text.
    void Feed(QByteArrayView piece, QByteArray& out);
    // The end of the text: appends what was held back and still belongs to it.
    void Finish(QByteArray& out);

    // The whole normalised text at once.
    static QByteArray Normalise(QByteArrayView text);

private:
    void Process(QByteArrayView piece, QByteArray& out);
    void Flush(QByteArray& out);

    // The start of the text while it may still be a byte order mark.
    QByteArray m_head;
    bool m_atStart = true;
    bool m_carriageReturn = false;
    qint64 m_lineBreaks = 0;
    QByteArray m_blanks;
};
