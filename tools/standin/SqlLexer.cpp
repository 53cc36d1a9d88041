/*
 * Cuts SQL or PL/SQL text into tokens in one left-to-right pass, each token recording its byte
 * offset, its 1-based line and column, and an upper-cased copy if it is a word. Each token starts
 * where the previous one ended, so blanks and comments are tokens too, and significant() filters
 * them out for callers that only parse. A string, quoted name or block comment that is never
 * closed runs to the end of the text and sets the unterminated flag instead of failing.
 */
#include "SqlLexer.h"

#include "TextUtil.h"

#include <cctype>

SqlLexer::SqlLexer(const std::string& s)
{
    size_t i = 0;
    int line = 1;
    size_t lineStart = 0;
    // Moves i to end while counting the newlines passed, so line and lineStart stay right for the
    // next token; a string or comment spanning lines bumps line once per newline inside it.
    auto advanceTo = [&](size_t end) {
        for (size_t k = i; k < end && k < s.size(); ++k)
            if (s[k] == '\n') {
                ++line;
                lineStart = k + 1;
            }
        i = end;
    };
    while (i < s.size()) {
        SqlToken t;
        t.offset = i;
        t.line = line;
        t.col = int(i - lineStart) + 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t end = i + 1;
        if (std::isspace(c)) {
            t.kind = SqlToken::Space;
            while (end < s.size() && std::isspace(static_cast<unsigned char>(s[end])))
                ++end;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            t.kind = SqlToken::Comment;
            // The line comment stops before its newline, which then starts the next Space token.
            end = s.find('\n', i);
            if (end == std::string::npos)
                end = s.size();
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            t.kind = SqlToken::Comment;
            end = s.find("*/", i + 2);
            if (end == std::string::npos) {
                unterminated_ = true;
                end = s.size();
            } else {
                end += 2;
            }
        } else if (((c == 'q' || c == 'Q') && i + 2 < s.size() && s[i + 1] == '\'') ||
                   ((c == 'n' || c == 'N') && i + 3 < s.size() && (s[i + 1] == 'q' || s[i + 1] == 'Q') &&
                    s[i + 2] == '\'')) {
            // Alternative quoting q'[...]', nq'[...]'.
            t.kind = SqlToken::String;
            // q is the index of the q itself, one further for nq'..'; the delimiter then sits at q
            // + 2, which the bounds checks above guarantee exists.
            const size_t q = c == 'n' || c == 'N' ? i + 1 : i;
            char open = s[q + 2];
            // An opening bracket closes with its partner and any other delimiter closes itself,
            // e.g. q'!it's!' ends only at the "!'" pair, so the inner quote stays in the string.
            char close = open == '[' ? ']' : open == '(' ? ')' : open == '{' ? '}' : open == '<' ? '>' : open;
            size_t k = q + 3;
            end = std::string::npos;
            for (; k + 1 < s.size(); ++k)
                if (s[k] == close && s[k + 1] == '\'') {
                    end = k + 2;
                    break;
                }
            if (end == std::string::npos) {
                unterminated_ = true;
                end = s.size();
            }
        } else if (c == '\'' || ((c == 'n' || c == 'N') && i + 1 < s.size() && s[i + 1] == '\'')) {
            t.kind = SqlToken::String;
            size_t k = c == '\'' ? i + 1 : i + 2;
            end = std::string::npos;
            while (k < s.size()) {
                if (s[k] == '\'') {
                    // A doubled quote is an escaped quote, not the end: 'it''s' lexes as one
                    // String token.
                    if (k + 1 < s.size() && s[k + 1] == '\'') {
                        k += 2;
                        continue;
                    }
                    end = k + 1;
                    break;
                }
                ++k;
            }
            if (end == std::string::npos) {
                unterminated_ = true;
                end = s.size();
            }
        } else if (c == '"') {
            t.kind = SqlToken::QuotedIdent;
            // Quoted names have no escape: the next double quote ends them.
            end = s.find('"', i + 1);
            if (end == std::string::npos) {
                unterminated_ = true;
                end = s.size();
            } else {
                ++end;
            }
        } else if (std::isdigit(c) ||
                   (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            t.kind = SqlToken::Number;
            // A dot followed by another dot ends the number, so a range such as 1..10 lexes as
            // Number "1", Symbol "..", Number "10".
            while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) ||
                                      (s[end] == '.' && (end + 1 >= s.size() || s[end + 1] != '.'))))
                ++end;
            // An exponent is taken only when at least one digit follows the e and its optional
            // sign; in "1ex" the number is "1" and "ex" becomes a Word.
            if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
                size_t k = end + 1;
                if (k < s.size() && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
                    end = k;
                    while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end])))
                        ++end;
                }
            }
        } else if (TextUtil::isIdentChar(c)) {
            t.kind = SqlToken::Word;
            while (end < s.size() && TextUtil::isIdentChar(static_cast<unsigned char>(s[end])))
                ++end;
        } else {
            t.kind = SqlToken::Symbol;
            // Two-character operators are tried first; anything else stays a one-character Symbol,
            // since end is still i + 1.
            static const char* pairs[] = {
                ":=", "||", "<=", ">=", "<>", "!=", "=>", "..", "**", "^=", "<<", ">>"};
            for (const char* p : pairs)
                if (s.compare(i, 2, p) == 0) {
                    end = i + 2;
                    break;
                }
        }
        t.text = s.substr(i, end - i);
        t.upper = t.kind == SqlToken::Word ? TextUtil::upper(t.text) : t.text;
        advanceTo(end);
        tokens_.push_back(std::move(t));
    }
    endLine_ = line;
    endCol_ = int(s.size() - lineStart) + 1;
}

std::vector<SqlToken> SqlLexer::significant() const
{
    // Copies the non-blank, non-comment tokens in their original order.
    std::vector<SqlToken> r;
    r.reserve(tokens_.size());
    for (const auto& t : tokens_)
        if (!t.isTrivia())
            r.push_back(t);
    return r;
}
