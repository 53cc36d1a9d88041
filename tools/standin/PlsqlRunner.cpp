#include "PlsqlRunner.h"

#include "ObjectCatalog.h"
#include "ServiceDb.h"
#include "Settings.h"
#include "SqlLexer.h"
#include "StatementRunner.h"
#include "TextUtil.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace {

const std::set<std::string> kNotCalls = {"END",       "IF",       "ELSIF",
                                         "ELSE",      "WHEN",     "EXCEPTION",
                                         "BEGIN",     "DECLARE",  "NULL",
                                         "LOOP",      "FOR",      "WHILE",
                                         "CASE",      "RETURN",   "EXIT",
                                         "COMMIT",    "ROLLBACK", "RAISE",
                                         "CLOSE",     "CONTINUE", "GOTO",
                                         "OPEN",      "FETCH",    "PRAGMA",
                                         "SAVEPOINT", "THEN",     "FORALL",
                                         "SELECT",    "INSERT",   "UPDATE",
                                         "DELETE",    "MERGE",    "EXECUTE",
                                         "PIPE",      "LOCK",     "SET",
                                         "WITH",      "CURSOR",   "RAISE_APPLICATION_ERROR",
                                         "TYPE",      "SUBTYPE",  "PROCEDURE",
                                         "FUNCTION",  "IS",       "AS",
                                         "OTHERS"};

const char* builtinPackages[] = {"DBMS_", "UTL_", "SYS", "OWA", "APEX_", "HTP", "HTF", "CTX_", "STANDARD"};

int predefinedCode(const std::string& name)
{
    if (name == "NO_DATA_FOUND")
        return 1403;
    if (name == "TOO_MANY_ROWS")
        return 1422;
    if (name == "DUP_VAL_ON_INDEX")
        return 1;
    if (name == "ZERO_DIVIDE")
        return 1476;
    if (name == "VALUE_ERROR")
        return 6502;
    if (name == "INVALID_NUMBER")
        return 1722;
    return 0;
}

std::string predefinedMessage(int code)
{
    switch (code) {
    case 1403:
        return "ORA-01403: no data found";
    case 1422:
        return "ORA-01422: exact fetch returns more than requested number of rows";
    case 1476:
        return "ORA-01476: divisor is equal to zero";
    case 6502:
        return "ORA-06502: PL/SQL: numeric or value error";
    case 1722:
        return "ORA-01722: invalid number";
    default:
        return "ORA-00001: unique constraint violated";
    }
}

} // namespace

PlsqlRunner::PlsqlRunner(ServiceDb& db, StatementRunner& sql, const Settings& settings)
    : db_(db), sql_(sql), settings_(settings)
{
}

std::vector<std::string> PlsqlRunner::declaredNames(const std::vector<SqlToken>& toks, size_t from, size_t to)
{
    // Names that begin a declaration or a parameter: "v_x NUMBER;", "(p_id IN NUMBER, ...".
    std::vector<std::string> names;
    for (size_t k = from; k + 1 < to && k + 1 < toks.size(); ++k) {
        const SqlToken& t = toks[k];
        bool opens = t.isSymbol(";") || t.isSymbol("(") || t.isSymbol(",") || t.isWord("DECLARE") ||
                     t.isWord("IS") || t.isWord("AS") || t.isWord("FOR");
        if (opens && toks[k + 1].kind == SqlToken::Word)
            names.push_back(toks[k + 1].upper);
    }
    return names;
}

void PlsqlRunner::trace(Failure& f, const Unit& unit, size_t at) const
{
    int line = at < unit.toks.size() ? unit.toks[at].line : 1;
    f.stack.push_back("ORA-06512: at " + unit.where + " " + std::to_string(line));
}

