/*
 * Turns Oracle (+) outer-join marks into ANSI LEFT JOIN syntax by rewriting the SQL text. rewrite
 * does a quick text check and then calls rewriteOne again and again. Each call lexes the text
 * afresh, because the previous splice moved every offset. It takes the first (+), finds the query
 * block around it, and splits FROM on top-level commas and WHERE on top-level AND. Each marked
 * condition moves into the ON clause of the table whose column carries the mark. Any shape it
 * cannot handle stores the character offset in unsupported and makes the whole rewrite give
 * nullopt.
 */
#include "OuterJoinRewriter.h"

#include "SqlLexer.h"
#include "TextUtil.h"

#include <set>
#include <vector>

namespace {

using Tokens = std::vector<SqlToken>;

bool isPlus(const Tokens& t, size_t k)
{
    // The three parts are separate tokens, so "( + )" with spaces matches as well.
    return k + 2 < t.size() && t[k].isSymbol("(") && t[k + 1].isSymbol("+") && t[k + 2].isSymbol(")");
}

std::string nameOf(const SqlToken& t)
{
    // Quoted names keep their case without the quotes, while others compare in upper case.
    return t.kind == SqlToken::QuotedIdent ? t.text.substr(1, t.text.size() - 2) : t.upper;
}

struct Item
{
    size_t from, to;   // tokens of the FROM item
    std::string alias; // the name columns are qualified with
};

// Rewrites the innermost query block holding a (+); false when there is none left.
bool rewriteOne(std::string& sql, int& unsupported)
{
    const Tokens toks = SqlLexer(sql).significant();
    size_t plus = toks.size();
    for (size_t k = 0; k < toks.size(); ++k)
        if (isPlus(toks, k)) {
            plus = k;
            break;
        }
    if (plus == toks.size())
        return false;
    // The block: back to the SELECT at the (+)'s depth, forward to where the depth drops.
    int depth = 0;
    size_t select = toks.size();
    for (size_t j = plus; j-- > 0;) {
        depth += toks[j].isSymbol(")") ? 1 : toks[j].isSymbol("(") ? -1 : 0;
        if (depth < 0) {
            depth = 0;
            continue; // left a parenthesized condition; the block goes on outside it
        }
        if (depth == 0 && toks[j].isWord("SELECT")) {
            select = j;
            break;
        }
    }
    if (select == toks.size()) {
        unsupported = int(toks[plus].offset);
        return false;
    }
    size_t from = toks.size(), where = toks.size(), end = toks.size();
    depth = 0;
    // The scan stops at the paren that closes an enclosing subquery, or at the first top-level
    // clause that follows WHERE.
    for (size_t j = select + 1; j < toks.size(); ++j) {
        depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
        if (depth < 0) {
            end = j;
            break;
        }
        if (depth != 0)
            continue;
        if (toks[j].isWord("FROM") && from == toks.size())
            from = j;
        else if (toks[j].isWord("WHERE") && where == toks.size())
            where = j;
        else if (toks[j].isWord("GROUP") || toks[j].isWord("ORDER") || toks[j].isWord("HAVING") ||
                 toks[j].isWord("UNION") || toks[j].isWord("MINUS") || toks[j].isWord("INTERSECT") ||
                 toks[j].isWord("CONNECT") || toks[j].isWord("START") || toks[j].isSymbol(";") ||
                 toks[j].isWord("FETCH") ||
                 (toks[j].isWord("FOR") && j + 1 < toks.size() && toks[j + 1].isWord("UPDATE"))) {
            end = j;
            break;
        }
    }
    // The block needs both FROM and WHERE, with WHERE inside the block.
    if (from == toks.size() || where == toks.size() || where > end) {
        unsupported = int(toks[plus].offset);
        return false;
    }
    // FROM items separated by commas; an ANSI join among them cannot take part.
    std::vector<Item> items;
    size_t start = from + 1;
    depth = 0;
    // j reaches where itself so that the last FROM item is closed there, like a comma.
    for (size_t j = from + 1; j <= where; ++j) {
        if (j < where) {
            depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
            if (depth == 0 && (toks[j].isWord("JOIN") || toks[j].isWord("ON"))) {
                unsupported = int(toks[plus].offset);
                return false;
            }
            if (!(depth == 0 && toks[j].isSymbol(",")))
                continue;
        }
        // An empty item, as in "FROM a, , b", cannot be mapped.
        if (start >= j) {
            unsupported = int(toks[plus].offset);
            return false;
        }
        // The alias is the item's last token: "emp e" gives "E" and a bare "emp" gives "EMP".
        Item it{start, j, nameOf(toks[j - 1])};
        if (toks[j - 1].isSymbol(")")) // a subquery without an alias
            it.alias.clear();
        items.push_back(it);
        start = j + 1;
    }
    // WHERE conditions joined by AND at the top level.
    std::vector<std::pair<size_t, size_t>> conds;
    start = where + 1;
    depth = 0;
    for (size_t j = where + 1; j <= end; ++j) {
        if (j < end) {
            depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
            if (depth == 0 && toks[j].isWord("OR")) {
                unsupported = int(toks[plus].offset);
                return false;
            }
            // An AND two tokens after BETWEEN belongs to the range, as in "x BETWEEN 1 AND 5", so
            // it does not split conditions.
            if (!(depth == 0 && toks[j].isWord("AND") && !(j >= 2 && toks[j - 2].isWord("BETWEEN"))))
                continue;
        }
        conds.push_back({start, j});
        start = j + 1;
    }
    auto text = [&](size_t a, size_t b) {
        size_t e = b < toks.size() ? toks[b].offset : sql.size();
        return TextUtil::trim(sql.substr(toks[a].offset, e - toks[a].offset));
    };
    // A condition's text with its (+) marks taken out.
    auto clean = [&](size_t a, size_t b) {
        std::string r;
        size_t last = toks[a].offset;
        for (size_t j = a; j < b; ++j)
            if (isPlus(toks, j)) {
                r += sql.substr(last, toks[j].offset - last);
                // The text resumes one character past the closing paren, which drops the whole
                // mark.
                last = toks[j + 2].offset + 1;
                j += 2;
            }
        size_t e = b < toks.size() ? toks[b].offset : sql.size();
        r += sql.substr(last, e - last);
        return TextUtil::trim(r);
    };
    std::vector<std::vector<std::string>> on(items.size());
    std::vector<std::string> rest;
    std::vector<bool> optional(items.size(), false);
    for (const auto& [a, b] : conds) {
        size_t mark = b;
        for (size_t j = a; j < b; ++j)
            if (isPlus(toks, j)) {
                mark = j;
                break;
            }
        if (mark == b) {
            rest.push_back(text(a, b));
            continue;
        }
        // The table whose column carries the (+).
        if (mark < 3 || !toks[mark - 2].isSymbol(".")) {
            unsupported = int(toks[mark].offset);
            return false;
        }
        std::string table = nameOf(toks[mark - 3]);
        size_t which = items.size();
        // When two items share an alias, the later one wins.
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].alias == table)
                which = i;
        if (which == items.size()) {
            unsupported = int(toks[mark].offset);
            return false;
        }
        // Several marked conditions on one table are joined with AND in its ON clause.
        optional[which] = true;
        on[which].push_back(clean(a, b));
    }
    std::string fromText;
    // Unmarked items stay as a comma list, and the LEFT JOINs come after them in FROM order. "FROM
    // emp e, dept d WHERE e.d = d.id(+) AND e.x = 1" becomes "FROM emp e LEFT JOIN dept d ON e.d =
    // d.id WHERE e.x = 1".
    for (size_t i = 0; i < items.size(); ++i)
        if (!optional[i])
            fromText += (fromText.empty() ? "" : ", ") + text(items[i].from, items[i].to);
    for (size_t i = 0; i < items.size(); ++i)
        if (optional[i])
            fromText +=
                " LEFT JOIN " + text(items[i].from, items[i].to) + " ON " + TextUtil::join(on[i], " AND ");
    std::string whereText = rest.empty() ? "" : " WHERE " + TextUtil::join(rest, " AND ");
    size_t endOffset = end < toks.size() ? toks[end].offset : sql.size();
    // Everything from FROM up to the end of the block is replaced, and the text after the block is
    // kept.
    sql = sql.substr(0, toks[from].offset) + "FROM " + fromText + whereText + " " + sql.substr(endOffset);
    return true;
}

} // namespace

std::optional<std::string> OuterJoinRewriter::rewrite(const std::string& sql, int& unsupported)
{
    unsupported = -1;
    // Text without one of these spellings skips lexing entirely.
    if (sql.find("(+)") == std::string::npos && sql.find("( +") == std::string::npos &&
        sql.find("(+ )") == std::string::npos)
        return std::nullopt;
    std::string r = sql;
    bool changed = false;
    // Each successful round clears the marks of one block, and the count caps the number of rounds
    // at 50.
    for (int rounds = 0; rounds < 50 && rewriteOne(r, unsupported); ++rounds)
        changed = true;
    // An unsupported block discards the changes from earlier rounds too.
    if (unsupported >= 0 || !changed)
        return std::nullopt;
    return r;
}
