/*
 * Turns Oracle SQL text into SQL for SQLite, recording for each output byte the input offset it
 * came from so that errors can point into the original statement. translate() first applies
 * statement-wide rewrites (outer joins, grouping) or flags forms with no mapping; translateText()
 * then lexes, lets rewrites() collect edits keyed by token index, and emits the tokens with them
 * applied: replace swaps tokens [index, end) for new text, prefix inserts text before a token,
 * trailer follows the last one. The passes run in a fixed order, and many skip tokens an earlier
 * pass already put in rw.replace.
 */
#include "SqlTranslator.h"

#include "GroupingRewriter.h"
#include "OuterJoinRewriter.h"
#include "SqlLexer.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <sstream>

// Offsets past the output map to one past the last mapped input offset, so an error at the very
// end points just after the statement; negative offsets and an empty map give 0.
size_t SqlTranslator::Result::originOf(int offset) const
{
    if (offset < 0 || origin.empty())
        return 0;
    if (size_t(offset) >= origin.size())
        return origin.back() + 1;
    return origin[size_t(offset)];
}

// Collects every edit for one statement. sig lists the indexes of the significant tokens and the
// helpers work in sig positions: close(open) returns the position of the ")" matching the "(" at
// open, or sig.size() when it is never closed. Edits are stored under toks indexes (sig[k]), which
// is what translateText walks.
SqlTranslator::Rewrites SqlTranslator::rewrites(const std::vector<SqlToken>& toks, const std::string& user,
                                                const NameResolver* resolver)
{
    Rewrites rw;
    std::vector<size_t> sig; // indexes of the significant tokens
    for (size_t i = 0; i < toks.size(); ++i)
        if (!toks[i].isTrivia())
            sig.push_back(i);
    auto at = [&](size_t k) -> const SqlToken& { return toks[sig[k]]; };
    auto isWord = [&](size_t k, const char* w) { return k < sig.size() && at(k).isWord(w); };
    auto isSym = [&](size_t k, const char* w) { return k < sig.size() && at(k).isSymbol(w); };
    auto close = [&](size_t open) {
        int depth = 0;
        for (size_t k = open; k < sig.size(); ++k) {
            depth += at(k).isSymbol("(") ? 1 : at(k).isSymbol(")") ? -1 : 0;
            if (depth == 0)
                return k;
        }
        return sig.size();
    };
    // Original text of significant tokens [from, to), as written.
    auto text = [&](size_t from, size_t to) {
        if (from >= to || from >= sig.size())
            return std::string();
        size_t b = at(from).offset, e = at(to - 1).offset + at(to - 1).text.size();
        std::string r;
        // Every token from the first up to the end of the last is copied, blanks and comments
        // between them included, so a fragment keeps its layout when it is translated again on its
        // own.
        for (size_t i = sig[from]; i < toks.size() && toks[i].offset < e; ++i)
            r += toks[i].text;
        (void)b;
        return r;
    };
    // Each branch below handles one construct starting at k; only the JSON_TABLE branch moves k
    // past its whole call, and the later passes still scan every token.
    for (size_t k = 0; k < sig.size(); ++k) {
        const SqlToken& t = at(k);
        if (t.kind != SqlToken::Word)
            continue;
        // JSON_TABLE(doc, 'path' COLUMNS (...)) reads from a virtual table made for its column list.
        if (t.upper == "JSON_TABLE" && isSym(k + 1, "(")) {
            // c is the position of the closing ")", comma the first top-level comma separating the
            // document from the path, and columns the COLUMNS keyword after it; when one is
            // missing, the path is not a string literal or COLUMNS has no "(", the call is left
            // unchanged.
            size_t c = close(k + 1);
            int depth = 0;
            size_t comma = c;
            for (size_t j = k + 2; j < c; ++j) {
                depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                if (depth == 0 && at(j).isSymbol(",")) {
                    comma = j;
                    break;
                }
            }
            size_t columns = comma;
            while (columns < c && !at(columns).isWord("COLUMNS"))
                ++columns;
            if (comma >= c || columns >= c || !isSym(columns + 1, "(") ||
                at(comma + 1).kind != SqlToken::String)
                continue;
            auto unquote = [](const std::string& q) { return q.size() >= 2 ? q.substr(1, q.size() - 2) : q; };
            // spec describes the table: the row path, a \x1f separator, the nested path (empty if
            // none), then for each column a \x1e followed by name, type, path, kind letter and
            // nested flag separated by \x1f. JSON_TABLE(doc, '$.items[*]' COLUMNS (id NUMBER PATH
            // '$.id')) gives the path $.items[*], an empty nested path and one column ID, NUMBER,
            // $.id, V, 0.
            std::string spec = unquote(at(comma + 1).text) + "\x1f";
            std::string nestedPath;
            std::string cols;
            bool unsupported = false;
            // One column list, possibly with one NESTED PATH inside it.
            std::function<void(size_t, size_t, bool)> columnList = [&](size_t open, size_t shut,
                                                                       bool nested) {
                // Items are split at top-level commas and at the closing ")" itself, where d drops
                // to -1 but j == shut still ends the last item; each item covers the positions [a,
                // z).
                int d = 0;
                size_t start = open + 1;
                for (size_t j = open + 1; j <= shut; ++j) {
                    d += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                    if (!((d == 0 && at(j).isSymbol(",")) || j == shut))
                        continue;
                    size_t a = start, z = j;
                    start = j + 1;
                    if (a >= z)
                        continue;
                    // NESTED [PATH] 'p' COLUMNS (...) is read recursively with nested set, so its
                    // columns carry flag 1. A second nested path, one inside a nested list, or a
                    // path that is not a literal marks the whole call unsupported instead.
                    if (at(a).isWord("NESTED")) {
                        size_t p = a + 1 + (isWord(a + 1, "PATH") ? 1 : 0);
                        size_t inner = p + 1;
                        while (inner < z && !at(inner).isWord("COLUMNS"))
                            ++inner;
                        if (nested || !nestedPath.empty() || p >= z || at(p).kind != SqlToken::String ||
                            !isSym(inner + 1, "(")) {
                            unsupported = true;
                            continue;
                        }
                        nestedPath = unquote(at(p).text);
                        columnList(inner + 1, close(inner + 1), true);
                        continue;
                    }
                    // A quoted name keeps its case without the quotes and any other is
                    // upper-cased; the default path uses the name as written, so id gives the
                    // column ID read from $.id.
                    std::string name =
                        at(a).kind == SqlToken::QuotedIdent ? unquote(at(a).text) : at(a).upper;
                    std::string type, path = "$." + (at(a).kind == SqlToken::QuotedIdent ? name : at(a).text);
                    // The kind letter is O for FOR ORDINALITY, typed NUMBER, Q when a FORMAT
                    // clause follows, E for EXISTS and V otherwise.
                    char kind = 'V';
                    size_t q = a + 1;
                    if (isWord(q, "FOR") && isWord(q + 1, "ORDINALITY")) {
                        kind = 'O';
                        type = "NUMBER";
                    } else {
                        size_t typeEnd = q;
                        // The type is the text up to the first clause keyword as written, so
                        // VARCHAR2(20 CHAR) stays whole; an explicit PATH literal then overrides
                        // the default path.
                        while (typeEnd < z && !isWord(typeEnd, "PATH") && !isWord(typeEnd, "FORMAT") &&
                               !isWord(typeEnd, "EXISTS") && !isWord(typeEnd, "ERROR") &&
                               !isWord(typeEnd, "NULL") && !isWord(typeEnd, "DEFAULT") &&
                               !isWord(typeEnd, "TRUNCATE"))
                            ++typeEnd;
                        type = text(q, typeEnd);
                        for (size_t m = typeEnd; m < z; ++m) {
                            if (at(m).isWord("FORMAT"))
                                kind = 'Q';
                            if (at(m).isWord("EXISTS"))
                                kind = 'E';
                            if (at(m).isWord("PATH") && m + 1 < z && at(m + 1).kind == SqlToken::String)
                                path = unquote(at(m + 1).text);
                        }
                        // A column written without a type gets VARCHAR2(5) when it is an EXISTS
                        // column and VARCHAR2(4000) otherwise.
                        if (type.empty())
                            type = kind == 'E' ? "VARCHAR2(5)" : "VARCHAR2(4000)";
                    }
                    cols += "\x1e" + name + "\x1f" + type + "\x1f" + path + "\x1f" + kind + "\x1f" +
                            (nested ? "1" : "0");
                }
            };
            columnList(columns + 1, close(columns + 1), false);
            // With unsupported nesting the call is not rewritten, and rw.unsupported points at
            // JSON_TABLE.
            if (unsupported) {
                rw.unsupported = sig[k];
                continue;
            }
            spec += nestedPath + cols;
            // hex is spec written as two lowercase hex digits per byte, and h its 32-bit FNV-1a
            // hash, so an identical column list always yields the same table name: STANDIN_JT_
            // followed by eight uppercase hex digits.
            std::string hex;
            unsigned h = 2166136261u;
            for (unsigned char ch : spec) {
                static const char* digits = "0123456789abcdef";
                hex += digits[ch >> 4];
                hex += digits[ch & 15];
                h = (h ^ ch) * 16777619u;
            }
            char name[32];
            std::snprintf(name, sizeof name, "STANDIN_JT_%08X", h);
            rw.virtualTables.push_back({name, hex});
            // JSON_TABLE( through the matching ")" becomes the quoted table name called with the
            // document expression alone, translated on its own; the path and the columns travel
            // only in the spec.
            rw.replace[sig[k]] = {std::string("\"") + name + "\"(" +
                                      translate(text(k + 2, comma), user, resolver).sql + ")",
                                  sig[c] + 1};
            k = c;
            continue;
        }
        // JSON_OBJECT('k' VALUE v, KEY 'k2' VALUE v2 [NULL ON NULL] [RETURNING ...]), JSON_ARRAY(a, b ...),
        // JSON_ARRAYAGG(x): SQLite's json_object, json_array and json_group_array take plain lists.
        if ((t.upper == "JSON_OBJECT" || t.upper == "JSON_ARRAY" || t.upper == "JSON_ARRAYAGG") &&
            isSym(k + 1, "(")) {
            // Only JSON_ARRAYAGG changes its name; JSON_OBJECT and JSON_ARRAY keep theirs, which
            // SQLite matches regardless of case. Inside the parentheses only top-level words are
            // looked at.
            size_t c = close(k + 1);
            if (t.upper == "JSON_ARRAYAGG")
                rw.replace[sig[k]] = {"json_group_array", sig[k] + 1};
            int depth = 0;
            for (size_t j = k + 2; j < c; ++j) {
                depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                if (depth != 0 || at(j).kind != SqlToken::Word)
                    continue;
                // KEY is dropped only where a pair starts, right after "(" or ","; VALUE turns
                // into the comma SQLite expects between key and value, so JSON_OBJECT(KEY 'a'
                // VALUE x) becomes JSON_OBJECT( 'a' , X).
                bool pairStart = at(j - 1).isSymbol("(") || at(j - 1).isSymbol(",");
                if (at(j).upper == "KEY" && pairStart && t.upper == "JSON_OBJECT") {
                    rw.replace[sig[j]] = {"", sig[j] + 1};
                } else if (at(j).upper == "VALUE" && t.upper == "JSON_OBJECT") {
                    rw.replace[sig[j]] = {",", sig[j] + 1};
                } else if (at(j).upper == "ORDER" && t.upper == "JSON_ARRAYAGG") {
                    // An ORDER BY inside JSON_ARRAYAGG has no json_group_array form here, so the
                    // call is flagged unsupported.
                    rw.unsupported = sig[j];
                    break;
                } else if ((at(j).upper == "NULL" || at(j).upper == "ABSENT") && isWord(j + 1, "ON")) {
                    // NULL ON NULL, ABSENT ON NULL, RETURNING, STRICT and WITH UNIQUE KEYS are
                    // removed together with everything after them up to, but not including, the
                    // closing ")", and the scan stops there.
                    rw.replace[sig[j]] = {"", sig[c]}; // the clauses after the list
                    break;
                } else if (at(j).upper == "RETURNING" || at(j).upper == "STRICT" ||
                           (at(j).upper == "WITH" && isWord(j + 1, "UNIQUE"))) {
                    rw.replace[sig[j]] = {"", sig[c]};
                    break;
                } else if (at(j).upper == "FORMAT" && isWord(j + 1, "JSON")) {
                    // FORMAT JSON after an argument is removed, both words, and the scan goes on.
                    rw.replace[sig[j]] = {"", sig[j + 1] + 1};
                }
            }
            continue;
        }
        // JSON_VALUE(doc, path <clauses>): the clauses become one text argument.
        if ((t.upper == "JSON_VALUE" || t.upper == "JSON_QUERY" || t.upper == "JSON_EXISTS") &&
            isSym(k + 1, "(")) {
            // The call becomes STANDIN_JSON_VALUE, STANDIN_JSON_QUERY or STANDIN_JSON_EXISTS;
            // comma is the top-level comma before the path, or sig.size() when there is none, in
            // which case nothing else changes.
            rw.replace[sig[k]] = {"STANDIN_" + t.upper, sig[k] + 1};
            size_t c = close(k + 1);
            int depth = 0;
            size_t comma = sig.size();
            for (size_t j = k + 2; j < c; ++j) {
                depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                if (depth == 0 && at(j).isSymbol(",")) {
                    comma = j;
                    break;
                }
            }
            // The path is taken to be the one token after the comma; the clauses start at the next
            // word other than FORMAT, or at a further comma, and run to the ")" as one quoted
            // literal argument: JSON_VALUE(d, '$.a' RETURNING NUMBER) turns into
            // STANDIN_JSON_VALUE(D, '$.a' , 'RETURNING NUMBER').
            size_t clause = comma + 2;
            while (clause < c && (at(clause).kind != SqlToken::Word || at(clause).isWord("FORMAT")) &&
                   !at(clause).isSymbol(","))
                ++clause;
            if (comma < c && clause < c)
                rw.replace[sig[clause]] = {", " + TextUtil::quoteLiteral(text(clause, c)) + "", sig[c]};
            continue;
        }
        // expr IS [NOT] JSON [STRICT|LAX] [WITH UNIQUE KEYS]
        if (t.upper == "IS" && k > 0 &&
            (isWord(k + 1, "JSON") || (isWord(k + 1, "NOT") && isWord(k + 2, "JSON")))) {
            // after ends up just past IS [NOT] JSON and its modifiers STRICT, LAX, ALLOW or
            // DISALLOW SCALARS, and WITH or WITHOUT UNIQUE [KEYS].
            bool negated = isWord(k + 1, "NOT");
            size_t after = k + (negated ? 3 : 2);
            while (isWord(after, "STRICT") || isWord(after, "LAX") || isWord(after, "ALLOW") ||
                   isWord(after, "DISALLOW") || isWord(after, "SCALARS"))
                ++after;
            if ((isWord(after, "WITH") || isWord(after, "WITHOUT")) && isWord(after + 1, "UNIQUE"))
                after += isWord(after + 2, "KEYS") ? 3 : 2;
            // The operand: a (qualified) name, or a parenthesized or called expression.
            size_t start = k - 1;
            // For an operand ending in ")", the walk back finds its "(" and then takes one word
            // before it as the function name; the dot loop then adds qualifiers, as in t.doc or
            // s.t.doc.
            if (at(start).isSymbol(")")) {
                int depth = 0;
                for (size_t j = start + 1; j-- > 0;) {
                    depth += at(j).isSymbol(")") ? 1 : at(j).isSymbol("(") ? -1 : 0;
                    if (depth == 0) {
                        start = j;
                        break;
                    }
                }
                if (start > 0 && at(start - 1).kind == SqlToken::Word)
                    --start;
            }
            while (start >= 2 && at(start - 1).isSymbol(".") && at(start - 2).kind != SqlToken::Symbol)
                start -= 2;
            // The operand is opened with (STANDIN_IS_JSON( and the words from IS through the last
            // modifier become "))": t.doc IS NOT JSON STRICT turns into (NOT STANDIN_IS_JSON(T.DOC
            // )).
            rw.prefix[sig[start]] += negated ? "(NOT STANDIN_IS_JSON(" : "(STANDIN_IS_JSON(";
            rw.replace[sig[k]] = {"))", sig[after - 1] + 1};
            continue;
        }
        // Oracle sorts NULL as the largest value, SQLite as the smallest.
        if (t.upper == "ORDER" && isWord(k + 1, "BY") &&
            !(k >= 3 && at(k - 1).isSymbol("(") && isWord(k - 2, "GROUP"))) {
            // An ORDER BY right after GROUP ( belongs to WITHIN GROUP, which the LISTAGG branch
            // handles. Each sort key ends at a top-level comma or where the list stops: a ";", a
            // set operator, FETCH, OFFSET, FOR, a ROWS or RANGE window, or the ")" closing an OVER
            // or a subquery, where depth drops below zero.
            int depth = 0;
            size_t j = k + 2;
            bool descending = false, explicitNulls = false;
            for (; j <= sig.size(); ++j) {
                bool stop = j == sig.size();
                if (!stop) {
                    depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                    stop = depth < 0 ||
                           (depth == 0 &&
                            (at(j).isSymbol(";") || at(j).isWord("FETCH") || at(j).isWord("OFFSET") ||
                             at(j).isWord("FOR") || at(j).isWord("UNION") || at(j).isWord("MINUS") ||
                             at(j).isWord("INTERSECT") || at(j).isWord("ROWS") || at(j).isWord("RANGE")));
                }
                if (stop || (depth == 0 && at(j).isSymbol(","))) {
                    // A key without its own NULLS clause gets Oracle's default written out before
                    // its delimiter: ORDER BY a DESC, b becomes ORDER BY A DESC NULLS FIRST, B
                    // NULLS LAST. The text goes ahead of any prefix the delimiter already has, and
                    // at the very end of the statement into the trailer.
                    if (!explicitNulls) {
                        std::string nulls = descending ? " NULLS FIRST" : " NULLS LAST";
                        if (j < sig.size())
                            rw.prefix[sig[j]] = nulls + rw.prefix[sig[j]];
                        else
                            rw.trailer += nulls;
                    }
                    descending = explicitNulls = false;
                    if (stop)
                        break;
                    continue;
                }
                if (depth == 0 && at(j).isWord("DESC"))
                    descending = true;
                if (depth == 0 && at(j).isWord("NULLS"))
                    explicitNulls = true;
            }
            continue;
        }
        // LISTAGG([DISTINCT] expr [, sep] [ON OVERFLOW ...]) [WITHIN GROUP (ORDER BY keys)]
        if (t.upper == "LISTAGG" && isSym(k + 1, "(")) {
            // flags packs the options for STANDIN_LISTAGG as fields separated by "|": D for
            // DISTINCT or nothing, T to truncate or E, 1 or 0 for WITH or WITHOUT COUNT, the sort
            // keys' direction and null letters, then the overflow indicator. A leading DISTINCT or
            // ALL is removed from the arguments.
            size_t c = close(k + 1);
            std::string flags;
            size_t first = k + 2;
            if (isWord(first, "DISTINCT") || isWord(first, "ALL")) {
                flags += isWord(first, "DISTINCT") ? "D" : "";
                rw.replace[sig[first]] = {"", sig[first] + 1};
            }
            flags += "|";
            int depth = 0;
            bool separator = false;
            size_t overflow = c;
            // separator records whether a top-level comma follows the measure; overflow is the
            // position of ON OVERFLOW, or c when there is none, in which case the option loop
            // below reads nothing.
            for (size_t j = first; j < c; ++j) {
                depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                if (depth == 0 && at(j).isSymbol(","))
                    separator = true;
                if (depth == 0 && at(j).isWord("ON") && isWord(j + 1, "OVERFLOW")) {
                    overflow = j;
                    break;
                }
            }
            std::string indicator = "...";
            bool truncate = false, count = true;
            // Inside ON OVERFLOW, TRUNCATE, a string literal (the indicator, quotes removed) and
            // WITHOUT are picked up; without them the flags say E, "..." and WITH COUNT.
            for (size_t j = overflow + 2; j < c; ++j) {
                if (at(j).isWord("TRUNCATE"))
                    truncate = true;
                else if (at(j).kind == SqlToken::String)
                    indicator = at(j).text.substr(1, at(j).text.size() - 2);
                else if (at(j).isWord("WITHOUT"))
                    count = false;
            }
            flags += std::string(truncate ? "T" : "E") + "|" + (count ? "1" : "0") + "|";
            std::string keys;
            size_t last = c;
            if (isWord(c + 1, "WITHIN") && isWord(c + 2, "GROUP") && isSym(c + 3, "(") &&
                isWord(c + 4, "ORDER") && isWord(c + 5, "BY")) {
                last = close(c + 3);
                size_t from = c + 6;
                depth = 0;
                std::string dirs;
                for (size_t j = from; j <= last; ++j) {
                    depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                    if ((depth == 0 && at(j).isSymbol(",")) || j == last) {
                        size_t stop = j;
                        std::string dir = "A", nulls;
                        // Trailing ASC, DESC, NULLS, FIRST and LAST are peeled off each key and
                        // recorded as A or D plus F or L; a key without NULLS gets L when
                        // ascending and F when descending. The rest of the key is translated on
                        // its own and passed as an extra argument.
                        while (stop > from && at(stop - 1).kind == SqlToken::Word &&
                               (at(stop - 1).upper == "ASC" || at(stop - 1).upper == "DESC" ||
                                at(stop - 1).upper == "FIRST" || at(stop - 1).upper == "LAST" ||
                                at(stop - 1).upper == "NULLS")) {
                            const std::string& w = at(stop - 1).upper;
                            if (w == "DESC")
                                dir = "D";
                            else if (w == "FIRST" || w == "LAST")
                                nulls = w.substr(0, 1);
                            --stop;
                        }
                        if (nulls.empty())
                            nulls = dir == "A" ? "L" : "F";
                        dirs += (dirs.empty() ? "" : ",") + dir + nulls;
                        keys += ", " + translate(text(from, stop), user, resolver).sql;
                        from = j + 1;
                    }
                }
                flags += dirs;
            }
            // LISTAGG ... OVER (...) is the analytic form: it is flagged unsupported and not
            // turned into STANDIN_LISTAGG.
            if (isWord(last + 1, "OVER")) {
                rw.unsupported = sig[k]; // the analytic form
                continue;
            }
            flags += "|" + indicator;
            // LISTAGG(name, ', ') WITHIN GROUP (ORDER BY name DESC) becomes
            // STANDIN_LISTAGG('|E|1|DF|...', NAME, ', ', NAME): the head replaces LISTAGG(, and
            // the tail replaces everything from ON OVERFLOW or the closing ")" through the end of
            // WITHIN GROUP (...). Without a separator NULL is passed in its place.
            rw.replace[sig[k]] = {"STANDIN_LISTAGG(" + TextUtil::quoteLiteral(flags) + ", ", sig[k + 1] + 1};
            std::string tail = (separator ? "" : ", NULL") + keys + ")";
            rw.replace[sig[std::min(overflow, c)]] = {tail, sig[last] + 1};
            continue;
        }
    }
    // The order matters: objects, rownum and expressions skip tokens whose edit is already in
    // rw.replace, so a table or sequence name rewritten by resolveNames is not rewritten again,
    // and dmlAliases reads the end of such an edit to find where the table name stops.
    if (resolver)
        resolveNames(toks, sig, rw, *resolver);
    objects(toks, sig, rw, resolver, user);
    dmlAliases(toks, sig, rw);
    rownum(toks, sig, rw);
    expressions(toks, sig, rw);
    headings(toks, sig, rw);
    return rw;
}

