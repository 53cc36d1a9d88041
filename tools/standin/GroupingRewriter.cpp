/*
 * Expands ROLLUP, CUBE and GROUPING SETS into a UNION ALL of plain GROUP BY branches. rewrite
 * lexes the text and finds the first GROUP BY that holds one of these at its own parenthesis
 * level. It then locates that block's SELECT, FROM, HAVING and end tokens. A Block turns the GROUP
 * BY list into grouping sets, each a list of indexes into its shared exprs. Block::render builds
 * each branch from these sets. The result is spliced back into the text, and the whole statement
 * is lexed again for the next block, for up to 20 rounds.
 */
#include "GroupingRewriter.h"

#include "SqlLexer.h"

#include <algorithm>
#include <set>
#include <vector>

namespace {

using Tokens = std::vector<SqlToken>;

// One grouping expression: its significant tokens.
struct Expr
{
    // Half-open token range [from, to) of the first occurrence; its source text is what each
    // branch's GROUP BY clause repeats.
    size_t from = 0, to = 0; // token range in the statement
    // Expressions whose keys are equal share one index, so "t.x" and "T . X" both become T.X and
    // count as one expression.
    std::string key;         // upper-cased tokens without blanks
};

using Set = std::vector<size_t>; // indexes into the expression list

// Each grouping set is a branch of the union: past this many the text and the work would explode.
constexpr size_t kMaxSets = 4096;

// Calls to these are copied unchanged by render, so an expression left out of a grouping set still
// reads its real value inside an aggregate.
const std::set<std::string> kAggregates = {
    "SUM",      "COUNT",  "AVG",     "MIN",    "MAX",           "LISTAGG",        "STDDEV",
    "VARIANCE", "MEDIAN", "COLLECT", "XMLAGG", "JSON_ARRAYAGG", "JSON_OBJECTAGG", "STANDIN_LISTAGG"};

// Holds the statement text and its significant tokens by reference, so it must not outlive them.
// list, element and unit fill exprs and may set tooMany; render and heading only read them.
class Block
{
public:
    Block(const std::string& sql, const Tokens& t) : sql_(sql), t_(t) {}

    // Index of the ")" matching the "(" at open, or t_.size() when unbalanced; e.g. tokens "( a ,
    // ( b ) )" give depths 1,1,1,2,2,1,0 and return 6. If t_[open] is not "(", depth is 0 at once
    // and open itself is returned.
    size_t close(size_t open) const
    {
        int depth = 0;
        for (size_t k = open; k < t_.size(); ++k) {
            depth += t_[k].isSymbol("(") ? 1 : t_[k].isSymbol(")") ? -1 : 0;
            if (depth == 0)
                return k;
        }
        return t_.size();
    }

    // Keys join upper-cased token texts without separators; a repeated expression keeps the range
    // of its first occurrence.
    size_t exprIndex(size_t from, size_t to)
    {
        std::string key;
        for (size_t k = from; k < to; ++k)
            key += t_[k].upper;
        for (size_t i = 0; i < exprs.size(); ++i)
            if (exprs[i].key == key)
                return i;
        exprs.push_back({from, to, key});
        return exprs.size() - 1;
    }

    // Items of a comma list [from, to) at its own depth.
    std::vector<std::pair<size_t, size_t>> split(size_t from, size_t to) const
    {
        // A trailing empty item (after a final comma) is dropped because start is no longer below
        // to; commas inside parentheses never split.
        std::vector<std::pair<size_t, size_t>> parts;
        int depth = 0;
        size_t start = from;
        for (size_t k = from; k < to; ++k) {
            depth += t_[k].isSymbol("(") ? 1 : t_[k].isSymbol(")") ? -1 : 0;
            if (depth == 0 && t_[k].isSymbol(",")) {
                parts.push_back({start, k});
                start = k + 1;
            }
        }
        if (start < to)
            parts.push_back({start, to});
        return parts;
    }

    // A column or a parenthesized composite column: the expressions it groups by.
    Set unit(size_t from, size_t to)
    {
        // "(a, b)" spanning the whole range is a composite column giving {a, b}; "(a + b) * c" is
        // not, since its first "(" closes early, and becomes one expression.
        Set s;
        if (t_[from].isSymbol("(") && close(from) == to - 1) {
            for (auto [a, b] : split(from + 1, to - 1))
                s.push_back(exprIndex(a, b));
        } else {
            s.push_back(exprIndex(from, to));
        }
        return s;
    }

