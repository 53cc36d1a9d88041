#pragma once

#include "SqlToken.h"

#include <string>
#include <vector>

// Splits SQL / PL/SQL text into tokens; strings, quoted names and comments stay whole.
class SqlLexer
{
public:
    explicit SqlLexer(const std::string& text);

    // Every token including blanks and comments, so the text can be rebuilt.
    const std::vector<SqlToken>& all() const { return tokens_; }
    // Tokens without blanks and comments.
    std::vector<SqlToken> significant() const;
    // A string, quoted name or block comment ran to the end of the text.
    bool unterminated() const { return unterminated_; }
    // Position just past the text, for "end-of-file" diagnostics.
    int endLine() const { return endLine_; }
    int endCol() const { return endCol_; }

private:
    std::vector<SqlToken> tokens_;
    bool unterminated_ = false;
    int endLine_ = 1;
    int endCol_ = 1;
};