PlsqlRunner::Failure PlsqlRunner::fromOra(const OraError& e) const
{
    Failure f;
    f.code = e.code;
    auto nl = e.text.find('\n');
    f.message = e.text.substr(0, nl);
    if (nl != std::string::npos) {
        // Already a stack (from a nested run): keep its lines.
        std::string rest = e.text.substr(nl + 1);
        size_t pos = 0;
        while (pos < rest.size()) {
            auto next = rest.find('\n', pos);
            f.stack.push_back(rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
            if (next == std::string::npos)
                break;
            pos = next + 1;
        }
    }
    return f;
}

std::optional<OraError> PlsqlRunner::run(const std::string& text)
{
    output_.clear();
    partialLine_.clear();
    Unit unit;
    unit.text = text;
    unit.toks = SqlLexer(text).significant();
    unit.where = "line";
    unit.locals = declaredNames(unit.toks, 0, unit.toks.size());
    if (auto f = resolve(unit, 0, unit.toks.size())) {
        OraError e;
        e.code = f->code;
        e.text = f->message;
        return e;
    }
    if (auto e = db_.beginWrite())
        return e;
    db_.exec("SAVEPOINT standin_block");
    auto f = block(unit, 0, unit.toks.size(), nullptr);
    if (!partialLine_.empty())
        output_.push_back(partialLine_);
    if (!f) {
        db_.exec("RELEASE standin_block");
        return std::nullopt;
    }
    // An unhandled exception undoes the whole call, as the server does.
    db_.exec("ROLLBACK TO standin_block");
    db_.exec("RELEASE standin_block");
    OraError e;
    e.code = f->code;
    e.text = f->message;
    for (const auto& s : f->stack)
        e.text += "\n" + s;
    return e;
}

std::optional<PlsqlRunner::Failure> PlsqlRunner::resolve(const Unit& unit, size_t from, size_t to)
{
    int parens = 0;
    for (size_t k = from; k < to; ++k) {
        const SqlToken& t = unit.toks[k];
        if (t.isSymbol("("))
            ++parens;
        else if (t.isSymbol(")"))
            --parens;
        if (parens != 0 || t.kind != SqlToken::Word || kNotCalls.count(t.upper))
            continue;
        const SqlToken* prev = k > from ? &unit.toks[k - 1] : nullptr;
        bool start = !prev || prev->isSymbol(";") || prev->isWord("BEGIN") || prev->isWord("THEN") ||
                     prev->isWord("ELSE") || prev->isWord("LOOP") || prev->isSymbol(">>");
        if (!start)
            continue;
        // A call looks like name[.name...] followed by "(" or ";".
        size_t j = k;
        while (j + 2 < to && unit.toks[j + 1].isSymbol(".") && unit.toks[j + 2].kind == SqlToken::Word)
            j += 2;
        if (j + 1 >= to + 1 || !(unit.toks[j + 1].isSymbol("(") || unit.toks[j + 1].isSymbol(";")))
            continue;
        std::vector<std::string> parts;
        for (size_t p = k; p <= j; p += 2)
            parts.push_back(unit.toks[p].upper);
        if (parts.size() > 1 && parts[0] == db_.user())
            parts.erase(parts.begin());
        bool builtin = false;
        for (const char* b : builtinPackages)
            builtin = builtin || parts[0].rfind(b, 0) == 0;
        if (builtin || std::find(unit.locals.begin(), unit.locals.end(), parts[0]) != unit.locals.end())
            continue;
        ObjectCatalog catalog(db_);
        std::string problem;
        if (parts.size() == 1) {
            auto proc = catalog.find(parts[0], "PROCEDURE");
            if (!proc)
                proc = catalog.find(parts[0], "FUNCTION");
            if (!proc)
                problem = "PLS-00201: identifier '" + parts[0] + "' must be declared";
            else if (proc->status != "VALID")
                problem = "PLS-00905: object " + db_.user() + "." + parts[0] + " is invalid";
        } else {
            auto package = catalog.find(parts[0], "PACKAGE");
            if (!package)
                problem = "PLS-00201: identifier '" + parts[0] + "." + parts[1] + "' must be declared";
            else if (package->status != "VALID")
                problem = "PLS-00905: object " + db_.user() + "." + parts[0] + " is invalid";
        }
        if (problem.empty())
            continue;
        std::string where =
            "ORA-06550: line " + std::to_string(t.line) + ", column " + std::to_string(t.col) + ":";
        Failure f;
        f.code = 6550;
        f.message = where + "\n" + problem + "\n" + where + "\nPL/SQL: Statement ignored";
        return f;
    }
    return std::nullopt;
}

size_t PlsqlRunner::statementEnd(const Unit& unit, size_t from, size_t to) const
{
    int depth = 0;
    bool pendingDeclare = false;
    const auto& t = unit.toks;
    for (size_t k = from; k < to; ++k) {
        if (t[k].isWord("END")) {
            --depth;
            if (k + 1 < to && (t[k + 1].isWord("IF") || t[k + 1].isWord("LOOP") || t[k + 1].isWord("CASE")))
                ++k;
        } else if (t[k].isWord("DECLARE")) {
            ++depth;
            pendingDeclare = true;
        } else if (t[k].isWord("BEGIN")) {
            if (pendingDeclare)
                pendingDeclare = false;
            else
                ++depth;
        } else if (t[k].isWord("IF") || t[k].isWord("LOOP") || t[k].isWord("CASE")) {
            ++depth;
        } else if (t[k].isSymbol(";") && depth <= 0) {
            return k;
        }
    }
    return to;
}

std::optional<PlsqlRunner::Failure> PlsqlRunner::block(const Unit& unit, size_t b, size_t end,
                                                       const Failure* current)
{
    const auto& t = unit.toks;
    while (b + 2 < end && t[b].isSymbol("<<"))
        b += 3;
    size_t begin = b;
    while (begin < end && !t[begin].isWord("BEGIN"))
        ++begin;
    if (begin >= end)
        return std::nullopt;
    // Find the END of this block and its EXCEPTION part.
    int depth = 0;
    size_t exception = end, close = end;
    for (size_t k = begin; k < end; ++k) {
        if (t[k].isWord("END")) {
            --depth;
            if (k + 1 < end &&
                (t[k + 1].isWord("IF") || t[k + 1].isWord("LOOP") || t[k + 1].isWord("CASE"))) {
                ++k;
                continue;
            }
            if (depth == 0) {
                close = k;
                break;
            }
        } else if (t[k].isWord("BEGIN") || t[k].isWord("IF") || t[k].isWord("LOOP") || t[k].isWord("CASE")) {
            ++depth;
        } else if (t[k].isWord("EXCEPTION") && depth == 1 && exception == end) {
            exception = k;
        }
    }
    size_t bodyEnd = std::min(exception, close);
    auto f = statements(unit, begin + 1, bodyEnd, current);
    if (!f || exception >= close)
        return f;
    // Handlers: WHEN a [OR b] THEN statements ...
    size_t k = exception + 1;
    while (k < close && t[k].isWord("WHEN")) {
        size_t then = k + 1;
        bool matches = false;
        for (; then < close && !t[then].isWord("THEN"); ++then) {
            const std::string& name = t[then].upper;
            if (name == "OTHERS" || (predefinedCode(name) != 0 && predefinedCode(name) == f->code) ||
                (!f->exceptionName.empty() && name == f->exceptionName))
                matches = true;
        }
        size_t stmtEnd = then + 1;
        while (stmtEnd < close && !t[stmtEnd].isWord("WHEN"))
            stmtEnd = statementEnd(unit, stmtEnd, close) + 1;
        if (matches)
            return statements(unit, then + 1, std::min(stmtEnd, close), &*f);
        k = stmtEnd;
    }
    return f;
}

std::optional<PlsqlRunner::Failure> PlsqlRunner::statements(const Unit& unit, size_t from, size_t to,
                                                            const Failure* current)
{
    size_t pos = from;
    while (pos < to) {
        size_t end = statementEnd(unit, pos, to);
        if (end > pos)
            if (auto f = statement(unit, pos, end, current))
                return f;
        pos = end + 1;
    }
    return std::nullopt;
}

std::string PlsqlRunner::evaluateText(const Unit& unit, size_t from, size_t to, const Failure* current,
                                      bool& ok)
{
    ok = false;
    if (from >= to)
        return {};
    std::string expr;
    size_t last = unit.toks[from].offset;
    for (size_t k = from; k < to; ++k) {
        const SqlToken& t = unit.toks[k];
        expr += unit.text.substr(last, t.offset - last);
        if (t.isWord("SQLERRM"))
            expr += TextUtil::quoteLiteral(current ? current->message
                                                   : "ORA-0000: normal, successful completion");
        else if (t.isWord("SQLCODE"))
            expr += std::to_string(current ? (current->code == 1403 ? 100 : -current->code) : 0);
        else
            expr += t.text;
        last = t.offset + t.text.size();
    }
    OraError error;
    auto v = sql_.evaluate(expr, error);
    if (!v)
        return TextUtil::trim(unit.text.substr(unit.toks[from].offset, last - unit.toks[from].offset));
    ok = true;
    return *v;
}

std::optional<PlsqlRunner::Failure> PlsqlRunner::statement(const Unit& unit, size_t from, size_t to,
                                                           const Failure* current)
{
    const auto& t = unit.toks;
    while (from + 2 < to && t[from].isSymbol("<<"))
        from += 3;
    const SqlToken& first = t[from];
    auto slice = [&](size_t a, size_t b) {
        size_t s = t[a].offset;
        size_t e = b < t.size() ? t[b].offset : unit.text.size();
        return unit.text.substr(s, e - s);
    };
    auto failed = [&](const OraError& e) -> std::optional<Failure> {
        Failure f = fromOra(e);
        trace(f, unit, from);
        return f;
    };
    auto isLocal904 = [&](const OraError& e) {
        if (e.code != 904)
            return false;
        auto a = e.text.find('"'), b = e.text.rfind('"');
        std::string name = a != std::string::npos && b > a ? e.text.substr(a + 1, b - a - 1) : "";
        auto dot = name.rfind("\".\"");
        if (dot != std::string::npos)
            name = name.substr(0, dot);
        return std::find(unit.locals.begin(), unit.locals.end(), name) != unit.locals.end() ||
               name.rfind("P_", 0) == 0 || name.rfind("V_", 0) == 0 || name.rfind("L_", 0) == 0;
    };

    if (first.isWord("BEGIN") || first.isWord("DECLARE"))
        return block(unit, from, to, current);
    if (first.isWord("FOR"))
        return forLoop(unit, from, to, current);
    if (first.isWord("IF") || first.isWord("LOOP") || first.isWord("WHILE") || first.isWord("CASE") ||
        first.isWord("NULL") || first.isWord("RETURN") || first.isWord("EXIT") || first.isWord("CONTINUE") ||
        first.isWord("GOTO") || first.isWord("OPEN") || first.isWord("FETCH") || first.isWord("CLOSE") ||
        first.isWord("PIPE") || first.isWord("FORALL") || first.isWord("PRAGMA"))
        return std::nullopt;
    if (from + 1 < to && (t[from + 1].isSymbol(":=") ||
                          (from + 3 < to && t[from + 1].isSymbol(".") && t[from + 3].isSymbol(":="))))
        return std::nullopt; // assignment
    if (first.isWord("INSERT") || first.isWord("UPDATE") || first.isWord("DELETE") || first.isWord("MERGE") ||
        first.isWord("COMMIT") || first.isWord("ROLLBACK") || first.isWord("SAVEPOINT") ||
        first.isWord("LOCK")) {
        if (first.isWord("COMMIT")) {
            db_.commit();
            db_.beginWrite();
            return std::nullopt;
        }
        // RETURNING ... INTO fills variables, which are not kept here; the change itself is made.
        size_t stop = to;
        int depth = 0;
        for (size_t k = from; k < to; ++k) {
            depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
            if (depth == 0 && (t[k].isWord("RETURNING") || t[k].isWord("RETURN")) && !first.isWord("LOCK")) {
                stop = k;
                break;
            }
        }
        auto outcome = sql_.run(slice(from, stop));
        if (outcome.error && !isLocal904(*outcome.error))
            return failed(*outcome.error);
        return std::nullopt;
    }
    if (first.isWord("SELECT") || first.isWord("WITH")) {
        auto e = sql_.selectInto(slice(from, to));
        if (e && !isLocal904(*e))
            return failed(*e);
        return std::nullopt;
    }
    if (first.isWord("RAISE_APPLICATION_ERROR") && from + 1 < to && t[from + 1].isSymbol("(")) {
        // Split the arguments at top-level commas.
        std::vector<std::pair<size_t, size_t>> args;
        int depth = 0;
        size_t start = from + 2;
        for (size_t k = from + 1; k < to; ++k) {
            depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
            if ((depth == 1 && t[k].isSymbol(",")) || (depth == 0 && t[k].isSymbol(")"))) {
                args.push_back({start, k});
                start = k + 1;
                if (depth == 0)
                    break;
            }
        }
        if (args.size() < 2)
            return failed(OraError::make(
                6550, "wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'"));
        bool ok = false;
        std::string codeText = evaluateText(unit, args[0].first, args[0].second, current, ok);
        long code = ok ? std::atol(codeText.c_str()) : 0;
        std::string message = evaluateText(unit, args[1].first, args[1].second, current, ok);
        if (code > -20000 || code < -20999) {
            Failure f;
            f.code = 21000;
            f.message = "ORA-21000: error number argument to raise_application_error of " +
                        std::to_string(code) + " is out of range";
            trace(f, unit, from);
            return f;
        }
        Failure f;
        f.code = int(-code);
        f.message = "ORA-" + std::to_string(-code) + ": " + message;
        trace(f, unit, from);
        return f;
    }
    if (first.isWord("RAISE")) {
        Failure f;
        if (from + 1 >= to) {
            if (!current)
                return std::nullopt;
            f = *current;
            f.stack.clear();
        } else {
            std::string name = t[from + 1].upper;
            int code = predefinedCode(name);
            if (code) {
                f.code = code;
                f.message = predefinedMessage(code);
            } else {
                f.code = 6510;
                f.message = "ORA-06510: PL/SQL: unhandled user-defined exception";
                f.exceptionName = name;
            }
        }
        trace(f, unit, from);
        return f;
    }
    if (first.isWord("EXECUTE") && from + 1 < to && t[from + 1].isWord("IMMEDIATE")) {
        size_t exprEnd = from + 2;
        int depth = 0;
        for (; exprEnd < to; ++exprEnd) {
            depth += t[exprEnd].isSymbol("(") ? 1 : t[exprEnd].isSymbol(")") ? -1 : 0;
            if (depth == 0 && (t[exprEnd].isWord("INTO") || t[exprEnd].isWord("USING") ||
                               t[exprEnd].isWord("BULK") || t[exprEnd].isWord("RETURNING")))
                break;
        }
        bool ok = false;
        std::string sql = evaluateText(unit, from + 2, exprEnd, current, ok);
        if (!ok)
            return std::nullopt;
        std::string head = TextUtil::upper(TextUtil::firstWord(sql));
        std::optional<OraError> e;
        if (head == "BEGIN" || head == "DECLARE") {
            Unit inner{sql, SqlLexer(sql).significant(), "line", {}};
            inner.locals = declaredNames(inner.toks, 0, inner.toks.size());
            auto f = block(inner, 0, inner.toks.size(), nullptr);
            if (f) {
                trace(*f, unit, from);
                return f;
            }
            return std::nullopt;
        }
        auto outcome = sql_.run(sql);
        if (outcome.error)
            return failed(*outcome.error);
        return std::nullopt;
    }
    if (first.isWord("DBMS_OUTPUT") && from + 2 < to && t[from + 1].isSymbol(".")) {
        const std::string& proc = t[from + 2].upper;
        if (!settings_.serveroutput)
            return std::nullopt;
        if (proc == "NEW_LINE") {
            output_.push_back(partialLine_);
            partialLine_.clear();
            return std::nullopt;
        }
        if ((proc == "PUT_LINE" || proc == "PUT") && from + 4 < to && t[from + 3].isSymbol("(")) {
            bool ok = false;
            std::string v = evaluateText(unit, from + 4, to - 1, current, ok);
            if (!ok)
                return std::nullopt;
            partialLine_ += v;
            if (proc == "PUT_LINE") {
                output_.push_back(partialLine_);
                partialLine_.clear();
            }
        }
        return std::nullopt;
    }
    return call(unit, from, to);
}

std::optional<PlsqlRunner::Failure> PlsqlRunner::forLoop(const Unit& unit, size_t from, size_t to,
                                                         const Failure* current)
{
    // FOR i IN [REVERSE] a .. b LOOP ... END LOOP, FOR r IN (SELECT ...) | cursor LOOP ... END LOOP:
    // the body runs once per value with the index or the record's fields written in as literals.
    const auto& t = unit.toks;
    if (from + 3 >= to || t[from + 1].kind != SqlToken::Word || !t[from + 2].isWord("IN"))
        return std::nullopt;
    const std::string var = t[from + 1].upper;
    size_t loop = from + 3;
    int depth = 0;
    for (; loop < to; ++loop) {
        depth += t[loop].isSymbol("(") ? 1 : t[loop].isSymbol(")") ? -1 : 0;
        if (depth == 0 && t[loop].isWord("LOOP"))
            break;
    }
    size_t endLoop = to;
    for (size_t k = to; k-- > loop;)
        if (t[k].isWord("END") && k + 1 < to && t[k + 1].isWord("LOOP")) {
            endLoop = k;
            break;
        }
    if (loop >= to || endLoop >= to)
        return std::nullopt;
    // Each pass: the values for var (a number) or for var.field (a record).
    std::vector<std::map<std::string, std::string>> passes;
    size_t dots = from + 3;
    while (dots < loop && !t[dots].isSymbol(".."))
        ++dots;
    if (dots < loop) {
        bool reverse = t[from + 3].isWord("REVERSE");
        bool ok1 = false, ok2 = false;
        std::string lo = evaluateText(unit, from + 3 + (reverse ? 1 : 0), dots, current, ok1);
        std::string hi = evaluateText(unit, dots + 1, loop, current, ok2);
        if (!ok1 || !ok2 || !TextUtil::isInteger(lo) || !TextUtil::isInteger(hi))
            return std::nullopt; // bounds from variables: not known here
        auto a64 = TextUtil::toInteger(lo), b64 = TextUtil::toInteger(hi);
        auto fits = [](const std::optional<long long>& v) { return v && *v >= INT32_MIN && *v <= INT32_MAX; };
        if (!fits(a64) || !fits(b64)) {
            // The index is a PLS_INTEGER.
            Failure f = fromOra(OraError::make(1426, "numeric overflow"));
            trace(f, unit, from);
            return f;
        }
        long long a = *a64, b = *b64;
        if (b - a >= 100000) {
            // Run in full or not at all: a loop cut short would leave half its rows.
            Failure f = fromOra(OraError::make(3001, "unimplemented feature"));
            trace(f, unit, from);
            return f;
        }
        for (long long i = 0; i <= b - a; ++i)
            passes.push_back({{var, std::to_string(reverse ? b - i : a + i)}});
    } else {
        std::string query;
        if (t[from + 3].isSymbol("(")) {
            size_t s = t[from + 4].offset, e = t[loop - 1].offset;
            query = unit.text.substr(s, e - s);
        } else {
            // A declared cursor: CURSOR name IS SELECT ... ;
            const std::string cursor = t[from + 3].upper;
            for (size_t k = 0; k + 3 < t.size(); ++k)
                if (t[k].isWord("CURSOR") && t[k + 1].upper == cursor) {
                    size_t is = k + 2;
                    while (is < t.size() && !t[is].isWord("IS"))
                        ++is;
                    size_t semi = is;
                    while (semi < t.size() && !t[semi].isSymbol(";"))
                        ++semi;
                    if (is + 1 < semi)
                        query = unit.text.substr(t[is + 1].offset, t[semi].offset - t[is + 1].offset);
                    break;
                }
        }
        if (query.empty())
            return std::nullopt;
        std::vector<std::string> names;
        std::vector<std::vector<std::optional<std::string>>> values;
        std::vector<bool> numeric;
        if (auto e = sql_.rows(query, names, values, numeric)) {
            Failure f = fromOra(*e);
            trace(f, unit, from);
            return f;
        }
        for (const auto& row : values) {
            std::map<std::string, std::string> pass;
            for (size_t c = 0; c < names.size(); ++c)
                pass[var + "." + names[c]] = !row[c]      ? "NULL"
                                             : numeric[c] ? *row[c]
                                                          : TextUtil::quoteLiteral(*row[c]);
            passes.push_back(pass);
        }
    }
    const size_t bodyFrom = t[loop].offset + t[loop].text.size(), bodyTo = t[endLoop].offset;
    for (const auto& pass : passes) {
        // The text before the body stays, so that line numbers in errors hold.
        std::string body;
        size_t last = bodyFrom;
        for (size_t k = loop + 1; k < endLoop; ++k) {
            std::string key = t[k].upper;
            size_t width = 1;
            if (k + 2 < endLoop && t[k + 1].isSymbol(".") && t[k + 2].kind == SqlToken::Word) {
                key += "." + t[k + 2].upper;
                width = 3;
            }
            bool qualified = k > 0 && t[k - 1].isSymbol(".");
            auto hit = qualified ? pass.end() : pass.find(key);
            if (hit == pass.end() && width == 3 && !qualified)
                hit = pass.find(t[k].upper);
            if (hit == pass.end())
                continue;
            size_t consumed = hit->first == t[k].upper ? 1 : 3;
            body += unit.text.substr(last, t[k].offset - last) + hit->second;
            const SqlToken& lastTok = t[k + consumed - 1];
            last = lastTok.offset + lastTok.text.size();
            k += consumed - 1;
        }
        body += unit.text.substr(last, bodyTo - last);
        Unit inner;
        inner.text = unit.text.substr(0, bodyFrom) + body;
        inner.toks = SqlLexer(inner.text).significant();
        inner.where = unit.where;
        inner.locals = unit.locals;
        size_t first = 0;
        while (first < inner.toks.size() && inner.toks[first].offset < bodyFrom)
            ++first;
        if (auto f = statements(inner, first, inner.toks.size(), current))
            return f;
    }
    return std::nullopt;
}

std::optional<PlsqlRunner::Failure> PlsqlRunner::call(const Unit& unit, size_t from, size_t to)
{
    const auto& t = unit.toks;
    if (t[from].kind != SqlToken::Word)
        return std::nullopt;
    std::vector<std::string> parts{t[from].upper};
    size_t j = from;
    while (j + 2 < to && t[j + 1].isSymbol(".") && t[j + 2].kind == SqlToken::Word) {
        parts.push_back(t[j + 2].upper);
        j += 2;
    }
    if (parts.size() > 1 && parts[0] == db_.user())
        parts.erase(parts.begin());
    if (parts.size() != 1 || depth_ > 30)
        return std::nullopt;
    ObjectCatalog catalog(db_);
    auto proc = catalog.find(parts[0], "PROCEDURE");
    if (!proc || proc->status != "VALID")
        return std::nullopt;
    // Run the stored body; its parameters are unknown here, statements using them are skipped.
    Unit callee;
    callee.text = proc->source;
    callee.toks = SqlLexer(proc->source).significant();
    callee.where = "\"" + db_.user() + "." + parts[0] + "\", line";
    size_t is = 0;
    int depth = 0;
    for (; is < callee.toks.size(); ++is) {
        depth += callee.toks[is].isSymbol("(") ? 1 : callee.toks[is].isSymbol(")") ? -1 : 0;
        if (depth == 0 && (callee.toks[is].isWord("IS") || callee.toks[is].isWord("AS")))
            break;
    }
    if (is >= callee.toks.size())
        return std::nullopt;
    callee.locals = declaredNames(callee.toks, 0, callee.toks.size());
    ++depth_;
    auto f = block(callee, is + 1, callee.toks.size(), nullptr);
    --depth_;
    if (f)
        trace(*f, unit, from);
    return f;
}