namespace {

// Boundaries an operand cannot reach past.
bool operandBoundary(const SqlToken& t)
{
    // Tells whether a token cannot be inside an operand: keywords that start clauses, conditions
    // and joins, and separator and comparison symbols. expressions uses it to find where a chain
    // may start, where a division applies and where a name operand is no operand; headings uses it
    // to tell an alias from the end of an expression.
    static const std::set<std::string> words = {
        "SELECT",    "WHERE",  "AND",     "OR",        "NOT",     "THEN",    "ELSE",   "WHEN",
        "RETURN",    "BY",     "HAVING",  "ON",        "IN",      "BETWEEN", "LIKE",   "IS",
        "DISTINCT",  "ALL",    "PRIOR",   "DEFAULT",   "SET",     "VALUES",  "CASE",   "START",
        "WITH",      "USING",  "ANY",     "SOME",      "EXISTS",  "UNIQUE",  "FROM",   "ESCAPE",
        "INTO",      "AS",     "OVER",    "PARTITION", "ORDER",   "GROUP",   "UNION",  "MINUS",
        "INTERSECT", "EXCEPT", "END",     "ASC",       "DESC",    "NULLS",   "FIRST",  "LAST",
        "ROWS",      "RANGE",  "FETCH",   "OFFSET",    "CONNECT", "FOR",     "UPDATE", "DELETE",
        "INSERT",    "MERGE",  "TABLE",   "JOIN",      "INNER",   "LEFT",    "RIGHT",  "FULL",
        "OUTER",     "CROSS",  "NATURAL", "IF",        "ELSIF",   "LOOP",    "WHILE",  "EXIT",
        "RETURNING", "BULK",   "COLLECT", "MODEL",     "PIVOT",   "UNPIVOT", "LIMIT"};
    if (t.kind == SqlToken::Word)
        return words.count(t.upper) > 0;
    static const std::set<std::string> symbols = {"(",  ",",  "=",  "<>", "!=", "^=", "<", ">",
                                                  "<=", ">=", ":=", ";",  "=>", "..", ")"};
    return t.kind == SqlToken::Symbol && symbols.count(t.text) > 0;
}

// SQL functions Oracle and SQLite have built in: they are no stored function.
bool knownFunction(const std::string& name)
{
    // Names the objects pass must not send to STANDIN_CALL: built-in functions of either database,
    // plus keywords that may stand before "(" such as EXISTS, IN or VALUES.
    static const std::set<std::string> names = {"COUNT",
                                                "SUM",
                                                "MIN",
                                                "MAX",
                                                "AVG",
                                                "NVL",
                                                "NVL2",
                                                "DECODE",
                                                "UPPER",
                                                "LOWER",
                                                "INITCAP",
                                                "SUBSTR",
                                                "SUBSTRB",
                                                "INSTR",
                                                "LENGTH",
                                                "LENGTHB",
                                                "TRIM",
                                                "LTRIM",
                                                "RTRIM",
                                                "REPLACE",
                                                "TRANSLATE",
                                                "TO_CHAR",
                                                "TO_DATE",
                                                "TO_NUMBER",
                                                "TO_TIMESTAMP",
                                                "ROUND",
                                                "TRUNC",
                                                "COALESCE",
                                                "NULLIF",
                                                "ABS",
                                                "CEIL",
                                                "FLOOR",
                                                "MOD",
                                                "POWER",
                                                "SQRT",
                                                "EXP",
                                                "LN",
                                                "LOG",
                                                "SIGN",
                                                "GREATEST",
                                                "LEAST",
                                                "LPAD",
                                                "RPAD",
                                                "CONCAT",
                                                "CHR",
                                                "ASCII",
                                                "UNISTR",
                                                "ADD_MONTHS",
                                                "MONTHS_BETWEEN",
                                                "LAST_DAY",
                                                "NEXT_DAY",
                                                "EXTRACT",
                                                "CAST",
                                                "DUMP",
                                                "SYS_GUID",
                                                "SYS_CONTEXT",
                                                "USERENV",
                                                "REGEXP_LIKE",
                                                "REGEXP_REPLACE",
                                                "REGEXP_SUBSTR",
                                                "REGEXP_INSTR",
                                                "REGEXP_COUNT",
                                                "LISTAGG",
                                                "ROW_NUMBER",
                                                "RANK",
                                                "DENSE_RANK",
                                                "LAG",
                                                "LEAD",
                                                "FIRST_VALUE",
                                                "LAST_VALUE",
                                                "NTILE",
                                                "RATIO_TO_REPORT",
                                                "STDDEV",
                                                "VARIANCE",
                                                "MEDIAN",
                                                "JSON_VALUE",
                                                "JSON_QUERY",
                                                "JSON_OBJECT",
                                                "JSON_ARRAY",
                                                "JSON_ARRAYAGG",
                                                "JSON_TABLE",
                                                "JSON_EXISTS",
                                                "BITAND",
                                                "HEXTORAW",
                                                "RAWTOHEX",
                                                "NUMTODSINTERVAL",
                                                "NUMTOYMINTERVAL",
                                                "TO_YMINTERVAL",
                                                "TO_DSINTERVAL",
                                                "EMPTY_CLOB",
                                                "EMPTY_BLOB",
                                                "XMLTYPE",
                                                "XMLELEMENT",
                                                "XMLAGG",
                                                "EXISTS",
                                                "IN",
                                                "ANY",
                                                "ALL",
                                                "NOT",
                                                "AND",
                                                "OR",
                                                "VALUES",
                                                "TABLE",
                                                "GROUPING",
                                                "GROUPING_ID",
                                                "ORA_HASH",
                                                "STANDARD_HASH",
                                                "SOUNDEX",
                                                "REVERSE",
                                                "TYPEOF",
                                                "IFNULL",
                                                "IIF",
                                                "PRINTF",
                                                "FORMAT",
                                                "DATE",
                                                "TIME",
                                                "DATETIME",
                                                "JULIANDAY",
                                                "STRFTIME",
                                                "RANDOM",
                                                "HEX",
                                                "QUOTE",
                                                "UNICODE",
                                                "CHAR",
                                                "GLOB",
                                                "LIKE",
                                                "TOTAL",
                                                "GROUP_CONCAT",
                                                "JSON",
                                                "JSON_EXTRACT",
                                                "ROWIDTOCHAR",
                                                "CHARTOROWID",
                                                "NLS_UPPER",
                                                "NLS_LOWER",
                                                "NLSSORT",
                                                "WIDTH_BUCKET",
                                                "TO_CLOB",
                                                "TO_NCHAR",
                                                "TO_NCLOB",
                                                "TO_BLOB",
                                                "CONVERT",
                                                "COMPOSE",
                                                "DECOMPOSE",
                                                "ASCIISTR",
                                                "VSIZE",
                                                "COLLECT",
                                                "CARDINALITY",
                                                "SET",
                                                "MULTISET",
                                                "TREAT",
                                                "DEREF",
                                                "REF",
                                                "VALUE",
                                                "CURSOR",
                                                "OVER",
                                                "WITHIN",
                                                "KEEP",
                                                "FIRST",
                                                "LAST",
                                                "CUME_DIST",
                                                "PERCENT_RANK",
                                                "PERCENTILE_CONT",
                                                "PERCENTILE_DISC",
                                                "CORR",
                                                "COVAR_POP",
                                                "COVAR_SAMP",
                                                "STDDEV_POP",
                                                "STDDEV_SAMP",
                                                "VAR_POP",
                                                "VAR_SAMP",
                                                "NANVL",
                                                "REMAINDER",
                                                "SIN",
                                                "COS",
                                                "TAN",
                                                "ASIN",
                                                "ACOS",
                                                "ATAN",
                                                "ATAN2",
                                                "SINH",
                                                "COSH",
                                                "TANH",
                                                "FROM_TZ",
                                                "SYS_EXTRACT_UTC",
                                                "TZ_OFFSET",
                                                "NEW_TIME",
                                                "CURRENT_DATE",
                                                "CURRENT_TIMESTAMP",
                                                "LOCALTIMESTAMP",
                                                "SYSTIMESTAMP",
                                                "SYSDATE",
                                                "DBTIMEZONE",
                                                "SESSIONTIMEZONE",
                                                "USER",
                                                "UID",
                                                "LNNVL",
                                                "ORA_ROWSCN"};
    // Any name starting with STANDIN_ is also taken as built in.
    return names.count(name) > 0 || name.rfind("STANDIN_", 0) == 0;
}

} // namespace