    // Union of two sets that keeps a's order and appends b's new indexes, so a set never holds an
    // index twice.
    static Set join(const Set& a, const Set& b)
    {
        Set r = a;
        for (size_t x : b)
            if (std::find(r.begin(), r.end(), x) == r.end())
                r.push_back(x);
        return r;
    }

    // The grouping sets one element of a GROUP BY list stands for.
    std::vector<Set> element(size_t from, size_t to)
    {
        const SqlToken& w = t_[from];
        // ROLLUP(a, b) gives {a,b}, {a}, {}: n counts down from the unit count to zero, joining
        // the first n units.
        if ((w.isWord("ROLLUP") || w.isWord("CUBE")) && from + 1 < to && t_[from + 1].isSymbol("(")) {
            std::vector<Set> units;
            for (auto [a, b] : split(from + 2, close(from + 1)))
                units.push_back(unit(a, b));
            std::vector<Set> sets;
            // CUBE makes 2^units sets, so more than 12 units exceed kMaxSets; the shift is capped
            // at 63 to stay inside size_t. The placeholder {{}} is ignored once tooMany is set.
            if (w.isWord("CUBE") && (size_t(1) << std::min<size_t>(units.size(), 63)) > kMaxSets) {
                tooMany = true;
                return {{}};
            }
            if (w.isWord("ROLLUP")) {
                for (size_t n = units.size() + 1; n-- > 0;) {
                    Set s;
                    for (size_t i = 0; i < n; ++i)
                        s = join(s, units[i]);
                    sets.push_back(s);
                }
            } else {
                // CUBE(a, b): masks 3, 2, 1, 0, with the highest bit standing for the first unit,
                // give {a,b}, {a}, {b}, {}.
                for (size_t mask = (size_t(1) << units.size()); mask-- > 0;) {
                    Set s;
                    for (size_t i = 0; i < units.size(); ++i)
                        if (mask & (size_t(1) << (units.size() - 1 - i)))
                            s = join(s, units[i]);
                    sets.push_back(s);
                }
            }
            return sets;
        }
        if (w.isWord("GROUPING") && from + 2 < to && t_[from + 1].isWord("SETS") &&
            t_[from + 2].isSymbol("(")) {
            std::vector<Set> sets;
            for (auto [a, b] : split(from + 3, close(from + 2))) {
                // An item that is exactly "()" is the empty set; any other item is read as a GROUP
                // BY list, so it can itself hold ROLLUP or CUBE.
                if (t_[a].isSymbol("(") && close(a) == b - 1 && b - a == 2) {
                    sets.push_back({}); // ()
                    continue;
                }
                for (const auto& s : list(a, b))
                    sets.push_back(s);
            }
            return sets;
        }
        if (w.isSymbol("(") && close(from) == to - 1 && to - from == 2)
            return {{}};
        return {unit(from, to)};
    }

    // A GROUP BY list: the cross product of its elements' sets.
    std::vector<Set> list(size_t from, size_t to)
    {
        // Starts from one empty set so the first element's sets pass through unchanged; "a,
        // ROLLUP(b, c)" gives {a,b,c}, {a,b}, {a}. Duplicate sets are kept.
        std::vector<Set> result{{}};
        for (auto [a, b] : split(from, to)) {
            std::vector<Set> next;
            const auto right = element(a, b);
            // The product is checked before it is built, and once tooMany is set the result is
            // abandoned.
            if (tooMany || result.size() * right.size() > kMaxSets) {
                tooMany = true;
                return {{}};
            }
            for (const auto& left : result)
                for (const auto& r : right)
                    next.push_back(join(left, r));
            result = next;
        }
        return result;
    }

    // True when the tokens at k spell expression e (compared upper-cased) without running past
    // end.
    bool matches(size_t k, size_t end, const Expr& e) const
    {
        size_t n = e.to - e.from;
        if (k + n > end)
            return false;
        for (size_t i = 0; i < n; ++i)
            if (t_[k + i].upper != t_[e.from + i].upper)
                return false;
        return true;
    }

