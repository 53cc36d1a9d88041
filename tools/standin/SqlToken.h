#pragma once

#include <cstddef>
#include <string>

// One lexical unit of SQL or PL/SQL text, with where it starts.
struct SqlToken
{
    enum Kind
    {
        Word,
        QuotedIdent,
        String,
        Number,
        Symbol,
        Comment,
        Space
    };
    Kind kind = Space;
    std::string text;  // as written
    std::string upper; // upper-cased text for words, else same as text
    size_t offset = 0;
    int line = 1; // 1-based
    int col = 1;  // 1-based, in bytes

    bool isWord(const char* w) const { return kind == Word && upper == w; }
    bool isSymbol(const char* s) const { return kind == Symbol && text == s; }
    bool isTrivia() const { return kind == Space || kind == Comment; }
};