// Rewrites expressions in five passes over the whole statement: INTERVAL literals, EXTRACT, TRIM
// with FROM, division, then chains of +, - and ||. The literal pass runs first so that unit() can
// treat a rewritten INTERVAL as a single operand.
void SqlTranslator::expressions(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig,
                                Rewrites& rw)
{
    auto at = [&](size_t k) -> const SqlToken& { return toks[sig[k]]; };
    auto isWord = [&](size_t k, const char* w) { return k < sig.size() && at(k).isWord(w); };
    auto isSym = [&](size_t k, const char* w) { return k < sig.size() && at(k).isSymbol(w); };
    auto close = [&](size_t open) {
        int depth = 0;
        for (size_t k = open; k < sig.size(); ++k) {
            depth += at(k).isSymbol("(") ? 1 : at(k).isSymbol(")") ? -1 : 0;
            if (depth == 0)
                return k;
        }
        return sig.size();
    };
    // taken is true when an earlier edit already starts at the token.
    auto taken = [&](size_t k) { return rw.replace.count(sig[k]) > 0; };
    static const std::set<std::string> units = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    // INTERVAL 'n' unit [(p)] [TO unit [(p)]]: the interval's value as the text Oracle shows.
    for (size_t k = 0; k + 2 < sig.size(); ++k) {
        // Only INTERVAL, a string and one of the six units qualifies; end then moves past an
        // optional precision and an optional TO unit with its own precision.
        if (!isWord(k, "INTERVAL") || at(k + 1).kind != SqlToken::String ||
            at(k + 2).kind != SqlToken::Word || !units.count(at(k + 2).upper) || taken(k))
            continue;
        std::string from = at(k + 2).upper, to = from;
        size_t end = k + 3;
        if (isSym(end, "("))
            end = close(end) + 1;
        if (isWord(end, "TO") && end + 1 < sig.size() && units.count(at(end + 1).upper)) {
            to = at(end + 1).upper;
            end += 2;
            if (isSym(end, "("))
                end = close(end) + 1;
        }
        std::string value = TextUtil::trim(TextUtil::literalValue(at(k + 1).text));
        // A leading sign is set aside and written back in front of the result.
        bool negative = !value.empty() && value[0] == '-';
        if (!value.empty() && (value[0] == '-' || value[0] == '+'))
            value = value.substr(1);
        char buf[64];
        if (from == "YEAR" || from == "MONTH") {
            long long y = 0, m = 0;
            // YEAR TO MONTH reads y-m, YEAR alone reads years and MONTH alone months, all folded
            // into months: INTERVAL '1-6' YEAR TO MONTH gives 18 months and the text '+01-06'.
            if (to == "MONTH" && from == "YEAR")
                std::sscanf(value.c_str(), "%lld-%lld", &y, &m);
            else if (from == "YEAR")
                y = std::atoll(value.c_str());
            else
                m = std::atoll(value.c_str());
            long long months = y * 12 + m;
            std::snprintf(buf, sizeof buf, "%c%02lld-%02lld", negative ? '-' : '+', months / 12, months % 12);
        } else {
            // Fields from the first unit on: DAY HH:MI:SS, HH:MI, ...
            double parts[4] = {0, 0, 0, 0};
            // first is where the leading unit falls among DAY, HOUR, MINUTE, SECOND; colons become
            // blanks so each field can be read in turn, and reading stops at the first field that
            // fails. For DAY TO SECOND '2 03:04:05' the parts are 2, 3, 4, 5.
            static const char* order[] = {"DAY", "HOUR", "MINUTE", "SECOND"};
            int first = 0;
            while (first < 4 && from != order[first])
                ++first;
            std::string v = value;
            for (char& c : v)
                if (c == ':')
                    c = ' ';
            std::istringstream in(v);
            for (int p = first; p < 4 && in >> parts[p]; ++p) {
            }
            // The total is rounded to whole seconds and spread back into days and clock time with
            // nine zero fraction digits: INTERVAL '90' MINUTE gives 5400 seconds and '+000000000
            // 01:30:00.000000000'.
            double seconds = parts[0] * 86400 + parts[1] * 3600 + parts[2] * 60 + parts[3];
            long long s = (long long)std::llround(seconds);
            std::snprintf(buf, sizeof buf, "%c%09lld %02lld:%02lld:%02lld.000000000", negative ? '-' : '+',
                          s / 86400, s / 3600 % 24, s / 60 % 60, s % 60);
        }
        // The literal through its last unit or precision is replaced, and k jumps past it.
        rw.replace[sig[k]] = {TextUtil::quoteLiteral(buf), sig[end - 1] + 1};
        k = end - 1;
    }
    // EXTRACT(part FROM value)
    for (size_t k = 0; k + 4 < sig.size(); ++k) {
        if (!isWord(k, "EXTRACT") || !isSym(k + 1, "(") || !isWord(k + 3, "FROM") || taken(k))
            continue;
        // EXTRACT(YEAR FROM d) becomes STANDIN_EXTRACT('YEAR', D); the part must be a single
        // token, and the closing ")" stays.
        rw.replace[sig[k]] = {"STANDIN_EXTRACT(" + TextUtil::quoteLiteral(at(k + 2).upper) + ",",
                              sig[k + 3] + 1};
    }
    // TRIM([LEADING | TRAILING | BOTH] [c] FROM s) -> STANDIN_TRIM('L' | 'T' | 'B', c, s)
    for (size_t k = 0; k + 3 < sig.size(); ++k) {
        if (!isWord(k, "TRIM") || !isSym(k + 1, "(") || taken(k))
            continue;
        // Only a FROM at depth 1, inside TRIM's own parentheses, counts; a plain TRIM(s) has none
        // and is left for SQLite's trim.
        size_t end = close(k + 1), from = 0;
        int depth = 0;
        for (size_t j = k + 1; j < end && j < sig.size(); ++j) {
            depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
            if (depth == 1 && at(j).isWord("FROM")) {
                from = j;
                break;
            }
        }
        if (!from)
            continue;
        // The mode is the first letter of LEADING, TRAILING or BOTH, and B when none is written.
        std::string mode = "B";
        size_t chars = k + 2;
        if (isWord(chars, "LEADING") || isWord(chars, "TRAILING") || isWord(chars, "BOTH")) {
            mode = at(chars).upper.substr(0, 1);
            ++chars;
        }
        const std::string head = "STANDIN_TRIM('" + mode + "', ";
        // Without trim characters a blank is passed: TRIM(LEADING FROM s) becomes
        // STANDIN_TRIM('L', ' ', S). Otherwise the head replaces TRIM( and the mode word, and FROM
        // becomes a comma: TRIM(BOTH 'x' FROM s) becomes STANDIN_TRIM('B', 'x' , S).
        if (chars == from) {
            rw.replace[sig[k]] = {head + "' ',", sig[from] + 1};
        } else {
            rw.replace[sig[k]] = {head, sig[chars - 1] + 1};
            rw.replace[sig[from]] = {",", sig[from] + 1};
        }
    }
    // +, - and ||: each chain a op b op c becomes nested STANDIN_DATE_ADD / STANDIN_DATE_SUB /
    // STANDIN_CONCAT calls: days or intervals added to dates, dates subtracted, numbers computed as
    // numbers, and text joined as Oracle joins it (NULL is empty text, numbers and dates written out).
    std::function<size_t(size_t)> term;
    // Returns the position just past one operand starting at k, after any unary signs, or 0 when
    // its end cannot be told; 0 is never a real end, since an operand takes at least one token.
    // Operands are literals, DATE or TIMESTAMP literals, parenthesized groups, :binds, CASE ...
    // END with nesting, and dotted names, optionally called and followed by OVER (...) or WITHIN
    // GROUP (...).
    auto unit = [&](size_t k) -> size_t {
        while (k < sig.size() && (at(k).isSymbol("+") || at(k).isSymbol("-")))
            ++k;
        if (k >= sig.size())
            return 0;
        if (auto re = rw.replace.find(sig[k]); re != rw.replace.end() && at(k).isWord("INTERVAL")) {
            // Rewritten already (an INTERVAL literal): the operand ends where the rewrite does.
            size_t j = k;
            // The edit's end is a toks index, so positions advance until their toks index reaches
            // it.
            while (j < sig.size() && sig[j] < re->second.second)
                ++j;
            return j;
        }
        const SqlToken& t = at(k);
        if (t.kind == SqlToken::Number || t.kind == SqlToken::String)
            return k + 1;
        if ((t.isWord("DATE") || t.isWord("TIMESTAMP")) && k + 1 < sig.size() &&
            at(k + 1).kind == SqlToken::String)
            return k + 2;
        if (t.isSymbol("(")) {
            size_t c = close(k);
            return c < sig.size() ? c + 1 : 0;
        }
        if (t.isSymbol(":") && k + 1 < sig.size() && at(k + 1).kind == SqlToken::Word)
            return k + 2;
        if (t.isWord("CASE")) {
            int depth = 0;
            for (size_t j = k; j < sig.size(); ++j) {
                if (at(j).isWord("CASE"))
                    ++depth;
                else if (at(j).isWord("END") && --depth == 0)
                    return j + 1;
            }
            return 0;
        }
        if ((t.kind == SqlToken::Word && !operandBoundary(t)) || t.kind == SqlToken::QuotedIdent) {
            size_t j = k + 1;
            while (j + 1 < sig.size() && at(j).isSymbol(".") &&
                   (at(j + 1).kind == SqlToken::Word || at(j + 1).kind == SqlToken::QuotedIdent))
                j += 2;
            if (isSym(j, "(")) {
                size_t c = close(j);
                if (c >= sig.size())
                    return 0;
                j = c + 1;
                // An analytic call: f(...) OVER (...); KEEP (...), WITHIN GROUP (...).
                if (isWord(j, "OVER") && isSym(j + 1, "("))
                    j = close(j + 1) + 1;
                if (isWord(j, "WITHIN") && isWord(j + 1, "GROUP") && isSym(j + 2, "("))
                    j = close(j + 2) + 1;
            }
            return j;
        }
        return 0;
    };
    // term extends a unit over *, / and **, so a * b + c splits at the + only; it returns 0 if any
    // factor cannot be delimited.
    term = [&](size_t k) -> size_t {
        size_t e = unit(k);
        while (e && e < sig.size() && (at(e).isSymbol("*") || at(e).isSymbol("/") || at(e).isSymbol("**")))
            e = unit(e + 1);
        return e;
    };
    // The text goes ahead of anything already inserted before the token after an operand, so a
    // closing ")" lands before an ORDER BY's NULLS LAST added earlier rather than after it.
    auto appendSuffix = [&](size_t end, const std::string& text) {
        if (end < sig.size())
            rw.prefix[sig[end]] = text + rw.prefix[sig[end]];
        else
            rw.trailer = text + rw.trailer;
    };
    // Oracle divides exactly; SQLite divides integers as integers and gives NULL for a zero divisor,
    // where Oracle raises ORA-01476.
    for (size_t k = 1; k + 1 < sig.size(); ++k) {
        // A "/" right after a boundary token is left alone, as is one already rewritten; otherwise
        // a / b becomes A * 1.0 / STANDIN_DIVISOR(B), the 1.0 making SQLite divide as reals. When
        // the divisor cannot be delimited only the * 1.0 is added.
        if (!at(k).isSymbol("/") || rw.replace.count(sig[k]) || operandBoundary(at(k - 1)))
            continue;
        size_t end = unit(k + 1);
        if (end) {
            rw.replace[sig[k]] = {"* 1.0 / STANDIN_DIVISOR(", sig[k] + 1};
            appendSuffix(end, ")");
        } else {
            rw.replace[sig[k]] = {"* 1.0 /", sig[k] + 1};
        }
    }
    // A chain starts at the first token or after a boundary, so its later operands, which follow
    // an operator, never start one of their own. Operators are wrapped left to right: a + b - c
    // becomes STANDIN_DATE_SUB(STANDIN_DATE_ADD(A, B), C), the openings written in reverse before
    // a, each operator becoming a comma and a ")" following its right operand.
    for (size_t k = 0; k < sig.size(); ++k) {
        if (!(k == 0 || operandBoundary(at(k - 1))))
            continue;
        auto isOp = [&](size_t j) {
            return j < sig.size() && (at(j).isSymbol("+") || at(j).isSymbol("-") || at(j).isSymbol("||"));
        };
        size_t end = term(k);
        if (!end || !isOp(end))
            continue;
        std::vector<std::pair<size_t, size_t>> ops; // operator, end of its right operand
        while (end && isOp(end)) {
            size_t right = term(end + 1);
            // The chain ends at an operator an earlier pass already replaced or at an operand that
            // cannot be delimited; the part before it is still wrapped.
            if (!right || taken(end))
                break;
            ops.push_back({end, right});
            end = right;
        }
        if (ops.empty())
            continue;
        std::string open;
        for (auto it = ops.rbegin(); it != ops.rend(); ++it)
            open += at(it->first).isSymbol("+")   ? "STANDIN_DATE_ADD("
                    : at(it->first).isSymbol("-") ? "STANDIN_DATE_SUB("
                                                  : "STANDIN_CONCAT(";
        rw.prefix[sig[k]] += open;
        for (const auto& [op, right] : ops) {
            rw.replace[sig[op]] = {",", sig[op] + 1};
            appendSuffix(right, ")");
        }
    }
}

