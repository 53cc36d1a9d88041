#include "SqlTranslator.h"

#include "GroupingRewriter.h"
#include "SqlLexer.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstdio>
#include <functional>

size_t SqlTranslator::Result::originOf(int offset) const
{
    if (offset < 0 || origin.empty())
        return 0;
    if (size_t(offset) >= origin.size())
        return origin.back() + 1;
    return origin[size_t(offset)];
}

SqlTranslator::Rewrites SqlTranslator::rewrites(const std::vector<SqlToken>& toks, const std::string& user)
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
        for (size_t i = sig[from]; i < toks.size() && toks[i].offset < e; ++i)
            r += toks[i].text;
        (void)b;
        return r;
    };
    for (size_t k = 0; k < sig.size(); ++k) {
        const SqlToken& t = at(k);
        if (t.kind != SqlToken::Word)
            continue;
        // JSON_TABLE(doc, 'path' COLUMNS (...)) reads from a virtual table made for its column list.
        if (t.upper == "JSON_TABLE" && isSym(k + 1, "(")) {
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
            std::string spec = unquote(at(comma + 1).text) + "\x1f";
            std::string nestedPath;
            std::string cols;
            bool unsupported = false;
            // One column list, possibly with one NESTED PATH inside it.
            std::function<void(size_t, size_t, bool)> columnList = [&](size_t open, size_t shut,
                                                                       bool nested) {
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
                    std::string name =
                        at(a).kind == SqlToken::QuotedIdent ? unquote(at(a).text) : at(a).upper;
                    std::string type, path = "$." + (at(a).kind == SqlToken::QuotedIdent ? name : at(a).text);
                    char kind = 'V';
                    size_t q = a + 1;
                    if (isWord(q, "FOR") && isWord(q + 1, "ORDINALITY")) {
                        kind = 'O';
                        type = "NUMBER";
                    } else {
                        size_t typeEnd = q;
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
                        if (type.empty())
                            type = kind == 'E' ? "VARCHAR2(5)" : "VARCHAR2(4000)";
                    }
                    cols += "\x1e" + name + "\x1f" + type + "\x1f" + path + "\x1f" + kind + "\x1f" +
                            (nested ? "1" : "0");
                }
            };
            columnList(columns + 1, close(columns + 1), false);
            if (unsupported) {
                rw.unsupported = sig[k];
                continue;
            }
            spec += nestedPath + cols;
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
            rw.replace[sig[k]] = {
                std::string("\"") + name + "\"(" + translate(text(k + 2, comma), user).sql + ")", sig[c] + 1};
            k = c;
            continue;
        }
        // JSON_OBJECT('k' VALUE v, KEY 'k2' VALUE v2 [NULL ON NULL] [RETURNING ...]), JSON_ARRAY(a, b ...),
        // JSON_ARRAYAGG(x): SQLite's json_object, json_array and json_group_array take plain lists.
        if ((t.upper == "JSON_OBJECT" || t.upper == "JSON_ARRAY" || t.upper == "JSON_ARRAYAGG") &&
            isSym(k + 1, "(")) {
            size_t c = close(k + 1);
            if (t.upper == "JSON_ARRAYAGG")
                rw.replace[sig[k]] = {"json_group_array", sig[k] + 1};
            int depth = 0;
            for (size_t j = k + 2; j < c; ++j) {
                depth += at(j).isSymbol("(") ? 1 : at(j).isSymbol(")") ? -1 : 0;
                if (depth != 0 || at(j).kind != SqlToken::Word)
                    continue;
                bool pairStart = at(j - 1).isSymbol("(") || at(j - 1).isSymbol(",");
                if (at(j).upper == "KEY" && pairStart && t.upper == "JSON_OBJECT") {
                    rw.replace[sig[j]] = {"", sig[j] + 1};
                } else if (at(j).upper == "VALUE" && t.upper == "JSON_OBJECT") {
                    rw.replace[sig[j]] = {",", sig[j] + 1};
                } else if (at(j).upper == "ORDER" && t.upper == "JSON_ARRAYAGG") {
                    rw.unsupported = sig[j];
                    break;
                } else if ((at(j).upper == "NULL" || at(j).upper == "ABSENT") && isWord(j + 1, "ON")) {
                    rw.replace[sig[j]] = {"", sig[c]}; // the clauses after the list
                    break;
                } else if (at(j).upper == "RETURNING" || at(j).upper == "STRICT" ||
                           (at(j).upper == "WITH" && isWord(j + 1, "UNIQUE"))) {
                    rw.replace[sig[j]] = {"", sig[c]};
                    break;
                } else if (at(j).upper == "FORMAT" && isWord(j + 1, "JSON")) {
                    rw.replace[sig[j]] = {"", sig[j + 1] + 1};
                }
            }
            continue;
        }
        // JSON_VALUE(doc, path <clauses>): the clauses become one text argument.
        if ((t.upper == "JSON_VALUE" || t.upper == "JSON_QUERY" || t.upper == "JSON_EXISTS") &&
            isSym(k + 1, "(")) {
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
            bool negated = isWord(k + 1, "NOT");
            size_t after = k + (negated ? 3 : 2);
            while (isWord(after, "STRICT") || isWord(after, "LAX") || isWord(after, "ALLOW") ||
                   isWord(after, "DISALLOW") || isWord(after, "SCALARS"))
                ++after;
            if ((isWord(after, "WITH") || isWord(after, "WITHOUT")) && isWord(after + 1, "UNIQUE"))
                after += isWord(after + 2, "KEYS") ? 3 : 2;
            // The operand: a (qualified) name, or a parenthesized or called expression.
            size_t start = k - 1;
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
            rw.prefix[sig[start]] += negated ? "(NOT STANDIN_IS_JSON(" : "(STANDIN_IS_JSON(";
            rw.replace[sig[k]] = {"))", sig[after - 1] + 1};
            continue;
        }
        // Oracle sorts NULL as the largest value, SQLite as the smallest.
        if (t.upper == "ORDER" && isWord(k + 1, "BY") &&
            !(k >= 3 && at(k - 1).isSymbol("(") && isWord(k - 2, "GROUP"))) {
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
                        keys += ", " + translate(text(from, stop), user).sql;
                        from = j + 1;
                    }
                }
                flags += dirs;
            }
            if (isWord(last + 1, "OVER")) {
                rw.unsupported = sig[k]; // the analytic form
                continue;
            }
            flags += "|" + indicator;
            rw.replace[sig[k]] = {"STANDIN_LISTAGG(" + TextUtil::quoteLiteral(flags) + ", ", sig[k + 1] + 1};
            std::string tail = (separator ? "" : ", NULL") + keys + ")";
            rw.replace[sig[std::min(overflow, c)]] = {tail, sig[last] + 1};
            continue;
        }
    }
    return rw;
}

