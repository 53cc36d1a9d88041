/*
 * Tracks, across the lines of one statement as they arrive, whether the text is inside a string,
 * q-string, quoted name or block comment, and where a line ends the statement with ";". The state
 * and the q-string closer persist between addLine calls, so a literal opened on one line is closed
 * on a later one. reset() must be called before the next statement starts.
 */
#include "StatementScanner.h"

#include "TextUtil.h"

#include <cctype>

// Clears the carried state so the next statement starts outside any string or comment with a zero
// token count.
void StatementScanner::reset()
{
    state_ = State::Code;
    close_ = 0;
    tokens_ = 0;
}

size_t StatementScanner::addLine(const std::string& s)
{
    size_t semicolon = std::string::npos; // set while the last significant character is ";"
    size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        switch (state_) {
        case State::String:
            if (c == '\'') {
                // A doubled quote is an escaped quote inside the literal, so both characters are
                // skipped and the string stays open.
                if (i + 1 < s.size() && s[i + 1] == '\'') {
                    i += 2;
                    continue;
                }
                state_ = State::Code;
            }
            ++i;
            continue;
        case State::QString:
            // A q-string ends only at its closing delimiter directly followed by a quote: in
            // q'[a]b]' the first "]" is text and the string closes at "]'".
            if (c == close_ && i + 1 < s.size() && s[i + 1] == '\'') {
                state_ = State::Code;
                i += 2;
                continue;
            }
            ++i;
            continue;
        case State::QuotedName:
            if (c == '"')
                state_ = State::Code;
            ++i;
            continue;
        case State::BlockComment:
            if (c == '*' && i + 1 < s.size() && s[i + 1] == '/') {
                state_ = State::Code;
                i += 2;
                continue;
            }
            ++i;
            continue;
        case State::Code:
            break;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '-' && i + 1 < s.size() && s[i + 1] == '-')
            break; // the rest of the line is a comment
        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            state_ = State::BlockComment;
            i += 2;
            continue;
        }
        semicolon = c == ';' ? i : std::string::npos;
        // Counted once per token start: a whole identifier or literal adds one, and each
        // punctuation character adds one.
        ++tokens_;
        // A q or nq right after an identifier character belongs to that word, so in "seq'x'" the
        // quote opens an ordinary string.
        const bool wordBefore = i > 0 && TextUtil::isIdentChar(static_cast<unsigned char>(s[i - 1]));
        // q'x...x' and nq'x...x': the quote char after q starts the string.
        size_t q = i;
        if (!wordBefore && (c == 'n' || c == 'N') && i + 1 < s.size() && (s[i + 1] == 'q' || s[i + 1] == 'Q'))
            ++q;
        if (!wordBefore && (s[q] == 'q' || s[q] == 'Q') && q + 2 < s.size() && s[q + 1] == '\'') {
            const char open = s[q + 2];
            // Bracket openers close with their partner; any other character closes with itself, so
            // q'!a!' ends at "!'".
            close_ = open == '[' ? ']' : open == '(' ? ')' : open == '{' ? '}' : open == '<' ? '>' : open;
            state_ = State::QString;
            i = q + 3;
            continue;
        }
        if (c == '\'') {
            state_ = State::String;
        } else if (c == '"') {
            state_ = State::QuotedName;
        } else if (TextUtil::isIdentChar(static_cast<unsigned char>(c))) {
            // The whole identifier is consumed here, so a q inside a word is never taken as a
            // q-string start.
            while (i + 1 < s.size() && TextUtil::isIdentChar(static_cast<unsigned char>(s[i + 1])) &&
                   s[i + 1] != '\'')
                ++i;
        }
        ++i;
    }
    // A line that ends inside a literal or comment never ends the statement, even if a ";" was
    // marked before it opened.
    return state_ == State::Code ? semicolon : std::string::npos;
}