// Rewrites calls that need another form for SQLite: functions of DBMS_ and UTL_ packages,
// collection casts, XMLTYPE, object constructors, and stored functions the resolver knows.
void SqlTranslator::objects(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw,
                            const NameResolver* resolver, const std::string& user)
{
    auto at = [&](size_t k) -> const SqlToken& { return toks[sig[k]]; };
    auto isSym = [&](size_t k, const char* w) { return k < sig.size() && at(k).isSymbol(w); };
    auto isWord = [&](size_t k, const char* w) { return k < sig.size() && at(k).isWord(w); };
    auto close = [&](size_t open) {
        int depth = 0;
        for (size_t k = open; k < sig.size(); ++k) {
            depth += at(k).isSymbol("(") ? 1 : at(k).isSymbol(")") ? -1 : 0;
            if (depth == 0)
                return k;
        }
        return sig.size();
    };
    // Functions of built-in packages called from SQL: the ones known become SQLite functions, the
    // others are not supported.
    static const std::map<std::string, std::string> packaged = {
        {"DBMS_RANDOM.VALUE", "STANDIN_RANDOM_VALUE"},
        {"DBMS_RANDOM.RANDOM", "random"},
        {"DBMS_RANDOM.STRING", "STANDIN_RANDOM_STRING"},
        {"DBMS_LOB.GETLENGTH", "length"},
        {"DBMS_LOB.SUBSTR", "STANDIN_LOB_SUBSTR"},
        {"DBMS_LOB.INSTR", "instr"},
        {"UTL_RAW.CAST_TO_RAW", ""},
        {"UTL_RAW.CAST_TO_VARCHAR2", ""},
        {"DBMS_UTILITY.GET_TIME", "STANDIN_GET_TIME"}};
    // A [SYS.]DBMS_x.f or UTL_x.f reference not already claimed and not after a "." is looked up
    // in packaged; an unknown one sets rw.unsupported unless it is already set. A known call keeps
    // its arguments and one without gets "()": DBMS_RANDOM.VALUE becomes STANDIN_RANDOM_VALUE().
    // An empty mapping leaves only the parenthesized argument, or NULL when there are no
    // arguments.
    for (size_t k = 0; k + 2 < sig.size(); ++k) {
        const SqlToken& t = at(k);
        size_t p = k;
        if (t.isWord("SYS") && isSym(k + 1, ".") && k + 3 < sig.size())
            p = k + 2;
        const SqlToken& pkg = at(p);
        if (pkg.kind != SqlToken::Word || rw.replace.count(sig[k]) || (k > 0 && isSym(k - 1, ".")) ||
            !(pkg.upper.rfind("DBMS_", 0) == 0 || pkg.upper.rfind("UTL_", 0) == 0) || !isSym(p + 1, ".") ||
            p + 2 >= sig.size() || at(p + 2).kind != SqlToken::Word)
            continue;
        auto known = packaged.find(pkg.upper + "." + at(p + 2).upper);
        if (known == packaged.end()) {
            if (rw.unsupported == size_t(-1))
                rw.unsupported = sig[k];
            continue;
        }
        const bool call = isSym(p + 3, "(");
        rw.replace[sig[k]] = {known->second + (call ? "" : "()"), sig[p + 2] + 1};
        if (!call && known->second.empty())
            rw.replace[sig[k]] = {"NULL", sig[p + 2] + 1};
        k = p + 2;
    }
    static const std::set<std::string> builtin = {"SDO_GEOMETRY",        "SDO_POINT_TYPE",
                                                  "SDO_ELEM_INFO_ARRAY", "SDO_ORDINATE_ARRAY",
                                                  "SDO_DIM_ARRAY",       "SDO_DIM_ELEMENT"};
    static const std::set<std::string> owners = {"SYS", "MDSYS", "PUBLIC"};
    for (size_t k = 0; k + 1 < sig.size(); ++k) {
        const SqlToken& t = at(k);
        if (t.kind != SqlToken::Word || rw.replace.count(sig[k]))
            continue;
        // SYS.XMLTYPE(...), MDSYS.SDO_GEOMETRY(...): the schema goes.
        size_t nameAt = k;
        // Under SYS, MDSYS or PUBLIC the schema is dropped and nameAt points at the name after the
        // dot; the rest of this loop goes by name.
        if (owners.count(t.upper) && isSym(k + 1, ".") && k + 2 < sig.size() &&
            at(k + 2).kind == SqlToken::Word)
            nameAt = k + 2;
        const std::string name = at(nameAt).upper;
        // CAST(MULTISET(query) AS type): the rows as a collection value.
        if (name == "CAST" && isSym(k + 1, "(") && isWord(k + 2, "MULTISET") && isSym(k + 3, "(")) {
            // CAST(MULTISET(SELECT list FROM ...) AS type) needs AS right after the inner ")" and
            // a top-level FROM in the query; type is the last token before the outer ")".
            size_t inner = close(k + 3), outer = close(k + 1);
            if (!isWord(inner + 1, "AS") || outer >= sig.size())
                continue;
            std::string type = at(outer - 1).upper;
            size_t selectAt = k + 4, from = inner;
            int depth = 0;
            for (size_t j = selectAt + 1; j < inner; ++j) {
                depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                if (depth == 0 && at(j).isWord("FROM")) {
                    from = j;
                    break;
                }
            }
            if (!isWord(selectAt, "SELECT") || from >= inner)
                continue;
            std::string element;
            // The resolver gives the collection's element type, which is kept only if the resolver
            // also knows it as a type, so elements of scalar collections are built with an empty
            // type name.
            if (resolver)
                resolver->type("", type, &element);
            // Elements of a scalar type are plain values; of an object type, that type's objects.
            if (!element.empty() && !(resolver && resolver->type("", element, nullptr)))
                element.clear();
            std::string list;
            for (size_t j = selectAt + 1; j < from; ++j)
                list += at(j).text + " ";
            std::string rest;
            for (size_t i = sig[from]; i < sig[inner]; ++i)
                rest += toks[i].text;
            // The select list is copied as written and the FROM part up to the inner ")" is
            // translated on its own. CAST(MULTISET(SELECT x FROM t) AS nums) becomes a scalar
            // subquery joining STANDIN_CONSTRUCT('', x) of each row with ", " between 'NUMS(' and
            // ')', coalesce turning no rows into NUMS().
            std::string elem = "STANDIN_CONSTRUCT(" + TextUtil::quoteLiteral(element) + ", " + list + ")";
            std::string sub = "(SELECT " + TextUtil::quoteLiteral(type + "(") +
                              " || coalesce(group_concat(standin_e, ', '), '') || ')' FROM (SELECT " + elem +
                              " AS standin_e " + translate(rest, user, resolver).sql + "))";
            rw.replace[sig[k]] = {sub, sig[outer] + 1};
            k = outer;
            continue;
        }
        // A stored function: called through STANDIN_CALL('OWNER.[PACKAGE.]NAME', args).
        if (resolver && nameAt == k && !(k > 0 && at(k - 1).isSymbol(".")) && !knownFunction(name)) {
            // A name not taken from under an owner, not after a "." and not built in may be a
            // stored function: up to three dotted parts are gathered and the resolver asked for
            // its qualified name. A dotted name without "(" and not followed by "%", as pkg.f,
            // becomes STANDIN_CALL('qualified'); with "(", STANDIN_CALL('qualified', args) keeps
            // the original ")". A name the resolver does not know falls through to the checks
            // below.
            std::vector<std::string> parts{name};
            size_t j = k;
            while (j + 2 < sig.size() && at(j + 1).isSymbol(".") && at(j + 2).kind == SqlToken::Word &&
                   parts.size() < 3) {
                parts.push_back(at(j + 2).upper);
                j += 2;
            }
            if (!isSym(j + 1, "(") && parts.size() >= 2 && !(j + 1 < sig.size() && at(j + 1).isSymbol("%"))) {
                // A package's function without arguments: pkg.f.
                if (auto qualified = resolver->function(parts)) {
                    rw.replace[sig[k]] = {"STANDIN_CALL(" + TextUtil::quoteLiteral(*qualified) + ")",
                                          sig[j] + 1};
                    k = j;
                    continue;
                }
            }
            if (isSym(j + 1, "(")) {
                if (auto qualified = resolver->function(parts)) {
                    // With no arguments the comma is left out, giving STANDIN_CALL('qualified').
                    bool empty = isSym(j + 2, ")");
                    rw.replace[sig[k]] = {"STANDIN_CALL(" + TextUtil::quoteLiteral(*qualified) +
                                              (empty ? "" : ", "),
                                          sig[j + 1] + 1};
                    k = j + 1;
                    continue;
                }
            }
        }
        // From here on only calls are handled, or XMLTYPE followed by a member; a name after a "."
        // is part of a package reference and is left as it is.
        if (!isSym(nameAt + 1, "(") && !(name == "XMLTYPE" && isSym(nameAt + 1, ".")))
            continue;
        if (nameAt == k && k > 0 && at(k - 1).isSymbol("."))
            continue; // a package's function
        // XMLTYPE(x) and XMLTYPE.member(x) both become STANDIN_XML(x), the member being skipped
        // whatever its name.
        if (name == "XMLTYPE") {
            // XMLTYPE(x), XMLTYPE.CREATEXML(x): the XML text itself.
            size_t open = nameAt + 1;
            if (isSym(open, "."))
                open += 2;
            if (!isSym(open, "("))
                continue;
            rw.replace[sig[k]] = {"STANDIN_XML(", sig[open] + 1};
            k = open;
            continue;
        }
        // A constructor is one of the SDO types listed or a type the resolver knows, looked up
        // under the dropped owner if there was one; right after FROM or JOIN only the SDO types
        // count, the resolver is not asked. MY_T(1, 2) then becomes STANDIN_CONSTRUCT('MY_T', 1,
        // 2).
        bool isType = builtin.count(name) > 0;
        if (!isType && resolver && !(k > 0 && (at(k - 1).isWord("FROM") || at(k - 1).isWord("JOIN"))))
            isType = resolver->type(nameAt > k ? at(k).upper : "", name, nullptr).has_value();
        if (!isType)
            continue;
        bool empty = isSym(nameAt + 2, ")");
        rw.replace[sig[k]] = {"STANDIN_CONSTRUCT(" + TextUtil::quoteLiteral(name) + (empty ? "" : ", "),
                              sig[nameAt + 1] + 1};
        k = nameAt + 1;
    }
}