SqlTranslator::Result SqlTranslator::translate(const std::string& in, const std::string& user)
{
    int tooMany = -1;
    auto grouped = GroupingRewriter::rewrite(in, tooMany);
    if (tooMany >= 0) {
        Result r = translateText(in, user);
        r.unsupported = tooMany;
        return r;
    }
    if (grouped) {
        // The text SQLite sees no longer lines up with the statement: errors point at its start.
        // What the rewriter left (a malformed ROLLUP) goes to SQLite as it is, not round again.
        Result r = translateText(*grouped, user);
        std::fill(r.origin.begin(), r.origin.end(), 0);
        return r;
    }
    return translateText(in, user);
}

SqlTranslator::Result SqlTranslator::translateText(const std::string& in, const std::string& user)
{
    SqlLexer lexer(in);
    const auto& toks = lexer.all();
    Result r;
    r.sql.reserve(in.size() + 16);
    r.origin.reserve(in.size() + 16);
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
    Rewrites rw = rewrites(toks, user);
    std::string firstWord;
    for (size_t i = 0; i < toks.size(); ++i) {
        const SqlToken& t = toks[i];
        if (auto pre = rw.prefix.find(i); pre != rw.prefix.end())
            emit(pre->second, t.offset);
        if (auto re = rw.replace.find(i); re != rw.replace.end()) {
            emit(re->second.first, t.offset);
            i = re->second.second - 1;
            continue;
        }
        if (t.kind != SqlToken::Word) {
            emitSame(t, t.text);
            continue;
        }
        if (firstWord.empty())
            firstWord = t.upper;
        size_t n = next(i);
        size_t p = prev(i);
        const SqlToken* nt = n < toks.size() ? &toks[n] : nullptr;
        const SqlToken* pt = p < toks.size() ? &toks[p] : nullptr;
        bool afterDot = pt && pt->isSymbol(".");
        if (t.upper == "SYSDATE" && !afterDot) {
            emit("(datetime('now','localtime'))", t.offset);
        } else if ((t.upper == "SYSTIMESTAMP" || t.upper == "LOCALTIMESTAMP") && !afterDot) {
            emit("(strftime('%Y-%m-%d %H:%M:%f','now','localtime'))", t.offset);
        } else if (t.upper == "USER" && !afterDot && !(nt && nt->isSymbol(".")) && firstWord != "CREATE" &&
                   firstWord != "ALTER" && firstWord != "DROP") {
            emit("'" + user + "'", t.offset);
        } else if (t.upper == "MINUS") {
            emit("EXCEPT", t.offset);
        } else if ((t.upper == "DATE" || t.upper == "TIMESTAMP") && nt && nt->kind == SqlToken::String) {
            // Date literal: the string alone is the stored form.
            emit(std::string(t.text.size(), ' '), t.offset);
        } else if ((t.upper == "CHAR" || t.upper == "BYTE") && pt && pt->kind == SqlToken::Number && nt &&
                   nt->isSymbol(")")) {
            emit(std::string(t.text.size(), ' '), t.offset); // VARCHAR2(10 CHAR)
        } else if (t.upper == "WITH" && nt && nt->kind == SqlToken::Word &&
                   (nt->upper == "TIME" || nt->upper == "LOCAL")) {
            // TIMESTAMP WITH [LOCAL] TIME ZONE: SQLite keeps the value as text anyway.
            size_t k = n;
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
            const SqlToken& which = toks[next(n)];
            emit(std::string("STANDIN_") + which.upper + "('" + t.upper + "')", t.offset);
            i = next(n);
        } else if (t.upper == "FOR" && nt && nt->upper == "UPDATE" && firstWord != "CREATE") {
            // SELECT ... FOR UPDATE: SQLite locks the whole file anyway.
            break;
        } else if (t.upper == "DELETE" && i == next(size_t(-1)) && nt && nt->kind == SqlToken::Word &&
                   nt->upper != "FROM") {
            emit("DELETE FROM", t.offset);
        } else {
            emitSame(t, t.upper);
        }
    }
    if (!rw.trailer.empty())
        emit(rw.trailer, in.size());
    r.virtualTables = rw.virtualTables;
    r.unsupported = rw.unsupported == size_t(-1) ? -1 : int(toks[rw.unsupported].offset);
    return r;
}
