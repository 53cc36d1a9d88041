/*
 * Converts text between the client's character set, named as NLS_LANG names it, and UTF-8 for the
 * database. The constructor chooses a Kind. US7ASCII becomes Ascii. A name found in kSets becomes
 * System when the platform can convert it: on POSIX two iconv descriptors, one per direction, are
 * opened; on Windows the entry's code page must be valid. Anything else stays Same, and its bytes
 * pass through untouched. toDatabase turns client bytes into UTF-8 and toClient turns UTF-8 into
 * client bytes, both putting '?' where input is malformed or the target lacks the character. The
 * object owns the iconv descriptors: the destructor closes them and a move hands them over.
 */
#include "ClientCharset.h"

#include "TextUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <utility>
#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace {

// Oracle's names for the sets the tool meets, with glibc's names and Windows' code pages for them.
struct Set
{
    // Compared exactly against the upper-cased name_, so entries must be written in upper case.
    const char* oracle;
    const char* iconvName;
    // 0 means the set has no Windows code page, so on Windows that set stays Kind::Same.
    unsigned codePage;
};

// Searched linearly for the first entry whose Oracle name matches. Several Oracle names may share
// one target, such as JA16SJIS and JA16SJISTILDE, which both map to SHIFT_JIS and 932.
const Set kSets[] = {
    {"ZHS16GBK", "GBK", 936},
    {"ZHS32GB18030", "GB18030", 54936},
    {"ZHT16BIG5", "BIG5", 950},
    {"ZHT16MSWIN950", "CP950", 950},
    {"ZHT16HKSCS", "BIG5-HKSCS", 0},
    {"JA16SJIS", "SHIFT_JIS", 932},
    {"JA16SJISTILDE", "SHIFT_JIS", 932},
    {"JA16EUC", "EUC-JP", 20932},
    {"KO16MSWIN949", "CP949", 949},
    {"KO16KSC5601", "EUC-KR", 51949},
    {"WE8ISO8859P1", "ISO-8859-1", 28591},
    {"WE8ISO8859P15", "ISO-8859-15", 28605},
    {"WE8MSWIN1252", "CP1252", 1252},
    {"EE8MSWIN1250", "CP1250", 1250},
    {"EE8ISO8859P2", "ISO-8859-2", 28592},
    {"CL8MSWIN1251", "CP1251", 1251},
    {"CL8ISO8859P5", "ISO-8859-5", 28595},
    {"EL8MSWIN1253", "CP1253", 1253},
    {"TR8MSWIN1254", "CP1254", 1254},
    {"IW8MSWIN1255", "CP1255", 1255},
    {"AR8MSWIN1256", "CP1256", 1256},
    {"BLT8MSWIN1257", "CP1257", 1257},
    {"VN8MSWIN1258", "CP1258", 1258},
    {"TH8TISASCII", "TIS-620", 874},
};

// Length of the UTF-8 sequence at p, or 0 when the bytes there are not one.
size_t utf8Length(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    // The lead byte decides the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3 and
    // 11110xxx gives 4. For example 0xE4 >> 4 == 0xE, so its length is 3. A continuation byte
    // (10xxxxxx) or 0xF8 and above gives 0.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // A sequence cut off by the end of the input counts as malformed, so callers step over a
    // single byte.
    if (n == 0 || n > left)
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return n;
}

#ifdef _WIN32
// Windows has no iconv: the client's set is a code page, converted character by character so that
// every malformed byte and every character the other side lacks becomes one '?', as with iconv.
int maxCharSize(unsigned codePage)
{
    CPINFO info = {};
    // Falls back to 1 when the code page cannot be queried, so fromCodePage then tries single
    // bytes only.
    return GetCPInfo(codePage, &info) && info.MaxCharSize > 0 ? int(info.MaxCharSize) : 1;
}

void appendUtf8(std::string& out, const wchar_t* units, int count)
{
    char buffer[8];
    // One decoded character is at most two UTF-16 units, which fit in 4 UTF-8 bytes, so 8 bytes is
    // enough. A failed conversion appends nothing.
    const int size = WideCharToMultiByte(CP_UTF8, 0, units, count, buffer, sizeof buffer, nullptr, nullptr);
    out.append(buffer, size > 0 ? size_t(size) : 0);
}