// For UPDATE and DELETE, writes AS before a table alias written without it, and strips the alias
// qualifier from the columns an UPDATE sets.
void SqlTranslator::dmlAliases(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig,
                               Rewrites& rw)
{
    auto at = [&](size_t k) -> const SqlToken& { return toks[sig[k]]; };
    auto isName = [&](size_t k) {
        return k < sig.size() && (at(k).kind == SqlToken::Word || at(k).kind == SqlToken::QuotedIdent);
    };
    if (sig.empty() || !(at(0).isWord("UPDATE") || at(0).isWord("DELETE")))
        return;
    size_t k = 1;
    if (at(0).isWord("DELETE") && k < sig.size() && at(k).isWord("FROM"))
        ++k;
    // The table ([schema.]name, maybe rewritten already), then an alias without AS.
    size_t end = k + 1;
    // When resolveNames already replaced the table, the table ends where that edit ends; otherwise
    // it is name or schema.name. The next name, unless it is a clause word listed below or AS, is
    // the alias.
    if (auto re = rw.replace.find(sig[k]); re != rw.replace.end()) {
        while (end < sig.size() && sig[end] < re->second.second)
            ++end;
    } else if (end + 1 < sig.size() && at(end).isSymbol(".") && isName(end + 1)) {
        end += 2;
    }
    if (isName(end) && !at(end).isWord("SET") && !at(end).isWord("WHERE") && !at(end).isWord("AS") &&
        !at(end).isWord("RETURNING") && !at(end).isWord("RETURN") && !at(end).isWord("LOG"))
        rw.prefix[sig[end]] += "AS ";
    if (!at(0).isWord("UPDATE"))
        return;
    // SET alias.col = ...: SQLite takes the column name alone.
    int depth = 0;
    bool inSet = false;
    // Only top-level SET items are looked at, each target being the token after SET or after a
    // comma, and the list ends at WHERE, RETURNING or RETURN. A target alias.col loses "alias.",
    // so SET e.sal = 1 becomes SET SAL = 1.
    for (size_t j = end; j < sig.size(); ++j) {
        depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
        if (depth != 0)
            continue;
        if (at(j).isWord("SET")) {
            inSet = true;
        } else if (at(j).isWord("WHERE") || at(j).isWord("RETURNING") || at(j).isWord("RETURN")) {
            break;
        } else if (!inSet || !(at(j - 1).isWord("SET") || at(j - 1).isSymbol(","))) {
            continue;
        }
        size_t target = at(j).isWord("SET") ? j + 1 : j;
        if (isName(target) && target + 2 < sig.size() && at(target + 1).isSymbol(".") && isName(target + 2) &&
            !rw.replace.count(sig[target]))
            rw.replace[sig[target]] = {"", sig[target + 2]};
    }
}