    // Text of [from, to) for one grouping set: left-out expressions read NULL outside aggregates.
    std::string render(size_t from, size_t to, const Set& set) const
    {
        std::string out;
        // render copies the text between consecutive tokens from sql_, so the source's own blanks
        // and comments survive; it never reformats.
        auto in = [&](size_t e) { return std::find(set.begin(), set.end(), e) != set.end(); };
        size_t k = from;
        auto copy = [&](size_t a, size_t b) {
            // tokens [a, b) with the blanks after each but the last
            size_t s = t_[a].offset, e = t_[b - 1].offset + t_[b - 1].text.size();
            out += sql_.substr(s, e - s);
        };
        while (k < to) {
            if (k > from)
                out += sql_.substr(t_[k - 1].offset + t_[k - 1].text.size(),
                                   t_[k].offset - t_[k - 1].offset - t_[k - 1].text.size());
            const SqlToken& w = t_[k];
            if (w.kind == SqlToken::Word && k + 1 < to && t_[k + 1].isSymbol("(")) {
                size_t c = close(k + 1);
                // An aggregate is copied through its closing parenthesis, or up to to when that
                // lies beyond, and k skips past the whole call.
                if (kAggregates.count(w.upper)) {
                    copy(k, std::min(c + 1, to));
                    k = c + 1;
                    continue;
                }
                // Each argument gives one bit, the first argument being the most significant. The
                // bit is 1 unless some expression in the set matches it, and an argument matching
                // no expression counts as 1. GROUPING_ID(a, b) with set {a} gives 0 then 1, which
                // is 1; with {} it gives 3.
                if (w.upper == "GROUPING" || w.upper == "GROUPING_ID") {
                    long long bits = 0;
                    for (auto [a, b] : split(k + 2, c)) {
                        std::string key;
                        for (size_t i = a; i < b; ++i)
                            key += t_[i].upper;
                        // A bare column names alias.column too, and the other way round.
                        auto same = [&](const std::string& other) {
                            // True when a ends with "." followed by b, e.g. "T.X" against "X".
                            auto endsWith = [](const std::string& a, const std::string& b) {
                                return a.size() > b.size() + 1 &&
                                       a.compare(a.size() - b.size(), b.size(), b) == 0 &&
                                       a[a.size() - b.size() - 1] == '.';
                            };
                            return other == key || endsWith(other, key) || endsWith(key, other);
                        };
                        bool rolled = true;
                        for (size_t e = 0; e < exprs.size(); ++e)
                            if (same(exprs[e].key) && in(e))
                                rolled = false;
                        bits = bits * 2 + (rolled ? 1 : 0);
                    }
                    out += std::to_string(bits);
                    k = c + 1;
                    continue;
                }
            }
            bool replaced = false;
            // Only expressions left out of the set are replaced; the first left-out one that
            // matches at k wins and turns into NULL.
            for (size_t e = 0; e < exprs.size() && !replaced; ++e) {
                if (in(e))
                    continue;
                size_t skip = 0;
                if (matches(k, to, exprs[e]))
                    skip = exprs[e].to - exprs[e].from;
                else if (exprs[e].to - exprs[e].from == 1 && k + 2 < to && t_[k + 1].isSymbol(".") &&
                         t_[k + 2].upper == exprs[e].key)
                    skip = 3; // alias.column for a bare column
                else if (exprs[e].to - exprs[e].from == 3 && t_[exprs[e].from + 1].isSymbol(".") &&
                         w.upper == t_[exprs[e].to - 1].upper && !(k > from && t_[k - 1].isSymbol(".")))
                    skip = 1; // bare column for alias.column
                // skip is the number of tokens the match covers: the expression's own length, 3
                // for alias.column matched by a bare expression, 1 for a bare column matched by a
                // qualified one.
                if (skip) {
                    out += "NULL";
                    k += skip;
                    replaced = true;
                }
            }
            if (!replaced) {
                out += w.text;
                ++k;
            }
        }
        return out;
    }

    // The heading the plain query would show. A bare identifier or alias.column gives its last
    // token, upper-cased unless quoted. Any other expression is quoted with words upper-cased and
    // the source blanks kept, so "sum(x) + 1" becomes "SUM(X) + 1" in double quotes. It is empty
    // when the text already holds a double quote.
    std::string heading(size_t from, size_t to) const
    {
        if (to - from == 1 || (to - from == 3 && t_[from + 1].isSymbol(".")))
            return t_[to - 1].kind == SqlToken::QuotedIdent ? t_[to - 1].text : t_[to - 1].upper;
        std::string h;
        for (size_t k = from; k < to; ++k) {
            if (k > from)
                h += sql_.substr(t_[k - 1].offset + t_[k - 1].text.size(),
                                 t_[k].offset - t_[k - 1].offset - t_[k - 1].text.size());
            h += t_[k].kind == SqlToken::Word ? t_[k].upper : t_[k].text;
        }
        if (h.find('"') != std::string::npos)
            return {};
        return "\"" + h + "\"";
    }

    // Shared between the passes: Set entries index it, and rewrite reads from and to to repeat
    // each expression's text.
    std::vector<Expr> exprs;
    bool tooMany = false; // more grouping sets than kMaxSets

private:
    const std::string& sql_;
    const Tokens& t_;
};

} // namespace

