#include "platform/XmlCodePageHandler.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <QChar>
#include <algorithm>
#include <libxml/encoding.h>
#include <mutex>
#include <windows.h>

namespace {

constexpr unsigned kGbk = 936;
constexpr unsigned kGb18030 = 54936;

bool IsGb2312Pair(unsigned char lead, unsigned char trail)
{
    return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

bool IsPrivateUse(char32_t c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

constexpr int MaxCharSize(unsigned codePage)
{
    return codePage == kGb18030 ? 4 : 2;
}

// Bytes of a character in UTF-8; 0 for a byte that starts none.
int Utf8Length(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// The code point of a well-formed UTF-8 sequence of length bytes; 0 when it is not well-formed.
char32_t Utf8Decode(const unsigned char* s, int length)
{
    char32_t c = length == 2 ? s[0] & 0x1F : length == 3 ? s[0] & 0x0F : s[0] & 0x07;
    for (int k = 1; k < length; ++k) {
        if ((s[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (s[k] & 0x3F);
    }
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return c;
}

int Utf8Encode(char32_t c, unsigned char* out)
{
    if (c < 0x80) {
        out[0] = static_cast<unsigned char>(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
        out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
        out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    return 4;
}

// libxml2's contract for both directions: convert what fits, set *inlen to the bytes used and
// *outlen to the bytes made; return -2 (with both set up to the offending character) when a
// character cannot be converted. An incomplete character at the end waits for more input.
template <unsigned CodePage, bool Gb2312Only>
int ToUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    if (!in) {
        *outlen = 0;
        *inlen = 0;
        return 0;
    }
    const int inSize = *inlen;
    const int outSize = *outlen;
    int i = 0;
    int o = 0;
    int result = 0;
    while (i < inSize) {
        if (in[i] < 0x80) {
            if (o >= outSize)
                break;
            out[o++] = in[i++];
            continue;
        }
        wchar_t units[2] = {};
        int got = 0;
        int length = 1;
        for (; length <= MaxCharSize(CodePage) && i + length <= inSize; ++length) {
            got = MultiByteToWideChar(CodePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in + i),
                                      length, units, 2);
            if (got > 0)
                break;
        }
        if (got <= 0) {
            if (length <= MaxCharSize(CodePage))
                break; // the input ended inside the character
            result = -2;
            break;
        }
        const char32_t c =
            got == 2 ? QChar::surrogateToUcs4(char16_t(units[0]), char16_t(units[1])) : char32_t(units[0]);
        if (Gb2312Only && (length != 2 || !IsGb2312Pair(in[i], in[i + 1]) || IsPrivateUse(c))) {
            result = -2;
            break;
        }
        unsigned char utf8[4];
        const int size = Utf8Encode(c, utf8);
        if (o + size > outSize)
            break;
        std::copy(utf8, utf8 + size, out + o);
        o += size;
        i += length;
    }
    *inlen = i;
    *outlen = o;
    return result < 0 ? result : o;
}

template <unsigned CodePage, bool Gb2312Only>
int FromUtf8(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    if (!in) {
        *outlen = 0;
        *inlen = 0;
        return 0;
    }
    const int inSize = *inlen;
    const int outSize = *outlen;
    int i = 0;
    int o = 0;
    int result = 0;
    while (i < inSize) {
        if (in[i] < 0x80) {
            if (o >= outSize)
                break;
            out[o++] = in[i++];
            continue;
        }
        const int length = Utf8Length(in[i]);
        if (length > 0 && i + length > inSize)
            break; // the input ended inside the character
        const char32_t c = length > 1 ? Utf8Decode(in + i, length) : 0;
        if (c == 0 || (Gb2312Only && IsPrivateUse(c))) {
            result = -2;
            break;
        }
        wchar_t units[2];
        int count = 1;
        if (QChar::requiresSurrogates(c)) {
            units[0] = wchar_t(QChar::highSurrogate(c));
            units[1] = wchar_t(QChar::lowSurrogate(c));
            count = 2;
        } else {
            units[0] = wchar_t(c);
        }
        // No best fit and no default character: a character the code page lacks must fail, so
        // that libxml2 writes it as a character reference. GB18030 holds every character and
        // takes neither option.
        char bytes[8];
        BOOL usedDefault = FALSE;
        const bool complete = CodePage == kGb18030;
        const int size = WideCharToMultiByte(CodePage, complete ? 0 : WC_NO_BEST_FIT_CHARS, units, count,
                                             bytes, sizeof bytes, nullptr, complete ? nullptr : &usedDefault);
        if (size <= 0 || usedDefault ||
            (Gb2312Only && (size != 2 || !IsGb2312Pair(static_cast<unsigned char>(bytes[0]),
                                                       static_cast<unsigned char>(bytes[1]))))) {
            result = -2;
            break;
        }
        if (o + size > outSize)
            break;
        std::copy(bytes, bytes + size, out + o);
        o += size;
        i += length;
    }
    *inlen = i;
    *outlen = o;
    return result < 0 ? result : o;
}

void Register()
{
    xmlNewCharEncodingHandler("GB2312", ToUtf8<kGbk, true>, FromUtf8<kGbk, true>);
    xmlNewCharEncodingHandler("GBK", ToUtf8<kGbk, false>, FromUtf8<kGbk, false>);
    // Not every system has GB18030's code page (Wine has none): libxml2 then says it does not
    // know the encoding, rather than failing in the middle of a document.
    if (IsValidCodePage(kGb18030))
        xmlNewCharEncodingHandler("GB18030", ToUtf8<kGb18030, false>, FromUtf8<kGb18030, false>);
}

} // namespace
#endif

namespace XmlCodePageHandler {

void RegisterOnce()
{
#ifdef Q_OS_WIN
    static std::once_flag once;
    std::call_once(once, Register);
#endif
}

} // namespace XmlCodePageHandler
