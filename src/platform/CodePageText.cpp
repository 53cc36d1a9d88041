#include "platform/CodePageText.h"

#include <algorithm>
#include <limits>
#include <windows.h>

namespace {

constexpr char16_t kReplacement = 0xFFFD;

// The conversion's own limit is an int; longer input goes in pieces of whole characters.
constexpr qsizetype kMaxPiece = std::numeric_limits<int>::max() / 4;

// One code page as the decoder uses it.
struct Page
{
    unsigned codePage;
    DWORD flags; // MB_ERR_INVALID_CHARS, or 0 for the few code pages that refuse it
    int maxChar; // the longest character in bytes
};

Page PageOf(unsigned codePage)
{
    CPINFO info = {};
    const int maxChar = GetCPInfo(codePage, &info) && info.MaxCharSize > 0 ? int(info.MaxCharSize) : 1;
    DWORD flags = MB_ERR_INVALID_CHARS;
    if (MultiByteToWideChar(codePage, flags, "a", 1, nullptr, 0) == 0 &&
        GetLastError() == ERROR_INVALID_FLAGS)
        flags = 0;
    return {codePage, flags, maxChar};
}

// UTF-16 units of a strict conversion (any invalid or incomplete character fails it); -1 on failure.
int StrictLength(const Page& page, const char* bytes, qsizetype size)
{
    if (size == 0)
        return 0;
    const int units = MultiByteToWideChar(page.codePage, page.flags, bytes, int(size), nullptr, 0);
    return units > 0 ? units : -1;
}

void AppendStrict(const Page& page, const char* bytes, qsizetype size, int units, QString& out)
{
    if (units == 0)
        return;
    const qsizetype at = out.size();
    out.resize(at + units);
    MultiByteToWideChar(page.codePage, page.flags, bytes, int(size),
                        reinterpret_cast<wchar_t*>(out.data() + at), units);
}

// Character by character, for input that holds something invalid: each position takes the
// shortest run of bytes that is one valid character, or is marked and passed by one byte.
qsizetype DecodeSlowly(const Page& page, const char* bytes, qsizetype size, QString& out, bool holdTail)
{
    qsizetype i = 0;
    while (i < size) {
        const qsizetype left = size - i;
        bool taken = false;
        for (int length = 1; length <= page.maxChar && length <= left; ++length) {
            wchar_t units[4];
            const int got = MultiByteToWideChar(page.codePage, page.flags, bytes + i, length, units, 4);
            if (got > 0) {
                out.append(QStringView(reinterpret_cast<const char16_t*>(units), got));
                i += length;
                taken = true;
                break;
            }
        }
        if (taken)
            continue;
        if (holdTail && left < page.maxChar)
            return i;
        out.append(QChar(kReplacement));
        ++i;
    }
    return size;
}

// One piece of at most kMaxPiece bytes.
qsizetype DecodePiece(const Page& page, const char* bytes, qsizetype size, QString& out, bool holdTail)
{
    const int whole = StrictLength(page, bytes, size);
    if (whole >= 0) {
        AppendStrict(page, bytes, size, whole, out);
        return size;
    }
    // Most often only the last character was cut by the end of a read: the rest goes in one call.
    if (holdTail) {
        for (qsizetype cut = 1; cut < page.maxChar && cut < size; ++cut) {
            const int units = StrictLength(page, bytes, size - cut);
            if (units >= 0) {
                AppendStrict(page, bytes, size - cut, units, out);
                return size - cut + DecodeSlowly(page, bytes + size - cut, cut, out, true);
            }
        }
    }
    return DecodeSlowly(page, bytes, size, out, holdTail);
}

} // namespace

namespace CodePageText {

unsigned ActiveCodePage()
{
    return GetACP();
}

bool IsUsable(unsigned codePage)
{
    return codePage != 0 && IsValidCodePage(codePage);
}

qsizetype Decode(unsigned codePage, QByteArrayView bytes, QString& out, bool holdTail)
{
    const Page page = PageOf(codePage);
    qsizetype done = 0;
    while (bytes.size() - done > kMaxPiece) {
        // A piece that is not the last holds back its cut character for the next one.
        done += DecodePiece(page, bytes.data() + done, kMaxPiece, out, true);
    }
    return done + DecodePiece(page, bytes.data() + done, bytes.size() - done, out, holdTail);
}

QByteArray Encode(unsigned codePage, QStringView text)
{
    QByteArray out;
    qsizetype done = 0;
    while (done < text.size()) {
        qsizetype piece = std::min(text.size() - done, kMaxPiece);
        // A surrogate pair stays in one piece.
        if (done + piece < text.size() && text.at(done + piece - 1).isHighSurrogate())
            --piece;
        const auto* units = reinterpret_cast<const wchar_t*>(text.utf16() + done);
        const int size = WideCharToMultiByte(codePage, 0, units, int(piece), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            const qsizetype at = out.size();
            out.resize(at + size);
            WideCharToMultiByte(codePage, 0, units, int(piece), out.data() + at, size, nullptr, nullptr);
        }
        done += piece;
    }
    return out;
}

} // namespace CodePageText
