#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>
#include <optional>

// What a script's bytes are written in, told from the bytes alone; the file is never changed.
// Valid UTF-8 with non-ASCII characters wins when the bytes are valid GB18030 as well (a short
// text such as C3 A9 reads in both): editors write UTF-8 by default, and a GBK text of any length
// is rarely valid UTF-8. GBK and GB18030 share their one- and two-byte forms; bytes that need a
// four-byte form are GB18030, the others GBK.
//
// Streaming: the bytes may come in pieces split anywhere. Once neither UTF-8 nor GB18030 can hold
// them the answer is Unknown whatever follows, so a reader may stop there.
class ScriptEncoding
{
public:
    enum Kind
    {
        Ascii,   // no byte above 7F; an empty file too
        Utf8,    // valid UTF-8 with a non-ASCII character, no byte order mark
        Utf8Bom, // valid UTF-8 that starts with the byte order mark EF BB BF
        Gbk,     // not UTF-8; valid GB18030 in one- and two-byte forms only
        Gb18030, // not UTF-8; valid GB18030 with a four-byte form
        Unknown, // neither UTF-8 nor GB18030
    };

    ScriptEncoding();

    void Feed(QByteArrayView piece);
    // Later bytes cannot change the answer any more (it is Unknown).
    bool IsDecided() const { return !m_utf8Valid && !m_gbValid; }
    // The answer for all the bytes fed; call once, at the end.
    Kind Finish();

    static Kind OfBytes(QByteArrayView bytes);
    // Reads the file in pieces, no further than needed. Empty, and `error` set to a message naming
    // the file, when it cannot be read.
    static std::optional<Kind> OfFile(const QString& path, QString* error = nullptr);

    // The name the operator reads: "纯ASCII", "UTF-8", "UTF-8（带BOM）", "GBK", "GB18030", "无法识别".
    static QString DisplayName(Kind kind);

private:
    void FeedGb18030(QByteArrayView piece);

    bool m_nonAscii = false;
    QByteArray m_head; // the first bytes, while they may still be a byte order mark

    QStringDecoder m_utf8;
    bool m_utf8Valid = true;

    // GB18030's structure: the bytes of the current sequence seen so far.
    unsigned char m_gbSequence[4] = {};
    int m_gbPending = 0;
    bool m_gbValid = true;
    bool m_fourByte = false;
};