// tooMany is reset to -1 at once, so callers see -1 whenever the set limit was not hit.
std::optional<std::string> GroupingRewriter::rewrite(const std::string& input, int& tooMany)
{
    tooMany = -1;
    std::string sql = input;
    bool changed = false;
    // Each round rewrites one block and then re-lexes, because the splice shifts every offset
    // after it.
    for (int round = 0; round < 20; ++round) {
        Tokens t = SqlLexer(sql).significant();
        // A "(" and its ")" sit at the outer depth and their contents one deeper, so comparing
        // depth with the GROUP BY's finds tokens of the same query block.
        std::vector<int> depth(t.size());
        int d = 0;
        for (size_t k = 0; k < t.size(); ++k) {
            if (t[k].isSymbol(")"))
                --d;
            depth[k] = d;
            if (t[k].isSymbol("("))
                ++d;
        }
        // A GROUP BY holding ROLLUP, CUBE or GROUPING SETS at its own level.
        size_t g = t.size(), end = t.size();
        // The scan of a GROUP BY stops at a set operator, ORDER, HAVING, FETCH or ";" at its
        // level, or when the depth drops below it. So GROUPING() in HAVING or a subquery's
        // keywords never qualify.
        for (size_t k = 0; k + 1 < t.size() && g == t.size(); ++k) {
            if (!t[k].isWord("GROUP") || !t[k + 1].isWord("BY"))
                continue;
            for (size_t j = k + 2; j < t.size() && depth[j] >= depth[k]; ++j) {
                if (depth[j] == depth[k] &&
                    (t[j].isWord("UNION") || t[j].isWord("INTERSECT") || t[j].isWord("MINUS") ||
                     t[j].isWord("EXCEPT") || t[j].isWord("ORDER") || t[j].isWord("HAVING") ||
                     t[j].isWord("FETCH") || t[j].isSymbol(";")))
                    break;
                if (depth[j] == depth[k] &&
                    ((t[j].isWord("ROLLUP") || t[j].isWord("CUBE")) ||
                     (t[j].isWord("GROUPING") && j + 1 < t.size() && t[j + 1].isWord("SETS")))) {
                    g = k;
                    break;
                }
            }
        }
        if (g == t.size())
            break;
        // Walks back to the SELECT at the same depth; when none exists, start wraps past zero to
        // the largest size_t, which the test below catches.
        size_t start = g;
        while (start-- > 0)
            if (t[start].isWord("SELECT") && depth[start] == depth[g])
                break;
        // Gives up on the whole statement, discarding earlier rounds' changes as well.
        if (start >= g)
            return std::nullopt;
        size_t having = t.size();
        // end stops at the first terminator at this level, at the closing parenthesis of an
        // enclosing subquery, or at the end. HAVING is only noted here, so the HAVING text runs up
        // to end.
        for (end = g + 2; end < t.size() && depth[end] >= depth[g]; ++end) {
            if (depth[end] != depth[g])
                continue;
            if (t[end].isWord("HAVING"))
                having = end;
            if (t[end].isWord("UNION") || t[end].isWord("INTERSECT") || t[end].isWord("MINUS") ||
                t[end].isWord("EXCEPT") || t[end].isWord("ORDER") || t[end].isWord("FETCH") ||
                t[end].isSymbol(";"))
                break;
        }
        // The FROM at the block's level; if none is found it stops at g.
        size_t from = start + 1;
        while (from < g && !(depth[from] == depth[g] && t[from].isWord("FROM")))
            ++from;
        size_t items = start + 1;
        std::string head = "SELECT ";
        // A DISTINCT, UNIQUE or ALL keyword is moved into the head of every branch, so the select
        // items start after it.
        if (t[items].isWord("DISTINCT") || t[items].isWord("UNIQUE") || t[items].isWord("ALL"))
            head += t[items++].upper + " ";

        Block b(sql, t);
        // The GROUP BY list runs from after BY up to HAVING, or to the block's end when there is
        // none.
        auto sets = b.list(g + 2, std::min(having, end));
        if (b.tooMany) {
            tooMany = changed ? 0 : int(t[g].offset); // a rewritten text has offsets of its own
            return std::nullopt;
        }
        // A first branch without rows, grouped by everything, gives the union the column names and
        // declared types of the plain query.
        Set all;
        for (size_t e = 0; e < b.exprs.size(); ++e)
            all.push_back(e);
        sets.insert(sets.begin(), all);
        // Source text from token a through token z-1, with the blanks between them.
        auto text = [&](size_t a, size_t z) {
            return sql.substr(t[a].offset, t[z - 1].offset + t[z - 1].text.size() - t[a].offset);
        };
        std::vector<std::string> branches;
        auto selectItems = b.split(items, from);
        for (size_t s = 0; s < sets.size(); ++s) {
            std::string branch = head;
            for (size_t i = 0; i < selectItems.size(); ++i) {
                auto [a, z] = selectItems[i];
                // An item counts as aliased when its last token is a word or quoted identifier not
                // after "." and not END; "sum(x) total" renders "sum(x)" and appends "total", and
                // "a AS b" keeps "AS b".
                bool aliased = z - a >= 2 &&
                               (t[z - 1].kind == SqlToken::Word || t[z - 1].kind == SqlToken::QuotedIdent) &&
                               !t[z - 2].isSymbol(".") && !t[z - 1].isWord("END");
                size_t exprEnd = aliased ? (t[z - 2].isWord("AS") ? z - 2 : z - 1) : z;
                std::string rendered = b.render(a, exprEnd, sets[s]);
                if (aliased)
                    rendered += " " + text(exprEnd, z);
                // The first branch names the columns: a changed item keeps the heading it had.
                if (s == 0 && !aliased && rendered != text(a, z)) {
                    std::string h = b.heading(a, z);
                    if (!h.empty())
                        rendered += " AS " + h;
                }
                branch += (i ? ", " : "") + rendered;
            }
            // Everything from FROM up to GROUP BY, WHERE included, is repeated in every branch.
            branch += " " + text(from, g);
            // The empty set is the grand total: the branch then has no GROUP BY and aggregates
            // over all rows.
            if (!sets[s].empty()) {
                branch += " GROUP BY ";
                for (size_t e = 0; e < sets[s].size(); ++e)
                    branch += (e ? ", " : "") + text(b.exprs[sets[s][e]].from, b.exprs[sets[s][e]].to);
            }
            // HAVING is rendered per set, so its GROUPING() calls become that branch's constants;
            // the first branch's HAVING 1 = 0 keeps it rowless.
            if (s == 0)
                branch += " HAVING 1 = 0";
            else if (having < end)
                branch += " HAVING " + b.render(having + 1, end, sets[s]);
            branches.push_back(branch);
        }
        // After another set operator the branches need parentheses to stay one operand.
        bool operand = start > 0 && (t[start - 1].isWord("UNION") || t[start - 1].isWord("ALL") ||
                                     t[start - 1].isWord("INTERSECT") || t[start - 1].isWord("MINUS") ||
                                     t[start - 1].isWord("EXCEPT"));
        // After UNION, ALL, INTERSECT, MINUS or EXCEPT the whole union is wrapped as one inline
        // view.
        std::string replacement = operand ? "SELECT * FROM (" : "";
        for (size_t s = 0; s < branches.size(); ++s)
            replacement += (s ? " UNION ALL " : "") + branches[s];
        replacement += operand ? ")" : "";
        // Text from the terminating token onward stays after the replacement.
        size_t replaceEnd = end < t.size() ? t[end].offset : sql.size();
        // An ORDER BY after the block sees the union's columns: no table aliases there.
        std::string tail;
        // The ORDER BY is moved into the tail with each token joined by a single space; it stops
        // at ";" or where depth drops.
        if (end < t.size() && t[end].isWord("ORDER")) {
            size_t k = end;
            for (; k < t.size() && depth[k] >= depth[g] && !t[k].isSymbol(";"); ++k) {
                // Drops a word followed by "." at this level, and the next check drops that ".",
                // so "ORDER BY t.x DESC" becomes "ORDER BY x DESC"; deeper parentheses keep their
                // qualifiers.
                if (k + 1 < t.size() && t[k].kind == SqlToken::Word && t[k + 1].isSymbol(".") &&
                    depth[k] == depth[g])
                    continue;
                if (t[k].isSymbol(".") && depth[k] == depth[g] && k > end && t[k - 1].kind == SqlToken::Word)
                    continue;
                tail += (tail.empty() ? "" : " ") + t[k].text;
            }
            replaceEnd = k < t.size() ? t[k].offset : sql.size();
            tail = " " + tail;
        }
        // Splices the replacement in from SELECT to replaceEnd, adding one blank before any
        // remaining text.
        sql = sql.substr(0, t[start].offset) + replacement + tail + (replaceEnd < sql.size() ? " " : "") +
              sql.substr(replaceEnd);
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return sql;
}
