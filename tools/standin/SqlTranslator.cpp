#include "SqlTranslator.h"

#include "SqlLexer.h"

size_t SqlTranslator::Result::originOf(int offset) const
{
    if (offset < 0 || origin.empty())
        return 0;
    if (size_t(offset) >= origin.size())
        return origin.back() + 1;
    return origin[size_t(offset)];
}

SqlTranslator::Result SqlTranslator::translate(const std::string& in, const std::string& user)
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
    std::string firstWord;
    for (size_t i = 0; i < toks.size(); ++i) {
        const SqlToken& t = toks[i];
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
    return r;
}