// Maps ROWNUM: a simple upper bound in a WHERE becomes a LIMIT on that query block, any other use
// becomes (row_number() OVER ()). The first loop returns early when the statement has no ROWNUM at
// all.
void SqlTranslator::rownum(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw)
{
    auto at = [&](size_t k) -> const SqlToken& { return toks[sig[k]]; };
    bool any = false;
    for (size_t k = 0; k < sig.size() && !any; ++k)
        any = at(k).isWord("ROWNUM");
    if (!any)
        return;
    // Each query block: its depth, where its WHERE is, and where it ends.
    for (size_t k = 0; k < sig.size(); ++k) {
        if (!at(k).isWord("ROWNUM") || rw.replace.count(sig[k]))
            continue;
        // ROWNUM op n (or n op ROWNUM) directly under a WHERE of this block, joined by AND.
        size_t op = k + 1;
        // limit holds when ROWNUM is followed by <=, < or = and a number literal.
        bool limit = op + 1 < sig.size() && at(op + 1).kind == SqlToken::Number &&
                     (at(op).isSymbol("<=") || at(op).isSymbol("<") || at(op).isSymbol("="));
        if (limit) {
            int depth = 0;
            size_t where = sig.size();
            // The walk back stays at ROWNUM's depth and passes over AND; it succeeds at a WHERE
            // and fails at OR, NOT, SELECT, FROM or when it leaves the enclosing parentheses.
            for (size_t j = k; j-- > 0;) {
                depth += at(j).isSymbol(")") ? 1 : at(j).isSymbol("(") ? -1 : 0;
                if (depth < 0)
                    break;
                if (depth == 0 && (at(j).isWord("WHERE") || at(j).isWord("AND"))) {
                    if (at(j).isWord("WHERE")) {
                        where = j;
                        break;
                    }
                    continue;
                }
                if (depth == 0 && (at(j).isWord("OR") || at(j).isWord("NOT") || at(j).isWord("SELECT") ||
                                   at(j).isWord("FROM")))
                    break;
            }
            const size_t after = op + 2;
            // The bound must also be followed by AND or the end of the WHERE clause, so ROWNUM < 5
            // OR x = 1 keeps the row_number() form.
            const bool joinedByAnd = after >= sig.size() || at(after).isWord("AND") ||
                                     at(after).isSymbol(")") || at(after).isSymbol(";") ||
                                     at(after).isWord("ORDER") || at(after).isWord("GROUP") ||
                                     at(after).isWord("UNION") || at(after).isWord("MINUS") ||
                                     at(after).isWord("INTERSECT") || at(after).isWord("FOR");
            if (where < sig.size() && joinedByAnd) {
                // n is the row count: < subtracts one, = 1 means one row, = 0 zero rows and any
                // other = gives -1, written as LIMIT 0. ROWNUM < 3 thus becomes 1 = 1 with LIMIT
                // 2.
                long long n = std::atoll(at(op + 1).text.c_str());
                if (at(op).isSymbol("<"))
                    --n;
                if (at(op).isSymbol("=") && n != 1)
                    n = n == 0 ? 0 : -1; // ROWNUM = 2 never holds
                // The condition becomes true; the block's end gets the LIMIT.
                rw.replace[sig[k]] = {"1 = 1", sig[op + 1] + 1};
                int d = 0;
                size_t end = k;
                // end is the block's end: a top-level ";", set operator or FOR UPDATE, the ")"
                // closing a subquery, or the end of the text.
                for (; end < sig.size(); ++end) {
                    d += at(end).isSymbol("(") ? 1 : at(end).isSymbol(")") ? -1 : 0;
                    if (d < 0 || (d == 0 && (at(end).isSymbol(";") || at(end).isWord("UNION") ||
                                             at(end).isWord("MINUS") || at(end).isWord("INTERSECT") ||
                                             (at(end).isWord("FOR") && end + 1 < sig.size() &&
                                              at(end + 1).isWord("UPDATE")))))
                        break;
                }
                std::string limitText = " LIMIT " + std::to_string(n < 0 ? 0 : n) + " ";
                // With aggregates or GROUP BY the limit applies to the rows going in: the one
                // table of the FROM becomes a limited subquery.
                size_t select = where, from = where;
                // Walking back from WHERE finds the block's SELECT and FROM; aggregate is set by
                // COUNT, SUM, MIN, MAX or AVG called in the select list or by a GROUP BY after the
                // WHERE, single when the FROM list has no top-level comma or JOIN.
                d = 0;
                for (size_t j = where; j-- > 0;) {
                    d += at(j).isSymbol(")") ? 1 : at(j).isSymbol("(") ? -1 : 0;
                    if (d < 0)
                        break;
                    if (d == 0 && at(j).isWord("FROM"))
                        from = j;
                    if (d == 0 && at(j).isWord("SELECT")) {
                        select = j;
                        break;
                    }
                }
                bool aggregate = false, single = from < where;
                static const std::set<std::string> aggregates = {"COUNT", "SUM", "MIN", "MAX", "AVG"};
                for (size_t j = select + 1; j < from && select < from; ++j)
                    aggregate = aggregate || (at(j).kind == SqlToken::Word && aggregates.count(at(j).upper) &&
                                              j + 1 < sig.size() && at(j + 1).isSymbol("("));
                d = 0;
                for (size_t j = from + 1; j < where && single; ++j) {
                    d += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                    single = !(d == 0 && (at(j).isSymbol(",") || at(j).isWord("JOIN")));
                }
                size_t whereEnd = end;
                d = 0;
                // whereEnd is where the WHERE clause stops, at GROUP, ORDER or HAVING.
                for (size_t j = where; j < end; ++j) {
                    d += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                    if (d == 0 &&
                        (at(j).isWord("GROUP") || at(j).isWord("ORDER") || at(j).isWord("HAVING"))) {
                        aggregate = aggregate || at(j).isWord("GROUP");
                        whereEnd = j;
                        break;
                    }
                }
                // For an aggregate over one table the table becomes a limited subquery named by
                // the token before WHERE, so the limit counts rows going in: SELECT COUNT(*) FROM
                // t WHERE ROWNUM <= 5 gets FROM (SELECT * FROM T WHERE 1 = 1 LIMIT 5 ) "T".
                // Otherwise the LIMIT goes at the block's end.
                if (aggregate && single && from + 1 < where) {
                    const SqlToken& last = at(where - 1);
                    std::string alias =
                        last.kind == SqlToken::QuotedIdent ? last.text : "\"" + last.upper + "\"";
                    rw.prefix[sig[from + 1]] = "(SELECT * FROM " + rw.prefix[sig[from + 1]];
                    limitText += ") " + alias + " ";
                    end = whereEnd;
                }
                if (end < sig.size())
                    rw.prefix[sig[end]] = limitText + rw.prefix[sig[end]];
                else
                    rw.trailer = limitText + rw.trailer;
                // The number is skipped so the loop resumes after the rewritten bound.
                k = op + 1;
                continue;
            }
        }
        // Every ROWNUM not turned into a LIMIT, one in a select list included, is numbered this
        // way.
        rw.replace[sig[k]] = {"(row_number() OVER ())", sig[k] + 1};
    }
}

// Gives the outermost query's select items the column names Oracle would show, through AS "...",
// and records in rw.dateColumns the headings of items that may hold dates. Only statements
// starting with SELECT, WITH or "(" are looked at.
void SqlTranslator::headings(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw)
{
    auto at = [&](size_t k) -> const SqlToken& { return toks[sig[k]]; };
    // The outermost query: the first SELECT at depth 0 (after a WITH clause).
    size_t select = sig.size();
    int depth = 0;
    for (size_t k = 0; k < sig.size(); ++k) {
        depth += at(k).isSymbol("(") ? 1 : at(k).isSymbol(")") ? -1 : 0;
        if (depth == 0 && at(k).isWord("SELECT")) {
            select = k;
            break;
        }
        // A WITH clause's queries all sit in parentheses, so the first SELECT at depth 0 is the
        // main one.
        if (depth == 0 && k == 0 && !at(k).isWord("WITH") && !at(k).isSymbol("("))
            return;
    }
    if (select >= sig.size())
        return;
    size_t k = select + 1;
    while (k < sig.size() && (at(k).isWord("DISTINCT") || at(k).isWord("UNIQUE") || at(k).isWord("ALL")))
        ++k;
    size_t start = k;
    depth = 0;
    // Handles the select item [a, b); b is the comma or word ending the item, before which any AS
    // text is inserted.
    auto item = [&](size_t a, size_t b) {
        if (a >= b)
            return;
        const SqlToken& last = at(b - 1);
        const bool name = last.kind == SqlToken::Word || last.kind == SqlToken::QuotedIdent;
        auto aliasName = [&]() {
            return last.kind == SqlToken::QuotedIdent ? last.text.substr(1, last.text.size() - 2)
                                                      : last.upper;
        };
        // Computed values that are no text by construction may be dates.
        bool text = at(a).isWord("TO_CHAR") || at(a).kind == SqlToken::String;
        // text is true for items starting with TO_CHAR or a string literal or containing ||, which
        // yield text and so are never recorded as dates.
        for (size_t j = a; j < b && !text; ++j)
            text = at(j).isSymbol("||");
        // An item has an alias when it ends in a name after AS, or in a name that is no boundary
        // word and follows neither a "." nor DATE or TIMESTAMP: COUNT(*) cnt has the alias CNT.
        // Its name is then left alone and only the date check is done: anything but text or a
        // plain column is recorded, a plain SYSDATE or SYSTIMESTAMP included.
        bool alias =
            b - a >= 2 && name &&
            (at(b - 2).isWord("AS") || (!at(b - 2).isSymbol(".") && !operandBoundary(last) &&
                                        !at(b - 2).isWord("DATE") && !at(b - 2).isWord("TIMESTAMP")));
        if (alias) {
            size_t exprEnd = at(b - 2).isWord("AS") ? b - 2 : b - 1;
            bool plain = exprEnd - a == 1 || (exprEnd - a == 3 && at(a + 1).isSymbol("."));
            if (!text && !(plain && at(a).upper != "SYSDATE" && at(a).upper != "SYSTIMESTAMP"))
                rw.dateColumns.insert(aliasName());
            return;
        }
        // seq.NEXTVAL is headed NEXTVAL.
        if ((b - a == 3 || b - a == 5) && at(b - 2).isSymbol(".") &&
            (at(b - 1).isWord("NEXTVAL") || at(b - 1).isWord("CURRVAL"))) {
            // seq.NEXTVAL and schema.seq.NEXTVAL get the heading NEXTVAL or CURRVAL after the call
            // that replaces them.
            const std::string asText = " AS \"" + at(b - 1).upper + "\"";
            if (b < sig.size())
                rw.prefix[sig[b]] += asText;
            else
                rw.trailer += asText;
            return;
        }
        // A plain column, t.column or *: SQLite names it as Oracle does.
        static const std::set<std::string> pseudo = {
            "SYSDATE",        "SYSTIMESTAMP", "CURRENT_DATE", "CURRENT_TIMESTAMP",
            "LOCALTIMESTAMP", "USER",         "ROWNUM",       "LEVEL",
            "NULL",           "UID",          "ROWID",        "TRUE",
            "FALSE"};
        // Plain items, a name, t.c, s.t.c or *, keep SQLite's own naming; pseudo-columns and
        // literals such as SYSDATE, USER or NULL are not plain and get a heading.
        bool plain = (b - a == 1 && (at(a).kind == SqlToken::QuotedIdent ||
                                     (at(a).kind == SqlToken::Word && !pseudo.count(at(a).upper)) ||
                                     at(a).isSymbol("*"))) ||
                     (b - a == 3 && at(a + 1).isSymbol(".")) ||
                     (b - a == 5 && at(a + 1).isSymbol(".") && at(a + 3).isSymbol("."));
        if (plain)
            return;
        // Oracle's heading: the expression without blanks, in capitals, literals included.
        std::string heading;
        // The heading joins the significant tokens only, so blanks between them vanish; blanks
        // inside a literal are dropped too, quoted names lose their quotes and each " is doubled
        // for the AS. NVL(comm, 0) is headed "NVL(COMM,0)". Headings are cut at 128 bytes.
        for (size_t j = a; j < b; ++j) {
            std::string piece = at(j).kind == SqlToken::QuotedIdent
                                    ? at(j).text.substr(1, at(j).text.size() - 2)
                                    : TextUtil::upper(at(j).text);
            for (char c : piece)
                if (!std::isspace(static_cast<unsigned char>(c)))
                    heading += c == '"' ? std::string("\"\"") : std::string(1, c);
        }
        if (heading.size() > 128)
            heading.resize(128);
        // Computed items that are not text may hold dates and are recorded under their heading.
        if (!text)
            rw.dateColumns.insert(heading);
        std::string asText = " AS \"" + heading + "\"";
        if (b < sig.size())
            rw.prefix[sig[b]] += asText;
        else
            rw.trailer += asText;
    };
    // The list is split at top-level commas and ends at FROM, INTO, ";", a set operator, BULK or
    // the end of the text.
    for (; k <= sig.size(); ++k) {
        if (k < sig.size()) {
            depth += at(k).isSymbol("(") ? 1 : at(k).isSymbol(")") ? -1 : 0;
            if (depth > 0 || depth < 0)
                continue;
        }
        bool stop = k == sig.size() || at(k).isWord("FROM") || at(k).isWord("INTO") || at(k).isSymbol(";") ||
                    at(k).isWord("UNION") || at(k).isWord("MINUS") || at(k).isWord("INTERSECT") ||
                    at(k).isWord("BULK");
        if (stop || at(k).isSymbol(",")) {
            item(start, k);
            start = k + 1;
        }
        if (stop)
            break;
    }
}

