#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Text in the system encoding, which is what the Oracle client reads and writes, so child output,
// script wrappers and the login check all go through here. On Windows that is the active ANSI code
// page (GetACP); on POSIX systems the character set of the current locale (nl_langinfo(CODESET),
// which follows setlocale(LC_ALL, "") done at start).
class SystemCodec
{
public:
    // The encoding of the system as it is now.
    static SystemCodec Current();

    // A named encoding: as iconv knows it ("UTF-8", "GB18030", "ANSI_X3.4-1968", ...), or on Windows
    // a name CodePageName knows ("CP936", "GBK", ...).
    explicit SystemCodec(const QByteArray& charset);

    const QByteArray& charset() const { return m_charset; }

    // Byte sequences that are invalid in the encoding become U+FFFD, one per offending byte.
    QString decode(QByteArrayView bytes) const;
    // Characters the encoding cannot represent become '?', as the system conversion does.
    QByteArray encode(QStringView text) const;

private:
    QByteArray m_charset;
    bool m_utf8 = false;
#ifdef Q_OS_WIN
    unsigned m_codePage = 0; // 0: a name without a code page, converted in the ANSI code page
#endif
};
