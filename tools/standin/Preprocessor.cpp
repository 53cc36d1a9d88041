/*
 * Applies conditional compilation to PL/SQL source. It lexes the text, walks only the non-trivia
 * tokens, and keeps a stack of open $IF frames that decides whether the current region is active.
 * Directive tokens and every token of an inactive branch are blanked in a copy of the source,
 * keeping line breaks, so offsets, lines and columns of the kept code do not move. Each condition
 * is rewritten with compile-time values in place of inquiry names and evaluated by
 * StatementRunner::evaluate inside a CASE expression. The first active $ERROR fills the result's
 * error and its position.
 */
#include "Preprocessor.h"

#include "SqlLexer.h"
#include "StatementRunner.h"
#include "TextUtil.h"

#include <vector>

namespace {

// The value a name has at compile time, as SQL text; empty when unknown (NULL).
std::string staticValue(const std::string& name, const std::string& unit, int line,
                        const std::map<std::string, std::string>& flags)
{
    // Fixed version and release that the VERSION, RELEASE and VER_LE_ names are answered from.
    static const int version = 23, release = 0;
    if (name == "DBMS_DB_VERSION.VERSION")
        return std::to_string(version);
    if (name == "DBMS_DB_VERSION.RELEASE")
        return std::to_string(release);
    if (name.rfind("DBMS_DB_VERSION.VER_LE_", 0) == 0) {
        // The prefix "DBMS_DB_VERSION.VER_LE_" is 23 characters. With VER_LE_23_1, v is 23 and r
        // is 1, so 0 <= 1 gives TRUE. With VER_LE_22, r is -1 and 23 < 22 fails, so the result is
        // FALSE.
        std::string rest = name.substr(23);
        int v = std::atoi(rest.c_str());
        int r = rest.find('_') != std::string::npos ? std::atoi(rest.c_str() + rest.find('_') + 1) : -1;
        bool le = version < v || (version == v && (r < 0 || release <= r));
        return le ? "TRUE" : "FALSE";
    }
    if (name == "$$PLSQL_UNIT")
        return TextUtil::quoteLiteral(unit);
    if (name == "$$PLSQL_LINE")
        return std::to_string(line);
    // Owner and type are not known here, so both read as NULL.
    if (name == "$$PLSQL_UNIT_OWNER" || name == "$$PLSQL_UNIT_TYPE")
        return "NULL";
    // Any other $$ name is a PLSQL_CCFLAGS entry, looked up without its "$$". An unset flag is
    // NULL, and a set one is pasted in as written.
    if (name.rfind("$$", 0) == 0) {
        auto it = flags.find(name.substr(2));
        if (it == flags.end())
            return "NULL";
        return it->second;
    }
    // Empty means the name has no compile-time value, and the caller copies the token's own text.
    return {};
}

} // namespace

