#include "ClientCharset.h"

#include "TextUtil.h"

#include <cerrno>
#include <cstdlib>
#include <iconv.h>
#include <utility>

namespace {

// Oracle's names for the sets the tool meets, with glibc's names for them.
const std::pair<const char*, const char*> kSets[] = {
    {"ZHS16GBK", "GBK"},
    {"ZHS32GB18030", "GB18030"},
    {"ZHT16BIG5", "BIG5"},
    {"ZHT16MSWIN950", "CP950"},
    {"ZHT16HKSCS", "BIG5-HKSCS"},
    {"JA16SJIS", "SHIFT_JIS"},
    {"JA16SJISTILDE", "SHIFT_JIS"},
    {"JA16EUC", "EUC-JP"},
    {"KO16MSWIN949", "CP949"},
    {"KO16KSC5601", "EUC-KR"},
    {"WE8ISO8859P1", "ISO-8859-1"},
    {"WE8ISO8859P15", "ISO-8859-15"},
    {"WE8MSWIN1252", "CP1252"},
    {"EE8MSWIN1250", "CP1250"},
    {"EE8ISO8859P2", "ISO-8859-2"},
    {"CL8MSWIN1251", "CP1251"},
    {"CL8ISO8859P5", "ISO-8859-5"},
    {"EL8MSWIN1253", "CP1253"},
    {"TR8MSWIN1254", "CP1254"},
    {"IW8MSWIN1255", "CP1255"},
    {"AR8MSWIN1256", "CP1256"},
    {"BLT8MSWIN1257", "CP1257"},
    {"VN8MSWIN1258", "CP1258"},
    {"TH8TISASCII", "TIS-620"},
};

// Length of the UTF-8 sequence at p, or 0 when the bytes there are not one.
size_t utf8Length(const unsigned char* p, size_t left)
{
    const unsigned char c = p[0];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || n > left)
        return 0;
    for (size_t k = 1; k < n; ++k)
        if ((p[k] & 0xC0) != 0x80)
            return 0;
    return n;
}

// Converts with '?' for every character the target cannot hold and every malformed byte;
// fromUtf8 says which side is UTF-8, so that an unconvertible character is replaced whole.
std::string convert(void* handle, const std::string& in, bool fromUtf8)
{
    iconv_t cd = iconv_t(handle);
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const size_t used = size_t(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
            continue;
        }
        size_t skip = 1;
        if (fromUtf8 && errno == EILSEQ)
            skip = std::max<size_t>(1, utf8Length(reinterpret_cast<const unsigned char*>(src), srcLeft));
        if (dstLeft == 0) {
            const size_t used = size_t(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dstLeft = out.size() - used;
        }
        *dst++ = '?';
        --dstLeft;
        src += std::min(skip, srcLeft);
        srcLeft -= std::min(skip, srcLeft);
    }
    out.resize(out.size() - dstLeft);
    return out;
}

} // namespace

ClientCharset ClientCharset::fromEnvironment()
{
    const char* nls = std::getenv("NLS_LANG");
    std::string value = nls ? nls : "";
    auto dot = value.rfind('.');
    return ClientCharset(dot == std::string::npos ? "US7ASCII" : TextUtil::trim(value.substr(dot + 1)));
}

ClientCharset::ClientCharset(const std::string& oracleName) : name_(TextUtil::upper(oracleName))
{
    if (name_ == "US7ASCII") {
        kind_ = Kind::Ascii;
        return;
    }
    for (const auto& [oracle, glibc] : kSets) {
        if (name_ != oracle)
            continue;
        iconv_t a = iconv_open("UTF-8", glibc);
        iconv_t b = iconv_open(glibc, "UTF-8");
        if (a != iconv_t(-1) && b != iconv_t(-1)) {
            kind_ = Kind::Iconv;
            toUtf8_ = a;
            fromUtf8_ = b;
            return;
        }
        if (a != iconv_t(-1))
            iconv_close(a);
        if (b != iconv_t(-1))
            iconv_close(b);
    }
}

ClientCharset::~ClientCharset()
{
    if (toUtf8_)
        iconv_close(iconv_t(toUtf8_));
    if (fromUtf8_)
        iconv_close(iconv_t(fromUtf8_));
}

ClientCharset::ClientCharset(ClientCharset&& other) noexcept
    : kind_(other.kind_), name_(std::move(other.name_)), toUtf8_(other.toUtf8_), fromUtf8_(other.fromUtf8_)
{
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
    case Kind::Iconv:
        return convert(toUtf8_, bytes, false);
    }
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
            i += std::max<size_t>(1, utf8Length(p + i, utf8.size() - i));
        }
        return r;
    }
    case Kind::Iconv:
        return convert(fromUtf8_, utf8, true);
    }
    return utf8;
}
