#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small string helpers shared by the client and the admin tool.
class TextUtil
{
public:
    static std::string upper(std::string_view s);
    static std::string lower(std::string_view s);
    static std::string trim(std::string_view s);
    static std::string trimRight(std::string_view s);
    static bool iequals(std::string_view a, std::string_view b);
    static bool istartsWith(std::string_view s, std::string_view prefix);
    // Splits on blanks; single or double quotes group words and are removed.
    static std::vector<std::string> splitWords(std::string_view s);
    static std::string firstWord(std::string_view s);
    // True when word is an abbreviation of command at least minLen long (SQL*Plus style).
    static bool abbrev(std::string_view word, std::string_view command, size_t minLen);
    static bool isIdentChar(unsigned char c);
    // Display width of UTF-8 text (one column per code point).
    static size_t displayWidth(std::string_view s);
    // First n display columns of s.
    static std::string takeColumns(std::string_view s, size_t n);
    static std::string join(const std::vector<std::string>& parts, std::string_view sep);
    static bool isInteger(std::string_view s);
    // The value of an integer literal; nullopt when it is not one or does not fit 64 bits.
    static std::optional<long long> toInteger(std::string_view s);
    // s as a SQL string literal: in single quotes, quotes inside doubled.
    static std::string quoteLiteral(std::string_view s);
    // The value of a string literal as written: '..', N'..', q'[..]' or nq'[..]'.
    static std::string literalValue(std::string_view literal);
};