Preprocessor::Result Preprocessor::run(const std::string& source, const std::string& unit,
                                       const std::map<std::string, std::string>& flags, StatementRunner& sql)
{
    Result r;
    r.text = source;
    // Without a '$' there can be no directive, so the text comes back unchanged and unlexed.
    if (source.find('$') == std::string::npos)
        return r;
    SqlLexer lexer(source);
    const auto& all = lexer.all();
    std::vector<size_t> sig;
    for (size_t i = 0; i < all.size(); ++i)
        if (!all[i].isTrivia())
            sig.push_back(i);
    auto at = [&](size_t k) -> const SqlToken& { return all[sig[k]]; };
    // A directive is "$" followed by a word: $IF, $THEN, $ELSIF, $ELSE, $END, $ERROR.
    auto directive = [&](size_t k) -> std::string {
        // "$$NAME" is an inquiry name, not a directive, so a second '$' rules it out.
        if (k < sig.size() && at(k).kind == SqlToken::Word && at(k).text[0] == '$' && at(k).text.size() > 1 &&
            at(k).text[1] != '$')
            return TextUtil::upper(at(k).text.substr(1));
        return {};
    };
    auto blank = [&](size_t from, size_t to) {
        for (size_t c = from; c < to && c < r.text.size(); ++c)
            if (r.text[c] != '\n')
                r.text[c] = ' ';
    };
    auto condition = [&](size_t from, size_t to) -> bool {
        std::string expr;
        for (size_t k = from; k < to; ++k) {
            const SqlToken& t = at(k);
            std::string name = t.upper;
            size_t j = k;
            // A dotted name is read as one name from three tokens (WORD . WORD), so
            // DBMS_DB_VERSION.VER_LE_19 is looked up whole and k skips past it.
            if (t.kind == SqlToken::Word && j + 2 < to && at(j + 1).isSymbol(".")) {
                name += "." + at(j + 2).upper;
                j += 2;
            }
            std::string v = t.kind == SqlToken::Word ? staticValue(name, unit, t.line, flags) : "";
            if (!v.empty()) {
                expr += " " + v;
                k = j;
            } else if (t.kind == SqlToken::Word && name.find('.') != std::string::npos) {
                expr += " NULL";
                k = j;
            } else {
                expr += " " + t.text;
            }
        }
        OraError error;
        // A failed evaluation counts as false, and its error is dropped.
        auto value = sql.evaluate("CASE WHEN (" + expr + ") THEN 1 ELSE 0 END", error);
        return value && *value == "1";
    };
    // Tokens of a branch not taken are blanked one by one; the directives always are.
    auto blankTokens = [&](size_t from, size_t to) {
        // The range is inclusive, so the directive tokens at both ends are blanked as well.
        for (size_t j = from; j <= to && j < sig.size(); ++j)
            blank(at(j).offset, at(j).offset + at(j).text.size());
    };
    struct Frame
    {
        bool parentActive;
        bool taken; // a branch of this $IF was chosen already
    };
    std::vector<Frame> stack;
    bool active = true;
    for (size_t k = 0; k < sig.size(); ++k) {
        const std::string d = directive(k);
        if (d == "IF" || d == "ELSIF") {
            size_t then = k + 1;
            while (then < sig.size() && directive(then) != "THEN")
                ++then;
            if (d == "IF") {
                // Inside an inactive region the condition is never evaluated, and a nested $IF
                // stays inactive whatever it says.
                bool cond = active && condition(k + 1, then);
                stack.push_back({active, cond});
                active = cond;
            } else if (!stack.empty()) {
                Frame& f = stack.back();
                // An $ELSIF is taken only when its parent is active and no earlier branch of the
                // same $IF was chosen.
                bool cond = f.parentActive && !f.taken && condition(k + 1, then);
                f.taken = f.taken || cond;
                active = cond;
            }
            // This blanks from the directive through $THEN, condition included. With no $THEN,
            // then reaches sig.size(), and everything to the end is blanked.
            blankTokens(k, then);
            k = then;
        } else if (d == "ELSE" && !stack.empty()) {
            Frame& f = stack.back();
            active = f.parentActive && !f.taken;
            f.taken = true;
            blankTokens(k, k);
        } else if (d == "END" && !stack.empty()) {
            active = stack.back().parentActive;
            stack.pop_back();
            blankTokens(k, k);
        } else if (d == "ERROR") {
            size_t end = k + 1;
            while (end < sig.size() && directive(end) != "END")
                ++end;
            // Only string literals build the message, so $ERROR 'bad ' || 'flag' $END gives
            // "PLS-00179: $ERROR: bad flag". Only the first active $ERROR is kept.
            if (active && !r.error) {
                std::string text;
                for (size_t j = k + 1; j < end; ++j)
                    text += at(j).kind == SqlToken::String ? TextUtil::literalValue(at(j).text) : "";
                r.error = "PLS-00179: $ERROR: " + text;
                r.line = at(k).line;
                r.col = at(k).col;
            }
            blankTokens(k, end);
            k = end;
        } else if (!active) {
            blankTokens(k, k);
        }
    }
    return r;
}