std::string fromCodePage(unsigned codePage, const std::string& in)
{
    const int maxChar = maxCharSize(codePage);
    std::string out;
    out.reserve(in.size() * 2);
    size_t i = 0;
    while (i < in.size()) {
        // Bytes below 0x80 are copied without consulting the code page.
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            out += in[i++];
            continue;
        }
        bool taken = false;
        // Tries lengths 1, 2, ... up to the code page's longest character, and the first length
        // that decodes without error is taken. A lead byte that cannot stand alone fails at length
        // 1 and is then tried together with its trail byte at length 2.
        for (int length = 1; length <= maxChar && i + size_t(length) <= in.size(); ++length) {
            wchar_t units[4];
            const int got =
                MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data() + i, length, units, 4);
            if (got > 0) {
                appendUtf8(out, units, got);
                i += size_t(length);
                taken = true;
                break;
            }
        }
        // No length decoded: one '?' replaces one byte, and decoding resumes at the next byte.
        if (!taken) {
            out += '?';
            ++i;
        }
    }
    return out;
}

std::string toCodePage(unsigned codePage, const std::string& utf8)
{
    // GB18030 holds every character and takes neither a default character nor the no-best-fit flag.
    const bool complete = codePage == 54936;
    std::string out;
    out.reserve(utf8.size());
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t i = 0;
    while (i < utf8.size()) {
        if (p[i] < 0x80) {
            out += char(p[i++]);
            continue;
        }
        // n is 0 for a malformed or truncated sequence; count then stays 0 and the byte becomes
        // '?'.
        const size_t n = utf8Length(p + i, utf8.size() - i);
        wchar_t units[2];
        const int count =
            n > 0 ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data() + i, int(n), units, 2) : 0;
        char bytes[8];
        BOOL usedDefault = FALSE;
        const int size =
            count > 0 ? WideCharToMultiByte(codePage, complete ? 0 : WC_NO_BEST_FIT_CHARS, units, count,
                                            bytes, sizeof bytes, nullptr, complete ? nullptr : &usedDefault)
                      : 0;
        // With WC_NO_BEST_FIT_CHARS a missing character is not swapped for a look-alike but
        // reported through usedDefault, so it becomes '?'.
        if (size > 0 && !usedDefault)
            out.append(bytes, size_t(size));
        else
            out += '?';
        // Skips the whole sequence, so one unrepresentable character gives one '?'. For example
        // "é" (C3 A9) converted into code page 1251 yields a single '?'.
        i += std::max<size_t>(1, n);
    }
    return out;
}
#else
// Converts with '?' for every character the target cannot hold and every malformed byte;
// fromUtf8 says which side is UTF-8, so that an unconvertible character is replaced whole.
std::string convert(void* handle, const std::string& in, bool fromUtf8)
{
    iconv_t cd = iconv_t(handle);
    std::string out;
    // Starts at four times the input plus slack; E2BIG doubles the buffer later if needed.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    // The handle is reused across calls, so its shift state is reset before each conversion.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (srcLeft > 0) {
        // Any result other than -1 means all input was consumed.
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            // Positions are kept as offsets because resize may move the buffer.
            const size_t used = size_t(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        // Reached on EILSEQ or EINVAL, where a truncated sequence sits at the end. With UTF-8
        // input the whole character is skipped: "€" (E2 82 AC) converted to ISO-8859-1 stops at
        // E2, utf8Length gives 3, and one '?' is written. A malformed byte gives 0, which max
        // raises to 1.
        size_t skip = 1;
        if (fromUtf8 && errno == EILSEQ)
            skip = std::max<size_t>(1, utf8Length(reinterpret_cast<const unsigned char*>(src), srcLeft));
        // Makes room for the '?' when the output is exactly full.
        if (dstLeft == 0) {
            const size_t used = size_t(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        *dst++ = '?';
        --dstLeft;
        // Clamps the skip so it never runs past the remaining input.
        src += std::min(skip, srcLeft);
        srcLeft -= std::min(skip, srcLeft);
    }
    // Drops the unused tail of the buffer.
    out.resize(out.size() - dstLeft);
    return out;
}

#endif

} // namespace

ClientCharset ClientCharset::fromEnvironment()
{
    // NLS_LANG such as "AMERICAN_AMERICA.ZHS16GBK" yields "ZHS16GBK", the trimmed text after the
    // last dot. When the variable is unset or has no dot the result is US7ASCII. A value ending in
    // a dot yields an empty name, which becomes Kind::Same.
    const char* nls = std::getenv("NLS_LANG");
    std::string value = nls ? nls : "";
    auto dot = value.rfind('.');
    return ClientCharset(dot == std::string::npos ? "US7ASCII" : TextUtil::trim(value.substr(dot + 1)));
}

// Upper-casing makes the lookup below case-insensitive.
ClientCharset::ClientCharset(const std::string& oracleName) : name_(TextUtil::upper(oracleName))
{
    if (name_ == "US7ASCII") {
        kind_ = Kind::Ascii;
        return;
    }
    for (const Set& set : kSets) {
        if (name_ != set.oracle)
            continue;
#ifdef _WIN32
        // A set the system has no code page for is passed through, as one iconv does not know.
        if (set.codePage != 0 && IsValidCodePage(set.codePage)) {
            kind_ = Kind::System;
            codePage_ = set.codePage;
        }
        return;
#else
        // Both directions must open. Otherwise the one that did open is closed, the loop goes on,
        // and if nothing else matches kind_ stays Same.
        iconv_t a = iconv_open("UTF-8", set.iconvName);
        iconv_t b = iconv_open(set.iconvName, "UTF-8");
        if (a != iconv_t(-1) && b != iconv_t(-1)) {
            kind_ = Kind::System;
            toUtf8_ = a;
            fromUtf8_ = b;
            return;
        }
        if (a != iconv_t(-1))
            iconv_close(a);
        if (b != iconv_t(-1))
            iconv_close(b);
#endif
    }
}

ClientCharset::~ClientCharset()
{
#ifndef _WIN32
    // The handles are non-null only after a successful open, and null in a moved-from object.
    if (toUtf8_)
        iconv_close(iconv_t(toUtf8_));
    if (fromUtf8_)
        iconv_close(iconv_t(fromUtf8_));
#endif
}

ClientCharset::ClientCharset(ClientCharset&& other) noexcept
    : kind_(other.kind_), name_(std::move(other.name_)), toUtf8_(other.toUtf8_), fromUtf8_(other.fromUtf8_),
      codePage_(other.codePage_)
{
    // Nulling the handles stops the moved-from destructor from closing them; Same makes that
    // object pass text through unchanged.
    other.toUtf8_ = nullptr;
    other.fromUtf8_ = nullptr;
    other.kind_ = Kind::Same;
}

std::string ClientCharset::toDatabase(const std::string& bytes) const
{
    switch (kind_) {
    case Kind::Same:
        return bytes;
    case Kind::Ascii: {
        std::string r = bytes;
        for (char& c : r)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        return r;
    }
    case Kind::System:
#ifdef _WIN32
        return fromCodePage(codePage_, bytes);
#else
        // fromUtf8 is false because the input is in the client's set, so a bad byte is skipped one
        // at a time.
        return convert(toUtf8_, bytes, false);
#endif
    }
    // Reached only if kind_ holds a value outside the enum.
    return bytes;
}

std::string ClientCharset::toClient(const std::string& utf8) const
{
    switch (kind_) {
    case Kind::Same:
        return utf8;
    case Kind::Ascii: {
        std::string r;
        r.reserve(utf8.size());
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        size_t i = 0;
        while (i < utf8.size()) {
            if (p[i] < 0x80) {
                r += char(p[i++]);
                continue;
            }
            r += '?';
            // One '?' per whole UTF-8 character, so "né" becomes "n?". A malformed byte gives one
            // '?' and advances by 1.
            i += std::max<size_t>(1, utf8Length(p + i, utf8.size() - i));
        }
        return r;
    }
    case Kind::System:
#ifdef _WIN32
        return toCodePage(codePage_, utf8);
#else
        return convert(fromUtf8_, utf8, true);
#endif
    }
    return utf8;
}
