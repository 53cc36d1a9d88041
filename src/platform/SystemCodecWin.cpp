/*
 * Handles the Windows side of SystemCodec: UTF-8 goes through Qt, other names convert with
 * CodePageText in their code page, and a name with no usable code page uses the ANSI code page
 * current at each call.
 */
#include "platform/CodePageName.h"
#include "platform/CodePageText.h"
#include "platform/SystemCodec.h"

namespace {

constexpr unsigned kUtf8 = 65001;

} // namespace

SystemCodec SystemCodec::Current()
{
    return SystemCodec(CodePageName::FromCodePage(CodePageText::ActiveCodePage()));
}

SystemCodec::SystemCodec(const QByteArray& charset) : m_charset(charset)
{
    const unsigned codePage = CodePageName::ToCodePage(charset);
    // UTF-8 is decided by the code page number, so any name mapped to 65001 takes the Qt path.
    m_utf8 = codePage == kUtf8;
    m_codePage = CodePageText::IsUsable(codePage) ? codePage : 0;
}

QString SystemCodec::decode(QByteArrayView bytes) const
{
    if (m_utf8)
        return QString::fromUtf8(bytes);
    QString text;
    CodePageText::Decode(m_codePage ? m_codePage : CodePageText::ActiveCodePage(), bytes, text, false);
    return text;
}

QByteArray SystemCodec::encode(QStringView text) const
{
    if (m_utf8)
        return text.toUtf8();
    return CodePageText::Encode(m_codePage ? m_codePage : CodePageText::ActiveCodePage(), text);
}
