#pragma once

#include <cstddef>
#include <string>

// Follows a statement line by line as it is typed: whether the text so far is inside a string,
// a quoted name or a block comment, and whether the last line ends the statement with ";".
// Each line is looked at once, so a statement of n lines costs O(n), not O(n^2).
class StatementScanner
{
public:
    // Scans one more line; the offset of its ";" when that is the line's last significant
    // character outside strings and comments (a "--" comment may follow it), else npos.
    size_t addLine(const std::string& line);
    // A string, quoted name or block comment is still open after the last line.
    bool open() const { return state_ != State::Code; }
    // Significant tokens seen so far, counted roughly (enough to tell a unit's header).
    int tokens() const { return tokens_; }
    void reset();

private:
    enum class State
    {
        Code,
        String,       // '...'
        QString,      // q'x...x'
        QuotedName,   // "..."
        BlockComment, // /* ... */
    };
    State state_ = State::Code;
    char close_ = 0; // the closing delimiter of a q-string
    int tokens_ = 0;
};