// Replaces table and sequence names with what the resolver maps them to. A table is looked for
// where one may stand: after FROM and commas of a FROM list, JOIN, INSERT or MERGE INTO, a leading
// UPDATE or DELETE, MERGE's USING and REFERENCES; a stack of frames, one per parenthesis level,
// tracks this.
void SqlTranslator::resolveNames(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig,
                                 Rewrites& rw, const NameResolver& resolver)
{
    auto at = [&](size_t k) -> const SqlToken& { return toks[sig[k]]; };
    auto isWord = [&](size_t k, const char* w) { return k < sig.size() && at(k).isWord(w); };
    auto isSym = [&](size_t k, const char* w) { return k < sig.size() && at(k).isSymbol(w); };
    auto isName = [&](size_t k) {
        return k < sig.size() && (at(k).kind == SqlToken::Word || at(k).kind == SqlToken::QuotedIdent);
    };
    auto nameOf = [&](size_t k) {
        const SqlToken& t = at(k);
        return t.kind == SqlToken::QuotedIdent ? t.text.substr(1, t.text.size() - 2) : t.upper;
    };
    auto taken = [&](size_t k) { return rw.replace.count(sig[k]) > 0; };
    static const std::set<std::string> clauseWords = {
        "WHERE",          "JOIN",    "INNER",     "LEFT",      "RIGHT",    "FULL",  "OUTER",
        "CROSS",          "NATURAL", "ON",        "USING",     "GROUP",    "ORDER", "HAVING",
        "UNION",          "MINUS",   "INTERSECT", "EXCEPT",    "CONNECT",  "START", "SET",
        "VALUES",         "SELECT",  "WITH",      "PARTITION", "SAMPLE",   "AS",    "FOR",
        "WINDOW",         "FETCH",   "OFFSET",    "RETURNING", "RETURN",   "LOG",   "MODEL",
        "PIVOT",          "UNPIVOT", "WHEN",      "DEFAULT",   "VERSIONS", "LIMIT", "NOCYCLE",
        "MATCH_RECOGNIZE"};
    static const std::set<std::string> endsFrom = {
        "WHERE",     "GROUP",  "ORDER",     "HAVING", "CONNECT", "START",  "UNION",
        "INTERSECT", "MINUS",  "EXCEPT",    "FETCH",  "OFFSET",  "WINDOW", "MODEL",
        "SET",       "VALUES", "RETURNING", "LOG",    "WHEN",    "LIMIT",  "SELECT"};
    // Words before "(" that open a group rather than call a function.
    static const std::set<std::string> notCalls = {
        "IN",     "EXISTS", "FROM",  "JOIN",      "AS",     "SELECT", "WHERE", "AND",
        "OR",     "NOT",    "ON",    "USING",     "VALUES", "ANY",    "ALL",   "SOME",
        "INTO",   "UNION",  "MINUS", "INTERSECT", "EXCEPT", "THEN",   "ELSE",  "WHEN",
        "RETURN", "IS",     "BY",    "LATERAL",   "HAVING", "CASE",   "WITH",  "SET"};
    // verb is the statement's first word, which decides what INTO and USING name.
    const std::string verb = sig.empty() ? "" : at(0).upper;

    // Names a WITH clause defines are not tables.
    std::set<std::string> ctes;
    // A name at the start, after WITH or after a comma, followed by an optional column list and AS
    // (, is taken as a WITH query name.
    for (size_t k = 0; k + 2 < sig.size(); ++k) {
        if (!isName(k) || !(k == 0 || isWord(k - 1, "WITH") || isSym(k - 1, ",")))
            continue;
        size_t a = k + 1;
        if (isSym(a, "(")) {
            int depth = 0;
            for (; a < sig.size(); ++a) {
                depth += at(a).isSymbol("(") ? 1 : at(a).isSymbol(")") ? -1 : 0;
                if (depth == 0)
                    break;
            }
            ++a;
        }
        if (isWord(a, "AS") && isSym(a + 1, "("))
            ctes.insert(nameOf(k));
    }

    // One frame per open parenthesis, the bottom one standing for the statement itself.
    struct Frame
    {
        // Inside a call, FROM, JOIN and the other clause words are ignored, as in EXTRACT(YEAR
        // FROM d) or TRIM(x FROM s).
        bool call = false;          // the parentheses of a function call
        bool from = false;          // inside a FROM list
        bool expect = false;        // a table name may come next
        bool columnsFollow = false; // INTO t (cols), REFERENCES t (cols): "(" after the name is no call
    };
    std::vector<Frame> frames(1);
    bool returning = false;
    for (size_t k = 0; k < sig.size(); ++k) {
        Frame& f = frames.back();
        const SqlToken& t = at(k);
        if (t.isSymbol("(")) {
            Frame inner;
            // A "(" after a word is a call unless the word is one of notCalls or a table was
            // expected; where a table was expected, a "(" that does not open a query starts a FROM
            // list of its own.
            inner.call =
                k > 0 && at(k - 1).kind == SqlToken::Word && !notCalls.count(at(k - 1).upper) && !f.expect;
            // FROM (a JOIN b ON ...): a parenthesized join is a FROM list of its own.
            if (f.expect && !isWord(k + 1, "SELECT") && !isWord(k + 1, "WITH")) {
                inner.from = true;
                inner.expect = true;
            }
            f.expect = false;
            frames.push_back(inner);
            continue;
        }
        if (t.isSymbol(")")) {
            // The bottom frame is never popped, so a stray ")" cannot empty the stack.
            if (frames.size() > 1)
                frames.pop_back();
            continue;
        }
        if (t.isSymbol(",")) {
            if (f.from)
                f.expect = true;
            continue;
        }
        // seq.NEXTVAL, schema.seq.CURRVAL
        if (isName(k) && isSym(k + 1, ".") && k + 2 < sig.size() &&
            (isWord(k + 2, "NEXTVAL") || isWord(k + 2, "CURRVAL") ||
             (isName(k + 2) && isSym(k + 3, ".") &&
              (isWord(k + 4, "NEXTVAL") || isWord(k + 4, "CURRVAL"))))) {
            // A sequence reference becomes STANDIN_NEXTVAL('key') or STANDIN_CURRVAL('key'), key
            // being what the resolver returns for the schema and name, or the name as written when
            // it returns nothing.
            const bool qualified = !isWord(k + 2, "NEXTVAL") && !isWord(k + 2, "CURRVAL");
            const size_t nameAt = qualified ? k + 2 : k;
            const size_t which = qualified ? k + 4 : k + 2;
            if (taken(k))
                continue;
            auto key = resolver.sequence(qualified ? nameOf(k) : "", nameOf(nameAt));
            std::string name = key ? *key : nameOf(nameAt);
            rw.replace[sig[k]] = {"STANDIN_" + at(which).upper + "(" + TextUtil::quoteLiteral(name) + ")",
                                  sig[which] + 1};
            k = which;
            continue;
        }
        if (t.kind != SqlToken::Word && t.kind != SqlToken::QuotedIdent)
            continue;
        const std::string w = t.kind == SqlToken::Word ? t.upper : "";
        if (!f.call) {
            if (w == "FROM") {
                f.from = true;
                f.expect = true;
                continue;
            }
            // INTO names a table after INSERT [ALL | FIRST], a WHEN ... THEN, or another INTO's values;
            // RETURNING ... INTO names variables.
            const bool intoTable =
                w == "INTO" && (verb == "INSERT" || verb == "MERGE") && k > 0 && !returning &&
                (at(k - 1).isWord("INSERT") || at(k - 1).isWord("ALL") || at(k - 1).isWord("FIRST") ||
                 at(k - 1).isWord("THEN") || at(k - 1).isWord("ELSE") || at(k - 1).isWord("MERGE") ||
                 at(k - 1).isSymbol(")"));
            // Once RETURNING or RETURN has been seen, a later INTO names variables, not a table.
            if (w == "RETURNING" || w == "RETURN")
                returning = true;
            // These words make the next name a table; after INTO and REFERENCES a "(" lists
            // columns, and MERGE's USING at the top level names its source while ending any FROM
            // list.
            if (w == "JOIN" || w == "REFERENCES" || intoTable ||
                (w == "USING" && verb == "MERGE" && frames.size() == 1) ||
                (k == 0 && (w == "UPDATE" || (w == "DELETE" && !isWord(1, "FROM"))))) {
                f.expect = true;
                f.columnsFollow = w == "INTO" || w == "REFERENCES";
                if (w == "USING")
                    f.from = false;
                continue;
            }
            if (endsFrom.count(w)) {
                f.from = false;
                f.expect = false;
                continue;
            }
            // ON and a join's USING end the expectation of a table.
            if (w == "ON" || (w == "USING" && f.from)) {
                f.expect = false;
                continue;
            }
        }
        if (!f.expect)
            continue;
        // LATERAL, ONLY, TABLE and THE are passed over with the expectation kept.
        if (w == "LATERAL" || w == "ONLY" || w == "TABLE" || w == "THE")
            continue;
        f.expect = false;
        size_t schemaAt = sig.size(), nameAt = k, end = k + 1;
        if (isSym(k + 1, ".") && isName(k + 2)) {
            schemaAt = k;
            nameAt = k + 2;
            end = k + 3;
        }
        // A name over a database link, or one followed by "(" where no column list may follow, is
        // left as written.
        if (isSym(end, "@"))
            continue; // over a database link
        if (isSym(end, "(") && !f.columnsFollow)
            continue; // a table function: JSON_TABLE(...), TABLE(...)
        const std::string name = nameOf(nameAt);
        const std::string schema = schemaAt < sig.size() ? nameOf(schemaAt) : "";
        if (schema.empty() && ctes.count(name))
            continue;
        if (taken(k))
            continue;
        // An unqualified name the resolver does not know, or one mapping to itself, stays; a
        // qualified name it does not know becomes "schema.name" as one quoted identifier, which
        // SQLite will not find.
        auto physical = resolver.table(schema, name);
        if (!physical && schema.empty())
            continue;
        // A name SQLite does not know stays as written, so that the error names it.
        std::string target = physical ? *physical : schema + "." + name;
        if (schema.empty() && TextUtil::iequals(target, name))
            continue;
        // Without an alias, AS "NAME" keeps column references qualified by the written name, such
        // as emp.sal, working against the physical table; INSERT INTO gets it even before a column
        // list, and a name after REFERENCES never does.
        bool alias = isName(end) && !clauseWords.count(at(end).upper);
        if (isWord(end, "AS"))
            alias = true;
        std::string replacement = "\"" + target + "\"";
        if (!alias && !f.columnsFollow && w != "REFERENCES" && !(k > 0 && isWord(k - 1, "REFERENCES")))
            replacement += " AS \"" + name + "\"";
        if (k > 0 && isWord(k - 1, "INTO") && verb == "INSERT" && !alias)
            replacement = "\"" + target + "\" AS \"" + name + "\"";
        if (k > 0 && isWord(k - 1, "REFERENCES"))
            replacement = "\"" + target + "\"";
        rw.replace[sig[k]] = {replacement, sig[end - 1] + 1};
        // k moves to the table's last token, past schema and dot.
        k = end - 1;
    }
}

