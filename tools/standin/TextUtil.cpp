/*
 * Byte-level string helpers: case folding and comparison with the C ctype functions, trimming,
 * quote-aware word splitting, SQL*Plus-style abbreviations, integer checks and SQL string literal
 * quoting and unquoting. Widths and column cuts treat text as UTF-8 by counting only bytes that
 * start a code point.
 */
#include "TextUtil.h"

#include <cctype>
#include <charconv>

// Folds byte by byte through the C ctype functions, so only single-byte characters the current
// locale knows change case.
std::string TextUtil::upper(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::string TextUtil::lower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::string TextUtil::trim(std::string_view s)
{
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

std::string TextUtil::trimRight(std::string_view s)
{
    size_t e = s.size();
    while (e > 0 && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(0, e));
}

bool TextUtil::iequals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool TextUtil::istartsWith(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

// Quotes may start or end inside a word and are dropped: a 'b c' d gives {"a", "b c", "d"}, and an
// unclosed quote runs to the end of the input.
std::vector<std::string> TextUtil::splitWords(std::string_view s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size())
            break;
        std::string w;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) {
            if (s[i] == '\'' || s[i] == '"') {
                char q = s[i++];
                while (i < s.size() && s[i] != q)
                    w += s[i++];
                if (i < s.size())
                    ++i;
            } else {
                w += s[i++];
            }
        }
        words.push_back(w);
    }
    return words;
}

// Stops at a ";" as well, so "exit;" yields "exit"; empty or blank input yields an empty string.
std::string TextUtil::firstWord(std::string_view s)
{
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
        ++i;
    size_t b = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != ';')
        ++i;
    return std::string(s.substr(b, i - b));
}

// With command DESCRIBE and minLen 4, "DESC" and "describe" match, while "DES" is too short and
// "DESCRIBEX" is too long.
bool TextUtil::abbrev(std::string_view word, std::string_view command, size_t minLen)
{
    return word.size() >= minLen && word.size() <= command.size() &&
           iequals(word, command.substr(0, word.size()));
}

bool TextUtil::isIdentChar(unsigned char c)
{
    // Every byte of 0x80 or above counts, so the bytes of any UTF-8 letter stay inside an
    // identifier.
    return std::isalnum(c) || c == '_' || c == '$' || c == '#' || c >= 0x80;
}

// Continuation bytes have the bit pattern 10xxxxxx and are skipped; "é" in UTF-8 is two bytes but
// one column.
size_t TextUtil::displayWidth(std::string_view s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

// The cut happens at the start of the (n+1)-th code point, so the continuation bytes of the n-th
// are kept and no character is split.
std::string TextUtil::takeColumns(std::string_view s, size_t n)
{
    size_t cols = 0, i = 0;
    for (; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (cols == n)
                break;
            ++cols;
        }
    }
    return std::string(s.substr(0, i));
}

std::string TextUtil::join(const std::vector<std::string>& parts, std::string_view sep)
{
    std::string r;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            r += sep;
        r += parts[i];
    }
    return r;
}

bool TextUtil::isInteger(std::string_view s)
{
    // An optional sign followed by at least one digit; "", "+" and "-" are not integers.
    size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i >= s.size())
        return false;
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

std::optional<long long> TextUtil::toInteger(std::string_view s)
{
    if (!isInteger(s))
        return std::nullopt;
    // The plus sign is removed first because std::from_chars does not accept a leading "+"; a
    // value beyond 64 bits makes it report an error, giving nullopt.
    if (s[0] == '+')
        s.remove_prefix(1);
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return v;
}

// O'Brien becomes 'O''Brien'.
std::string TextUtil::quoteLiteral(std::string_view s)
{
    std::string r = "'";
    for (char c : s) {
        r += c;
        if (c == '\'')
            r += '\'';
    }
    return r + "'";
}

// Drops an N prefix first, so n'..' and nq'..' take the same paths as '..' and q'..'.
std::string TextUtil::literalValue(std::string_view s)
{
    if (!s.empty() && (s[0] == 'n' || s[0] == 'N'))
        s.remove_prefix(1);
    // Removes q, the quote and the opening delimiter, then the closing delimiter and quote:
    // q'[ab]' has seven bytes and yields substr(3, 2) = "ab".
    if (!s.empty() && (s[0] == 'q' || s[0] == 'Q'))
        return s.size() >= 5 ? std::string(s.substr(3, s.size() - 5)) : std::string();
    if (s.size() < 2)
        return {};
    std::string r;
    // Strips the outer quotes and collapses each doubled quote: 'it''s' yields it's.
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        r += s[i];
        if (s[i] == '\'' && i + 2 < s.size() && s[i + 1] == '\'')
            ++i;
    }
    return r;
}