// Tries the statement-wide rewrites first. CONNECT BY is translated as text but flagged at its
// offset. When OuterJoinRewriter returns a text, it goes through translate again, every check
// included; when it only reports a position, that offset is flagged. A tooMany position from
// GroupingRewriter is flagged even when it returned a text.
SqlTranslator::Result SqlTranslator::translate(const std::string& in, const std::string& user,
                                               const NameResolver* resolver)
{
    // Hierarchical queries have no SQLite form here.
    const std::vector<SqlToken> words = SqlLexer(in).significant();
    for (size_t k = 0; k + 1 < words.size(); ++k)
        if (words[k].isWord("CONNECT") && words[k + 1].isWord("BY")) {
            Result r = translateText(in, user, resolver);
            r.unsupported = int(words[k].offset);
            return r;
        }
    int outer = -1;
    if (auto joined = OuterJoinRewriter::rewrite(in, outer)) {
        // Like the grouping rewrite below: errors point at the statement's start.
        Result r = translate(*joined, user, resolver);
        std::fill(r.origin.begin(), r.origin.end(), 0);
        return r;
    }
    if (outer >= 0) {
        Result r = translateText(in, user, resolver);
        r.unsupported = outer;
        return r;
    }
    int tooMany = -1;
    auto grouped = GroupingRewriter::rewrite(in, tooMany);
    if (tooMany >= 0) {
        Result r = translateText(in, user, resolver);
        r.unsupported = tooMany;
        return r;
    }
    if (grouped) {
        // The text SQLite sees no longer lines up with the statement: errors point at its start.
        // What the rewriter left (a malformed ROLLUP) goes to SQLite as it is, not round again.
        Result r = translateText(*grouped, user, resolver);
        std::fill(r.origin.begin(), r.origin.end(), 0);
        return r;
    }
    return translateText(in, user, resolver);
}

// Emits the statement token by token with the edits of rewrites() applied and a few word mappings
// of its own, growing origin in step with sql.
SqlTranslator::Result SqlTranslator::translateText(const std::string& in, const std::string& user,
                                                   const NameResolver* resolver)
{
    SqlLexer lexer(in);
    const auto& toks = lexer.all();
    Result r;
    r.sql.reserve(in.size() + 16);
    r.origin.reserve(in.size() + 16);
    // emit maps every byte of inserted text to the one input offset it stands for, while emitSame
    // keeps the one-to-one mapping of unchanged tokens.
    auto emit = [&](const std::string& text, size_t from) {
        r.sql += text;
        r.origin.insert(r.origin.end(), text.size(), from);
    };
    auto emitSame = [&](const SqlToken& t, const std::string& text) {
        // Same length: keep a one-to-one mapping.
        r.sql += text;
        for (size_t k = 0; k < text.size(); ++k)
            r.origin.push_back(t.offset + k);
    };
    // Index of the next / previous significant token.
    auto next = [&](size_t i) {
        // next and prev return toks.size() when there is no significant token in that direction.
        for (size_t k = i + 1; k < toks.size(); ++k)
            if (!toks[k].isTrivia())
                return k;
        return toks.size();
    };
    auto prev = [&](size_t i) {
        for (size_t k = i; k-- > 0;)
            if (!toks[k].isTrivia())
                return k;
        return toks.size();
    };
    Rewrites rw = rewrites(toks, user, resolver);
    std::string firstWord;
    for (size_t i = 0; i < toks.size(); ++i) {
        const SqlToken& t = toks[i];
        // A token's prefix is written before its replacement, so both apply when one pass inserted
        // text before a token another pass replaced.
        if (auto pre = rw.prefix.find(i); pre != rw.prefix.end())
            emit(pre->second, t.offset);
        if (auto re = rw.replace.find(i); re != rw.replace.end()) {
            emit(re->second.first, t.offset);
            // The replacement's end is exclusive, so i continues at the first token after it.
            i = re->second.second - 1;
            continue;
        }
        // N'..' and q'[..]' literals are re-quoted as plain literals of the same value, all their
        // output bytes mapping to the token's start.
        if (t.kind == SqlToken::String && t.text[0] != '\'') {
            // N'..', q'[..]': SQLite knows plain literals only.
            emit(TextUtil::quoteLiteral(TextUtil::literalValue(t.text)), t.offset);
            continue;
        }
        if (t.kind != SqlToken::Word) {
            emitSame(t, t.text);
            continue;
        }
        // firstWord is the first word not consumed by an edit; it tells CREATE, ALTER and DROP
        // statements apart below.
        if (firstWord.empty())
            firstWord = t.upper;
        size_t n = next(i);
        size_t p = prev(i);
        const SqlToken* nt = n < toks.size() ? &toks[n] : nullptr;
        const SqlToken* pt = p < toks.size() ? &toks[p] : nullptr;
        bool afterDot = pt && pt->isSymbol(".");
        // The date keywords become SQLite's local time as text, unless they follow a "." as a
        // column name.
        if (t.upper == "SYSDATE" && !afterDot) {
            emit("(datetime('now','localtime'))", t.offset);
        } else if ((t.upper == "SYSTIMESTAMP" || t.upper == "LOCALTIMESTAMP") && !afterDot) {
            emit("(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))", t.offset);
        } else if (t.upper == "USER" && !afterDot && !(nt && nt->isSymbol(".")) && firstWord != "CREATE" &&
                   firstWord != "ALTER" && firstWord != "DROP") {
            // USER becomes the user's name as a literal, except as a qualifier, after a "." and in
            // CREATE, ALTER or DROP statements.
            emit("'" + user + "'", t.offset);
        } else if (t.upper == "MINUS") {
            emit("EXCEPT", t.offset);
        } else if (t.upper == "DEFERRABLE" || t.upper == "AUTOINCREMENT" || t.upper == "ISNULL" ||
                   t.upper == "NOTNULL" || t.upper == "NOTHING" || t.upper == "LIMIT" ||
                   t.upper == "TRANSACTION") {
            // Keywords of SQLite that are plain names in Oracle (USER_CONSTRAINTS.DEFERRABLE, ...).
            emit("\"" + t.upper + "\"", t.offset);
        } else if ((t.upper == "DATE" || t.upper == "TIMESTAMP") && nt && nt->kind == SqlToken::String) {
            // Date literal: the string alone is the stored form.
            emit(std::string(t.text.size(), ' '), t.offset);
        } else if ((t.upper == "CHAR" || t.upper == "BYTE") && pt && pt->kind == SqlToken::Number && nt &&
                   nt->isSymbol(")")) {
            // CHAR or BYTE is blanked only between a number and ")", as a length unit; elsewhere
            // CHAR stays a type or function name.
            emit(std::string(t.text.size(), ' '), t.offset); // VARCHAR2(10 CHAR)
        } else if (t.upper == "WITH" && nt && nt->kind == SqlToken::Word &&
                   (nt->upper == "TIME" || nt->upper == "LOCAL")) {
            // TIMESTAMP WITH [LOCAL] TIME ZONE: SQLite keeps the value as text anyway.
            size_t k = n;
            // WITH [LOCAL] TIME ZONE is swallowed through ZONE, blanks included, and replaced by a
            // single blank.
            while (k < toks.size() && (toks[k].isTrivia() || toks[k].upper == "LOCAL" ||
                                       toks[k].upper == "TIME" || toks[k].upper == "ZONE")) {
                bool zone = toks[k].upper == "ZONE";
                ++k;
                if (zone)
                    break;
            }
            emit(" ", t.offset);
            i = k - 1;
        } else if (nt && nt->isSymbol(".") && next(n) < toks.size() &&
                   (toks[next(n)].upper == "NEXTVAL" || toks[next(n)].upper == "CURRVAL")) {
            // A seq.NEXTVAL not claimed by resolveNames, as when there is no resolver, becomes
            // STANDIN_NEXTVAL('SEQ') with the written name upper-cased.
            const SqlToken& which = toks[next(n)];
            emit(std::string("STANDIN_") + which.upper + "('" + t.upper + "')", t.offset);
            i = next(n);
        } else if (t.upper == "FOR" && nt && nt->upper == "UPDATE" && firstWord != "CREATE") {
            // SELECT ... FOR UPDATE: SQLite locks the whole file anyway.
            break;
        } else if (t.upper == "DELETE" && i == next(size_t(-1)) && nt && nt->kind == SqlToken::Word &&
                   nt->upper != "FROM") {
            // DELETE t gains FROM only as the statement's first significant token:
            // next(size_t(-1)) wraps around to search from index 0.
            emit("DELETE FROM", t.offset);
        } else {
            // Other words are written upper-cased, the case Oracle folds unquoted names to,
            // keeping the byte mapping one to one.
            emitSame(t, t.upper);
        }
    }
    // The trailer is written even after a FOR UPDATE has cut the rest off, and maps to the offset
    // just past the input.
    if (!rw.trailer.empty())
        emit(rw.trailer, in.size());
    r.virtualTables = rw.virtualTables;
    r.dateColumns = rw.dateColumns;
    // unsupported is held as a token index; the result gives that token's input offset, or -1 when
    // nothing was flagged.
    r.unsupported = rw.unsupported == size_t(-1) ? -1 : int(toks[rw.unsupported].offset);
    return r;
}
