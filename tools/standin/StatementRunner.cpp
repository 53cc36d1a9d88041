#include "StatementRunner.h"

#include "ErrorMapper.h"
#include "ObjectCatalog.h"
#include "ResultPrinter.h"
#include "ServiceDb.h"
#include "SqlLexer.h"
#include "SqlTranslator.h"
#include "TextUtil.h"

#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace {

using Tokens = std::vector<SqlToken>;

bool word(const Tokens& t, size_t i, const char* w)
{
    return i < t.size() && t[i].isWord(w);
}

size_t matchParen(const Tokens& t, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < t.size(); ++k) {
        depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
        if (depth == 0)
            return k;
    }
    return t.size();
}

std::string nameOf(const SqlToken& t)
{
    if (t.kind == SqlToken::QuotedIdent)
        return t.text.substr(1, t.text.size() - 2);
    return t.upper;
}

// Object name at i, skipping a schema prefix; i is left on the name token.
std::string objectName(const Tokens& t, size_t& i)
{
    if (i >= t.size())
        return {};
    if (i + 2 < t.size() && t[i + 1].isSymbol(".")) {
        i += 2;
    }
    return nameOf(t[i]);
}

// Blanks a byte range but keeps line breaks, so offsets and lines stay where the user wrote them.
void blank(std::string& s, size_t from, size_t to)
{
    for (size_t k = from; k < to && k < s.size(); ++k)
        if (s[k] != '\n')
            s[k] = ' ';
}

void blankToken(std::string& s, const SqlToken& t)
{
    blank(s, t.offset, t.offset + t.text.size());
}

void blankSchema(std::string& s, const Tokens& t, size_t nameIndex)
{
    if (nameIndex >= 2 && t[nameIndex - 1].isSymbol("."))
        blank(s, t[nameIndex - 2].offset, t[nameIndex].offset);
}

std::string rowsText(int n, const char* what)
{
    return std::to_string(n) + (n == 1 ? " row " : " rows ") + what + ".";
}

StatementRunner::Outcome fail(OraError e)
{
    StatementRunner::Outcome o;
    o.error = std::move(e);
    return o;
}

StatementRunner::Outcome done(const std::string& feedback)
{
    StatementRunner::Outcome o;
    o.feedback = feedback;
    return o;
}

// START WITH n / INCREMENT BY n among tokens [from, to); false when a number does not fit 64 bits.
bool sequenceOptions(const Tokens& toks, size_t from, size_t to, long long& start, long long& increment)
{
    for (size_t k = from; k + 1 < to; ++k) {
        bool neg = toks[k + 1].isSymbol("-");
        size_t v = neg ? k + 2 : k + 1;
        if (v >= to || toks[v].kind != SqlToken::Number)
            continue;
        bool startWith = toks[k].isWord("WITH") && k > from && toks[k - 1].isWord("START");
        bool incrementBy = toks[k].isWord("BY") && k > from && toks[k - 1].isWord("INCREMENT");
        if (!startWith && !incrementBy)
            continue;
        auto n = TextUtil::toInteger((neg ? "-" : "") + toks[v].text);
        if (!n)
            return false;
        (startWith ? start : increment) = *n;
    }
    return true;
}

} // namespace

void StatementRunner::locate(const std::string& text, size_t offset, int& line, int& col)
{
    line = 1;
    col = 1;
    for (size_t k = 0; k < offset && k < text.size(); ++k) {
        if (text[k] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
}

OraError StatementRunner::locatedError(OraError e, const std::string& text,
                                       const std::string& identifier) const
{
    if (e.located || identifier.empty())
        return e;
    for (const auto& t : SqlLexer(text).significant())
        if ((t.kind == SqlToken::Word || t.kind == SqlToken::QuotedIdent) &&
            TextUtil::iequals(nameOf(t), identifier)) {
            e.line = t.line;
            e.col = t.col;
            e.located = true;
            break;
        }
    return e;
}

std::optional<OraError> StatementRunner::execute(const std::string& text, Exec& exec)
{
    sqlite3* db = db_.handle();
    auto tr = SqlTranslator::translate(text, db_.user());
    if (tr.unsupported >= 0) {
        OraError e = OraError::make(3001, "unimplemented feature");
        locate(text, size_t(tr.unsupported), e.line, e.col);
        e.located = true;
        return e;
    }
    if (auto e = createVirtualTables(tr))
        return e;
    ErrorMapper::Context ctx{db, tr.sql, -1, exec.verb, exec.table, db_.user()};
    auto failWith = [&](const std::string& msg, int offset) {
        ctx.offset = offset;
        std::string identifier;
        OraError e = ErrorMapper::map(msg, ctx, identifier);
        if (offset >= 0 && e.code != 1 && e.code != 1400) {
            locate(text, tr.originOf(offset), e.line, e.col);
            e.located = true;
        }
        return locatedError(e, text, identifier);
    };
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db, tr.sql.c_str(), int(tr.sql.size()), &st, &tail) != SQLITE_OK)
        return failWith(sqlite3_errmsg(db), sqlite3_error_offset(db));
    if (!st)
        return std::nullopt;
    size_t used = size_t(tail - tr.sql.c_str());
    if (!TextUtil::trim(tr.sql.substr(used)).empty()) {
        sqlite3_finalize(st);
        size_t semi = tr.sql.rfind(';', used);
        OraError e = OraError::make(911, "invalid character");
        locate(text, tr.originOf(int(semi == std::string::npos ? used : semi)), e.line, e.col);
        e.located = true;
        return e;
    }
    int columns = sqlite3_column_count(st);
    exec.query = columns > 0 && (exec.verb == "SELECT" || exec.verb == "WITH" || exec.verb == "(");
    std::optional<ResultPrinter> printer;
    if (exec.query) {
        std::vector<ResultPrinter::Column> cols;
        for (int c = 0; c < columns; ++c) {
            const char* decl = sqlite3_column_decltype(st, c);
            cols.push_back({sqlite3_column_name(st, c), decl ? decl : ""});
        }
        printer.emplace(settings_, std::move(cols));
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!printer)
            continue;
        std::vector<ResultPrinter::Cell> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            auto& cell = row[size_t(c)];
            int type = sqlite3_column_type(st, c);
            if (type == SQLITE_NULL)
                continue;
            const unsigned char* t = sqlite3_column_text(st, c);
            cell.text = t ? reinterpret_cast<const char*>(t) : "";
            cell.numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
            cell.integer = type == SQLITE_INTEGER;
            cell.number = sqlite3_column_double(st, c);
        }
        printer->addRow(std::move(row));
        ++exec.rows;
    }
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return failWith(msg, -1);
    }
    exec.changes = sqlite3_changes(db);
    sqlite3_finalize(st);
    if (printer)
        exec.output = printer->render();
    return std::nullopt;
}

std::optional<OraError> StatementRunner::createVirtualTables(const SqlTranslator::Result& tr)
{
    // Kept in the service, not in temp: views over JSON_TABLE need them in every session.
    for (const auto& [name, argument] : tr.virtualTables) {
        if (db_.queryText("SELECT 1 FROM main.sqlite_master WHERE name = ?1", name))
            continue;
        std::string err = db_.exec("CREATE VIRTUAL TABLE IF NOT EXISTS main.\"" + name +
                                   "\" USING standin_json_table('" + argument + "')");
        if (!err.empty())
            return OraError::make(600, "internal error code, arguments: [sqlite], [" + err + "]");
    }
    return std::nullopt;
}

void StatementRunner::ensureDictionary()
{
    // Services made by older builds lack these; creating them is a no-op once they exist.
    db_.exec(
        "CREATE TABLE IF NOT EXISTS standin_identity(table_name TEXT NOT NULL, column_name TEXT NOT NULL,"
        " generation TEXT NOT NULL, sequence_name TEXT NOT NULL, PRIMARY KEY(table_name, column_name));"
        "CREATE TABLE IF NOT EXISTS standin_constraints(name TEXT PRIMARY KEY, table_name TEXT NOT NULL,"
        " type TEXT NOT NULL, columns TEXT NOT NULL, index_name TEXT NOT NULL, own_index TEXT NOT NULL)");
}

std::vector<StatementRunner::Identity>
StatementRunner::identityColumns(const Tokens& toks, size_t open, size_t close, const std::string& table)
{
    std::vector<Identity> r;
    int depth = 0;
    std::string column;
    for (size_t k = open; k < close; ++k) {
        if (toks[k].isSymbol("(")) {
            ++depth;
            if (depth == 1 && k + 1 < close)
                column = nameOf(toks[k + 1]);
            continue;
        }
        if (toks[k].isSymbol(")")) {
            --depth;
            continue;
        }
        if (depth == 1 && toks[k].isSymbol(",") && k + 1 < close)
            column = nameOf(toks[k + 1]);
        if (depth != 1 || !toks[k].isWord("GENERATED"))
            continue;
        Identity id;
        size_t j = k + 1;
        if (word(toks, j, "ALWAYS")) {
            id.generation = "ALWAYS";
            ++j;
        } else if (word(toks, j, "BY") && word(toks, j + 1, "DEFAULT")) {
            id.generation = "BY DEFAULT";
            j += 2;
            if (word(toks, j, "ON") && word(toks, j + 1, "NULL")) {
                id.generation = "BY DEFAULT ON NULL";
                j += 2;
            }
        } else {
            id.generation = "ALWAYS";
        }
        // GENERATED ALWAYS AS (expr) is a virtual column, which SQLite takes as written.
        if (!word(toks, j, "AS") || !word(toks, j + 1, "IDENTITY"))
            continue;
        j += 2;
        size_t end = j;
        if (j < close && toks[j].isSymbol("(")) {
            end = matchParen(toks, j) + 1;
            id.overflow = !sequenceOptions(toks, j, end, id.start, id.increment);
        }
        id.column = column;
        id.sequence = "ISEQ$$_" + table + "_" + column;
        id.from = toks[k].offset;
        id.to = end < toks.size() ? toks[end].offset : toks[close].offset;
        r.push_back(id);
        k = end - 1;
    }
    return r;
}

std::optional<OraError> StatementRunner::identityCheck(const std::string& verb, const Tokens& toks,
                                                       const std::string& table)
{
    if (verb == "DELETE")
        return std::nullopt;
    std::vector<std::string> always;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            db_.handle(),
            "SELECT column_name FROM standin_identity WHERE table_name = ?1 AND generation = 'ALWAYS'", -1,
            &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            always.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    }
    sqlite3_finalize(st);
    if (always.empty())
        return std::nullopt;
    auto isAlways = [&](const SqlToken& t) {
        return std::find(always.begin(), always.end(), nameOf(t)) != always.end();
    };
    auto at = [&](OraError e, const SqlToken& t) {
        e.line = t.line;
        e.col = t.col;
        e.located = true;
        return e;
    };
    size_t k = 0;
    while (k < toks.size() && nameOf(toks[k]) != table)
        ++k;
    if (verb == "INSERT") {
        OraError e = OraError::make(32795, "cannot insert into a generated always identity column");
        size_t open = k + 1;
        if (open < toks.size() && toks[open].kind == SqlToken::Word && !toks[open].isWord("VALUES") &&
            !toks[open].isWord("SELECT") && !toks[open].isWord("WITH"))
            ++open;
        if (open >= toks.size() || !toks[open].isSymbol("(") || word(toks, open + 1, "SELECT") ||
            word(toks, open + 1, "WITH"))
            return at(e, toks[0]); // no column list: a value for every column, the identity included
        size_t close = matchParen(toks, open);
        for (size_t j = open + 1; j < close; ++j)
            if (isAlways(toks[j]) && (toks[j + 1].isSymbol(",") || toks[j + 1].isSymbol(")")))
                return at(e, toks[j]);
        return std::nullopt;
    }
    int depth = 0;
    for (size_t j = k + 1; j + 1 < toks.size(); ++j) {
        depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
        if (depth == 0 && toks[j].isWord("WHERE"))
            break;
        if (depth == 0 && isAlways(toks[j]) && toks[j + 1].isSymbol("="))
            return at(OraError::make(32796, "cannot update a generated always identity column"), toks[j]);
    }
    return std::nullopt;
}

void StatementRunner::blankUsingIndex(std::string& sql, const Tokens& toks, size_t from, size_t to)
{
    // USING INDEX [name | (CREATE INDEX ...) | storage]: Oracle's choice of index, nothing SQLite needs.
    for (size_t k = from; k + 1 < to; ++k) {
        if (!toks[k].isWord("USING") || !toks[k + 1].isWord("INDEX"))
            continue;
        size_t j = k + 2;
        if (j < to && toks[j].isSymbol("("))
            j = matchParen(toks, j) + 1;
        else
            while (j < to && !toks[j].isSymbol(",") && !toks[j].isSymbol(")") && !toks[j].isWord("ENABLE") &&
                   !toks[j].isWord("DISABLE") && !toks[j].isWord("CONSTRAINT"))
                ++j;
        blank(sql, toks[k].offset, j < toks.size() ? toks[j].offset : sql.size());
        k = j - 1;
    }
}

std::optional<OraError> StatementRunner::ddl(const std::string& text, const std::string& verb)
{
    // DDL commits what came before and is its own transaction.
    db_.commit();
    if (auto e = db_.beginWrite())
        return e;
    Exec exec;
    exec.verb = verb;
    auto err = execute(text, exec);
    if (err)
        db_.rollback();
    else
        db_.commit();
    return err;
}

std::optional<OraError> StatementRunner::requireSystem()
{
    if (db_.user() != "SYSTEM" && db_.user() != "SYS")
        return OraError::make(1031, "insufficient privileges");
    return std::nullopt;
}

StatementRunner::Outcome StatementRunner::run(const std::string& text)
{
    Tokens toks = SqlLexer(text).significant();
    if (toks.empty())
        return {};
    const std::string verb = toks[0].kind == SqlToken::Word ? toks[0].upper : toks[0].text;
    if (verb == "SELECT" || verb == "WITH" || verb == "(")
        return query(text);
    if (verb == "INSERT" || verb == "UPDATE" || verb == "DELETE")
        return dml(text, verb, toks);
    if (verb == "CREATE")
        return create(text, toks);
    if (verb == "DROP")
        return drop(text, toks);
    if (verb == "ALTER")
        return alter(text, toks);
    if (verb == "COMMIT") {
        db_.commit();
        return done("Commit complete.");
    }
    if (verb == "ROLLBACK") {
        size_t to = 1;
        if (word(toks, to, "WORK"))
            ++to;
        if (word(toks, to, "TO")) {
            size_t n = to + 1 + (word(toks, to + 1, "SAVEPOINT") ? 1 : 0);
            std::string name = n < toks.size() ? nameOf(toks[n]) : "";
            if (!db_.inTransaction() || !db_.exec("ROLLBACK TO \"" + name + "\"").empty())
                return fail(OraError::make(1086, "savepoint '" + name +
                                                     "' never established in this session or is invalid"));
        } else {
            db_.rollback();
        }
        return done("Rollback complete.");
    }
    if (verb == "SAVEPOINT") {
        if (auto e = db_.beginWrite())
            return fail(*e);
        db_.exec("SAVEPOINT \"" + (toks.size() > 1 ? nameOf(toks[1]) : std::string("S")) + "\"");
        return done("Savepoint created.");
    }
    if (verb == "TRUNCATE") {
        size_t i = word(toks, 1, "TABLE") ? 2 : 1;
        std::string name = objectName(toks, i);
        if (!ObjectCatalog(db_).tableExists(name))
            return fail(locatedError(OraError::make(942, "table or view does not exist"), text, name));
        if (auto e = ddl("DELETE FROM \"" + name + "\"", "DELETE"))
            return fail(*e);
        return done("Table truncated.");
    }
    if (verb == "RENAME" && toks.size() >= 4) {
        std::string from = nameOf(toks[1]), to = nameOf(toks[3]);
        if (auto e = ddl("ALTER TABLE \"" + from + "\" RENAME TO \"" + to + "\"", "ALTER"))
            return fail(locatedError(*e, text, from));
        return done("Table renamed.");
    }
    if (verb == "GRANT")
        return done("Grant succeeded.");
    if (verb == "REVOKE")
        return done("Revoke succeeded.");
    if (verb == "COMMENT")
        return done("Comment created.");
    if (verb == "ANALYZE")
        return done("Table analyzed.");
    if (verb == "LOCK")
        return done("Table(s) Locked.");
    if (verb == "AUDIT" || verb == "NOAUDIT")
        return done("Audit succeeded.");
    if (verb == "SET" && word(toks, 1, "TRANSACTION"))
        return done("Transaction set.");
    if (verb == "SET" && word(toks, 1, "ROLE"))
        return done("Role set.");
    if (verb == "EXPLAIN")
        return done("Explained.");
    if (verb == "PURGE")
        return done(word(toks, 1, "RECYCLEBIN") ? "Recyclebin purged." : "Table purged.");
    return fail(OraError::make(900, "invalid SQL statement"));
}

StatementRunner::Outcome StatementRunner::query(const std::string& text)
{
    if (TextUtil::upper(text).find("NEXTVAL") != std::string::npos)
        if (auto e = db_.beginWrite())
            return fail(*e);
    Exec exec;
    exec.verb = "SELECT";
    if (auto e = execute(text, exec))
        return fail(*e);
    Outcome o;
    o.output = exec.output;
    o.rows = exec.rows;
    return o;
}

StatementRunner::Outcome StatementRunner::dml(const std::string& text, const std::string& verb,
                                              const Tokens& toks)
{
    Exec exec;
    exec.verb = verb;
    size_t i = 1;
    if (verb == "INSERT" && word(toks, 1, "INTO"))
        i = 2;
    if (verb == "DELETE" && word(toks, 1, "FROM"))
        i = 2;
    exec.table = objectName(toks, i);
    std::string sql = text;
    if (i >= 2 && i < toks.size())
        blankSchema(sql, toks, i);
    if (auto e = identityCheck(verb, toks, exec.table))
        return fail(*e);
    if (auto e = db_.beginWrite())
        return fail(*e);
    if (auto e = execute(sql, exec))
        return fail(*e);
    Outcome o;
    o.rows = exec.changes;
    o.feedback = rowsText(exec.changes, verb == "INSERT"   ? "created"
                                        : verb == "UPDATE" ? "updated"
                                                           : "deleted");
    return o;
}

StatementRunner::Outcome StatementRunner::create(const std::string& text, const Tokens& toks)
{
    size_t i = 1;
    bool orReplace = false, force = false;
    std::string sql = text;
    auto skip = [&](const char* w) {
        if (word(toks, i, w)) {
            blankToken(sql, toks[i]);
            ++i;
            return true;
        }
        return false;
    };
    if (word(toks, i, "OR") && word(toks, i + 1, "REPLACE")) {
        blankToken(sql, toks[i]);
        blankToken(sql, toks[i + 1]);
        orReplace = true;
        i += 2;
    }
    while (skip("GLOBAL") || skip("TEMPORARY") || skip("PRIVATE") || skip("EDITIONABLE") ||
           skip("NONEDITIONABLE") || skip("EDITIONING") || skip("BITMAP") || skip("NOFORCE"))
        ;
    if (skip("FORCE"))
        force = true;
    bool unique = word(toks, i, "UNIQUE");
    if (unique)
        ++i;
    bool isPublic = skip("PUBLIC");
    std::string kind = i < toks.size() ? toks[i].upper : "";
    ++i;
    size_t nameIndex = i;
    std::string name = objectName(toks, nameIndex);
    ObjectCatalog catalog(db_);

    if (kind == "TABLE") {
        std::vector<Identity> identities;
        blankSchema(sql, toks, nameIndex);
        if (std::string owner = catalog.nameOwner(name);
            !owner.empty() && owner != "TABLE" && owner != "VIEW")
            return fail(
                locatedError(OraError::make(955, "name is already used by an existing object"), text, name));
        size_t open = nameIndex + 1;
        if (open < toks.size() && toks[open].isSymbol("(")) {
            size_t close = matchParen(toks, open);
            // Storage, tablespace and ON COMMIT clauses mean nothing to SQLite.
            if (close < toks.size() && !word(toks, close + 1, "AS")) {
                blank(sql, toks[close].offset + 1, sql.size());
                // Oracle keys never hold NULL; SQLite enforces that only for WITHOUT ROWID tables.
                bool key = false;
                for (size_t k = open; k < close && !key; ++k)
                    key = toks[k].isWord("PRIMARY") && word(toks, k + 1, "KEY");
                if (key)
                    sql += " WITHOUT ROWID";
            }
            for (size_t k = open; k < close; ++k)
                if (toks[k].isWord("ENABLE") || toks[k].isWord("NOVALIDATE") || toks[k].isWord("VALIDATE"))
                    blankToken(sql, toks[k]);
            blankUsingIndex(sql, toks, open, close);
            identities = identityColumns(toks, open, close, name);
            for (const auto& id : identities)
                if (id.overflow)
                    return fail(OraError::make(1426, "numeric overflow"));
        }
        bool onNull = false;
        for (const auto& id : identities)
            onNull = onNull || id.generation == "BY DEFAULT ON NULL";
        if (onNull) {
            // A NULL that a trigger replaces must get into the row first.
            auto w = sql.rfind(" WITHOUT ROWID");
            if (w != std::string::npos)
                sql.erase(w);
        }
        // Replaced from the back so that earlier offsets stay valid.
        for (auto it = identities.rbegin(); it != identities.rend(); ++it) {
            std::string clause = " DEFAULT (STANDIN_NEXTVAL('" + it->sequence + "'))";
            if (it->generation != "BY DEFAULT ON NULL")
                clause += " NOT NULL";
            sql.replace(it->from, it->to - it->from, clause + " ");
        }
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        Exec exec;
        exec.verb = "CREATE";
        if (auto e = execute(sql, exec)) {
            db_.rollback();
            return fail(*e);
        }
        if (!identities.empty()) {
            ensureDictionary();
            for (const auto& id : identities) {
                db_.exec("DELETE FROM standin_sequences WHERE name = " + TextUtil::quoteLiteral(id.sequence));
                db_.exec("INSERT INTO standin_sequences(name, next_value, increment) VALUES(" +
                         TextUtil::quoteLiteral(id.sequence) + ", " + std::to_string(id.start) + ", " +
                         std::to_string(id.increment) + ")");
                db_.exec("INSERT INTO standin_identity(table_name, column_name, generation, sequence_name)"
                         " VALUES(" +
                         TextUtil::quoteLiteral(name) + ", " + TextUtil::quoteLiteral(id.column) + ", " +
                         TextUtil::quoteLiteral(id.generation) + ", " + TextUtil::quoteLiteral(id.sequence) +
                         ")");
                if (id.generation == "BY DEFAULT ON NULL")
                    db_.exec("CREATE TRIGGER \"standin_on_null_" + name + "_" + id.column +
                             "\" AFTER INSERT ON \"" + name + "\" WHEN NEW.\"" + id.column +
                             "\" IS NULL BEGIN UPDATE \"" + name + "\" SET \"" + id.column +
                             "\" = STANDIN_NEXTVAL(" + TextUtil::quoteLiteral(id.sequence) +
                             ") WHERE rowid = NEW.rowid; END");
            }
        }
        db_.commit();
        return done("Table created.");
    }
    if (kind == "INDEX") {
        blankSchema(sql, toks, nameIndex);
        for (size_t k = nameIndex; k < toks.size(); ++k)
            if (toks[k].isSymbol("(")) {
                size_t close = matchParen(toks, k);
                if (close < toks.size())
                    blank(sql, toks[close].offset + 1, sql.size());
                break;
            }
        for (size_t k = nameIndex; k < toks.size(); ++k)
            if (toks[k].isWord("ON") && k + 3 < toks.size() && toks[k + 2].isSymbol("."))
                blank(sql, toks[k + 1].offset, toks[k + 3].offset);
        if (auto e = ddl(sql, "CREATE"))
            return fail(*e);
        return done("Index created.");
    }
    if (kind == "VIEW") {
        blankSchema(sql, toks, nameIndex);
        if (std::string owner = catalog.nameOwner(name); !owner.empty() && (owner != "VIEW" || !orReplace))
            return fail(
                locatedError(OraError::make(955, "name is already used by an existing object"), text, name));
        int depth = 0;
        for (size_t k = nameIndex; k < toks.size(); ++k) {
            depth += toks[k].isSymbol("(") ? 1 : toks[k].isSymbol(")") ? -1 : 0;
            if (depth == 0 && toks[k].isWord("WITH") &&
                (word(toks, k + 1, "READ") || word(toks, k + 1, "CHECK"))) {
                blank(sql, toks[k].offset, sql.size());
                break;
            }
        }
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        if (orReplace)
            db_.exec("DROP VIEW IF EXISTS \"" + name + "\"");
        Exec exec;
        exec.verb = "CREATE";
        if (auto e = execute(sql, exec)) {
            db_.rollback();
            return fail(*e);
        }
        // SQLite accepts a view over missing tables; Oracle does so only with FORCE.
        Exec probe;
        probe.verb = "SELECT";
        sqlite3_stmt* st = nullptr;
        std::string check = "SELECT * FROM \"" + name + "\"";
        bool broken = sqlite3_prepare_v2(db_.handle(), check.c_str(), -1, &st, nullptr) != SQLITE_OK;
        std::string msg = broken ? sqlite3_errmsg(db_.handle()) : "";
        sqlite3_finalize(st);
        if (broken && !force) {
            db_.rollback();
            ErrorMapper::Context ctx{db_.handle(), check, -1, "SELECT", "", db_.user()};
            std::string identifier;
            OraError e = ErrorMapper::map(msg, ctx, identifier);
            return fail(locatedError(e, text, identifier));
        }
        db_.commit();
        return done(broken ? "Warning: View created with compilation errors." : "View created.");
    }
    if (kind == "SEQUENCE") {
        if (!catalog.nameOwner(name).empty())
            return fail(
                locatedError(OraError::make(955, "name is already used by an existing object"), text, name));
        long long start = 1, increment = 1;
        if (!sequenceOptions(toks, nameIndex + 1, toks.size(), start, increment))
            return fail(OraError::make(1426, "numeric overflow"));
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        db_.exec("INSERT INTO standin_sequences(name, next_value, increment) VALUES('" + name + "', " +
                 std::to_string(start) + ", " + std::to_string(increment) + ")");
        db_.exec("INSERT OR REPLACE INTO standin_objects(name, type, owner, status) VALUES('" + name +
                 "', 'SEQUENCE', '" + db_.user() + "', 'VALID')");
        db_.commit();
        return done("Sequence created.");
    }
    if (kind == "SYNONYM") {
        size_t k = nameIndex + 1;
        if (!word(toks, k, "FOR") || k + 1 >= toks.size())
            return fail(OraError::make(905, "missing keyword"));
        size_t targetIndex = k + 1;
        std::string target = objectName(toks, targetIndex);
        std::string owner = catalog.nameOwner(name);
        if (!owner.empty() && !(orReplace && owner == "SYNONYM") && !(isPublic && owner == "SYNONYM"))
            return fail(
                locatedError(OraError::make(955, "name is already used by an existing object"), text, name));
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        db_.exec("DROP VIEW IF EXISTS \"" + name + "\"");
        // A view stands in for the synonym so that queries through it work.
        if (catalog.tableExists(target))
            db_.exec("CREATE VIEW \"" + name + "\" AS SELECT * FROM \"" + target + "\"");
        db_.exec("INSERT OR REPLACE INTO standin_objects(name, type, owner, status, source) VALUES('" + name +
                 "', 'SYNONYM', '" + db_.user() + "', 'VALID', '" + target + "')");
        db_.commit();
        return done("Synonym created.");
    }
    if (kind == "USER") {
        if (auto e = requireSystem())
            return fail(*e);
        size_t k = nameIndex + 1;
        if (!word(toks, k, "IDENTIFIED") || !word(toks, k + 1, "BY") || k + 2 >= toks.size())
            return fail(OraError::make(922, "missing or invalid option"));
        std::string password =
            toks[k + 2].kind == SqlToken::QuotedIdent ? nameOf(toks[k + 2]) : toks[k + 2].text;
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_.handle(), "INSERT INTO standin_users(name, password) VALUES(?1, ?2)", -1, &st,
                           nullptr);
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, password.c_str(), -1, SQLITE_TRANSIENT);
        bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        db_.commit();
        if (!ok)
            return fail(locatedError(
                OraError::make(1920, "user name '" + name + "' conflicts with another user or role name"),
                text, name));
        return done("User created.");
    }
    if (kind == "ROLE")
        return done("Role created.");
    if (kind == "DIRECTORY")
        return done("Directory created.");
    if (kind == "DATABASE")
        return done("Database link created.");
    return fail(locatedError(OraError::make(901, "invalid CREATE command"), text, kind));
}

StatementRunner::Outcome StatementRunner::drop(const std::string& text, const Tokens& toks)
{
    size_t i = 1;
    bool isPublic = word(toks, i, "PUBLIC");
    if (isPublic)
        ++i;
    std::string kind = i < toks.size() ? toks[i].upper : "";
    ++i;
    if ((kind == "PACKAGE" || kind == "TYPE") && word(toks, i, "BODY")) {
        kind += " BODY";
        ++i;
    }
    size_t nameIndex = i;
    std::string name = objectName(toks, nameIndex);
    if (name.empty())
        return fail(OraError::make(903, "invalid table name"));
    ObjectCatalog catalog(db_);
    auto quoted = "\"" + name + "\"";
    if (kind == "TABLE" || kind == "VIEW" || kind == "INDEX") {
        if (kind == "INDEX" &&
            db_.queryText("SELECT name FROM standin_constraints WHERE index_name = ?1", name))
            return fail(locatedError(
                OraError::make(2429, "cannot drop index used for enforcement of unique/primary key"), text,
                name));
        std::string sql = "DROP " + kind + " " + quoted;
        if (auto e = ddl(sql, "DROP")) {
            if (kind == "VIEW" && e->code == 942)
                return fail(locatedError(*e, text, name));
            return fail(locatedError(*e, text, name));
        }
        if (kind == "TABLE" && db_.queryText("SELECT 1 FROM sqlite_master WHERE name = 'standin_identity'")) {
            // The table's identity sequences and key constraints go with it.
            db_.beginWrite();
            db_.exec("DELETE FROM standin_sequences WHERE name IN (SELECT sequence_name FROM standin_identity"
                     " WHERE table_name = " +
                     TextUtil::quoteLiteral(name) +
                     ");DELETE FROM standin_identity WHERE table_name = " + TextUtil::quoteLiteral(name) +
                     ";DELETE FROM standin_constraints WHERE table_name = " + TextUtil::quoteLiteral(name));
            db_.commit();
        }
        return done(kind == "TABLE" ? "Table dropped." : kind == "VIEW" ? "View dropped." : "Index dropped.");
    }
    if (kind == "SEQUENCE") {
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        db_.exec("DELETE FROM standin_sequences WHERE name = '" + name + "'");
        bool removed = sqlite3_changes(db_.handle()) > 0;
        catalog.remove(name, "SEQUENCE");
        db_.commit();
        if (!removed)
            return fail(locatedError(OraError::make(2289, "sequence does not exist"), text, name));
        return done("Sequence dropped.");
    }
    if (kind == "SYNONYM") {
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        bool removed = catalog.remove(name, "SYNONYM");
        if (removed)
            db_.exec("DROP VIEW IF EXISTS " + quoted);
        db_.commit();
        if (!removed)
            return fail(
                locatedError(isPublic ? OraError::make(1432, "public synonym to be dropped does not exist")
                                      : OraError::make(1434, "private synonym to be dropped does not exist"),
                             text, name));
        return done("Synonym dropped.");
    }
    if (kind == "PROCEDURE" || kind == "FUNCTION" || kind == "PACKAGE" || kind == "PACKAGE BODY" ||
        kind == "TRIGGER" || kind == "TYPE" || kind == "TYPE BODY") {
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        bool removed = catalog.remove(name, kind);
        if (kind == "PACKAGE" || kind == "TYPE")
            catalog.remove(name, kind + " BODY");
        db_.commit();
        if (!removed) {
            if (kind == "TRIGGER")
                return fail(
                    locatedError(OraError::make(4080, "trigger '" + name + "' does not exist"), text, name));
            return fail(locatedError(OraError::make(4043, "object " + name + " does not exist"), text, name));
        }
        std::string label = TextUtil::lower(kind);
        label[0] = char(std::toupper(static_cast<unsigned char>(label[0])));
        return done(label + " dropped.");
    }
    if (kind == "USER") {
        if (auto e = requireSystem())
            return fail(*e);
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        db_.exec("DELETE FROM standin_users WHERE name = '" + name + "' AND name <> 'SYSTEM'");
        bool removed = sqlite3_changes(db_.handle()) > 0;
        db_.commit();
        if (!removed)
            return fail(locatedError(OraError::make(1918, "user '" + name + "' does not exist"), text, name));
        return done("User dropped.");
    }
    if (kind == "ROLE")
        return done("Role dropped.");
    return fail(OraError::make(950, "invalid DROP option"));
}

StatementRunner::Outcome StatementRunner::alter(const std::string& text, const Tokens& toks)
{
    std::string kind = toks.size() > 1 ? toks[1].upper : "";
    size_t nameIndex = 2;
    std::string name = objectName(toks, nameIndex);
    if (kind == "SESSION")
        return done("Session altered.");
    if (kind == "SYSTEM")
        return done("System altered.");
    if (kind == "USER") {
        if (auto e = requireSystem())
            return fail(*e);
        size_t k = nameIndex + 1;
        if (word(toks, k, "IDENTIFIED") && word(toks, k + 1, "BY") && k + 2 < toks.size()) {
            std::string pw =
                toks[k + 2].kind == SqlToken::QuotedIdent ? nameOf(toks[k + 2]) : toks[k + 2].text;
            db_.commit();
            if (auto e = db_.beginWrite())
                return fail(*e);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db_.handle(), "UPDATE standin_users SET password = ?1 WHERE name = ?2", -1,
                               &st, nullptr);
            sqlite3_bind_text(st, 1, pw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_finalize(st);
            bool changed = sqlite3_changes(db_.handle()) > 0;
            db_.commit();
            if (!changed)
                return fail(
                    locatedError(OraError::make(1918, "user '" + name + "' does not exist"), text, name));
        }
        return done("User altered.");
    }
    if (kind == "SEQUENCE")
        return done("Sequence altered.");
    if (kind == "INDEX")
        return done("Index altered.");
    if (kind == "PROCEDURE" || kind == "FUNCTION" || kind == "PACKAGE" || kind == "TRIGGER" ||
        kind == "VIEW" || kind == "TYPE") {
        std::string label = TextUtil::lower(kind);
        label[0] = char(std::toupper(static_cast<unsigned char>(label[0])));
        return done(label + " altered.");
    }
    if (kind != "TABLE")
        return fail(OraError::make(940, "invalid ALTER command"));

    ObjectCatalog catalog(db_);
    if (!catalog.tableExists(name))
        return fail(locatedError(OraError::make(942, "table or view does not exist"), text, name));
    size_t k = nameIndex + 1;
    std::string action = k < toks.size() ? toks[k].upper : "";
    const std::string table = "ALTER TABLE \"" + name + "\" ";
    std::vector<std::string> statements;
    auto slice = [&](size_t from, size_t to) {
        size_t b = toks[from].offset;
        size_t e = to < toks.size() ? toks[to].offset : text.size();
        return text.substr(b, e - b);
    };
    // Constraints SQLite cannot add later: keys become unique indexes, others are accepted as they are.
    // Existing indexes of the table and their columns: a key uses one that covers its columns.
    struct Index
    {
        std::string name;
        bool unique = false;
        std::string columns;
    };
    std::vector<Index> indexes;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_.handle(),
                               "SELECT il.name, il.\"unique\", (SELECT group_concat(upper(name), ',') FROM"
                               " (SELECT name FROM pragma_index_info(il.name) ORDER BY name))"
                               " FROM pragma_index_list(?1) il",
                               -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const unsigned char* cols = sqlite3_column_text(st, 2);
                indexes.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                   sqlite3_column_int(st, 1) != 0,
                                   cols ? reinterpret_cast<const char*>(cols) : ""});
            }
        }
        sqlite3_finalize(st);
    }
    std::vector<std::string> dictionary; // standin_constraints rows, written with the change
    std::string keyName;                 // for ORA-02437 / ORA-02299
    bool primary = false;
    const SqlToken* keyToken = nullptr;
    // Constraints SQLite cannot add later: keys become unique indexes, others are accepted as they are.
    // Constraints and indexes have separate namespaces, so a key may share its name with an index.
    auto constraint = [&](size_t at, size_t end) {
        std::string cname;
        keyToken = &toks[at];
        if (word(toks, at, "CONSTRAINT") && at + 1 < end) {
            cname = nameOf(toks[at + 1]);
            keyToken = &toks[at + 1];
            at += 2;
        }
        bool isPrimary = word(toks, at, "PRIMARY") && word(toks, at + 1, "KEY");
        if (!isPrimary && !word(toks, at, "UNIQUE"))
            return;
        size_t open = at + (isPrimary ? 2 : 1);
        if (open >= end || !toks[open].isSymbol("("))
            return;
        size_t close = matchParen(toks, open);
        std::vector<std::string> cols;
        for (size_t c = open + 1; c < close; ++c)
            if (!toks[c].isSymbol(","))
                cols.push_back(nameOf(toks[c]));
        std::vector<std::string> sorted = cols;
        std::sort(sorted.begin(), sorted.end());
        std::string columnKey = TextUtil::join(sorted, ",");
        if (cname.empty())
            cname = ErrorMapper::systemName(name + ":" + columnKey);
        keyName = cname;
        primary = isPrimary;
        // USING INDEX name picks the index; USING INDEX (CREATE INDEX ...) makes it first.
        std::string chosen;
        size_t u = close + 1;
        if (word(toks, u, "USING") && word(toks, u + 1, "INDEX")) {
            if (u + 2 < end && toks[u + 2].isSymbol("(") && word(toks, u + 3, "CREATE")) {
                size_t inner = matchParen(toks, u + 2);
                size_t ix = u + 4;
                bool uniqueIx = word(toks, ix, "UNIQUE");
                if (uniqueIx)
                    ++ix;
                if (word(toks, ix, "INDEX") && ix + 1 < inner) {
                    size_t nameAt = ix + 1;
                    chosen = objectName(toks, nameAt);
                    size_t paren = nameAt;
                    while (paren < inner && !toks[paren].isSymbol("("))
                        ++paren;
                    if (paren < inner) {
                        statements.push_back(std::string("CREATE ") + (uniqueIx ? "UNIQUE " : "") +
                                             "INDEX \"" + chosen + "\" ON \"" + name + "\"" +
                                             slice(paren, matchParen(toks, paren) + 1));
                        indexes.push_back({chosen, uniqueIx, columnKey});
                    }
                }
            } else if (u + 2 < end && toks[u + 2].kind != SqlToken::Symbol &&
                       !word(toks, u + 2, "TABLESPACE") && !word(toks, u + 2, "ENABLE")) {
                size_t nameAt = u + 2;
                chosen = objectName(toks, nameAt);
            }
        }
        const Index* use = nullptr;
        for (const auto& ix : indexes)
            if (chosen.empty() ? ix.columns == columnKey : TextUtil::iequals(ix.name, chosen))
                use = &ix;
        std::string visible = use ? use->name : cname;
        std::string enforce = cname; // the SQLite index made for the key, empty if one is used as it is
        if (use && use->unique) {
            enforce.clear();
        } else {
            bool taken = use != nullptr;
            for (const auto& ix : indexes)
                taken = taken || TextUtil::iequals(ix.name, cname);
            if (taken)
                enforce = "standin_key_" + cname; // the name belongs to an index already
            statements.push_back("CREATE UNIQUE INDEX \"" + enforce + "\" ON \"" + name + "\"(\"" +
                                 TextUtil::join(cols, "\",\"") + "\")");
        }
        dictionary.push_back("INSERT OR REPLACE INTO standin_constraints(name, table_name, type, columns,"
                             " index_name, own_index) VALUES(" +
                             TextUtil::quoteLiteral(cname) + ", " + TextUtil::quoteLiteral(name) + ", '" +
                             (isPrimary ? "P" : "U") + "', " + TextUtil::quoteLiteral(columnKey) + ", " +
                             TextUtil::quoteLiteral(visible) + ", " + TextUtil::quoteLiteral(enforce) + ")");
    };
    auto isConstraintStart = [&](size_t at) {
        return word(toks, at, "CONSTRAINT") || word(toks, at, "PRIMARY") || word(toks, at, "UNIQUE") ||
               word(toks, at, "FOREIGN") || word(toks, at, "CHECK");
    };
    if (action == "ADD") {
        size_t at = k + 1;
        if (at < toks.size() && toks[at].isSymbol("(")) {
            size_t close = matchParen(toks, at);
            size_t start = at + 1;
            int depth = 0;
            for (size_t j = at + 1; j <= close && j < toks.size(); ++j) {
                depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
                if ((depth == 0 && toks[j].isSymbol(",")) || j == close) {
                    if (isConstraintStart(start))
                        constraint(start, j);
                    else
                        statements.push_back(table + "ADD COLUMN " + slice(start, j));
                    start = j + 1;
                }
            }
        } else if (isConstraintStart(at)) {
            constraint(at, toks.size());
        } else if (at < toks.size()) {
            statements.push_back(table + "ADD COLUMN " + text.substr(toks[at].offset));
        }
    } else if (action == "DROP") {
        size_t at = k + 1;
        if (word(toks, at, "CONSTRAINT") && at + 1 < toks.size()) {
            std::string cname = nameOf(toks[at + 1]);
            if (auto own =
                    db_.queryText("SELECT own_index FROM standin_constraints WHERE name = ?1", cname)) {
                if (!own->empty())
                    statements.push_back("DROP INDEX IF EXISTS \"" + *own + "\"");
                dictionary.push_back("DELETE FROM standin_constraints WHERE name = " +
                                     TextUtil::quoteLiteral(cname));
            } else {
                statements.push_back("DROP INDEX IF EXISTS \"" + cname + "\"");
            }
        } else if (word(toks, at, "COLUMN") && at + 1 < toks.size()) {
            statements.push_back(table + "DROP COLUMN \"" + nameOf(toks[at + 1]) + "\"");
        } else if (at + 1 < toks.size() && toks[at].isSymbol("(")) {
            for (size_t j = at + 1; j < toks.size() && !toks[j].isSymbol(")"); ++j)
                if (!toks[j].isSymbol(","))
                    statements.push_back(table + "DROP COLUMN \"" + nameOf(toks[j]) + "\"");
        }
    } else if (action == "RENAME") {
        statements.push_back(table + text.substr(toks[k].offset));
    } else if (action != "MODIFY" && action != "ENABLE" && action != "DISABLE" && action != "MOVE" &&
               action != "LOGGING" && action != "NOLOGGING" && action != "PARALLEL" &&
               action != "NOPARALLEL" && action != "STORAGE" && action != "PCTFREE" && action != "COMPRESS" &&
               action != "NOCOMPRESS" && action != "SHRINK") {
        return fail(locatedError(OraError::make(1735, "invalid ALTER TABLE option"), text, action));
    }
    db_.commit();
    if (auto e = db_.beginWrite())
        return fail(*e);
    for (const auto& s : statements) {
        Exec exec;
        exec.verb = "ALTER";
        if (auto e = execute(s, exec)) {
            db_.rollback();
            if (e->code == 1) {
                OraError v = primary ? OraError::make(2437, "cannot validate (" + db_.user() + "." + keyName +
                                                                ") - primary key violated")
                                     : OraError::make(2299, "cannot validate (" + db_.user() + "." + keyName +
                                                                ") - duplicate keys found");
                if (keyToken) {
                    v.line = keyToken->line;
                    v.col = keyToken->col;
                    v.located = true;
                }
                return fail(v);
            }
            e->line = 1;
            e->col = 1;
            e->located = false;
            std::string identifier;
            return fail(*e);
        }
    }
    if (!dictionary.empty()) {
        ensureDictionary();
        for (const auto& d : dictionary)
            db_.exec(d);
    }
    db_.commit();
    return done("Table altered.");
}

std::optional<std::string> StatementRunner::evaluate(const std::string& expression, OraError& error)
{
    Exec exec;
    exec.verb = "EVAL";
    auto tr = SqlTranslator::translate("SELECT " + expression, db_.user());
    if (auto e = createVirtualTables(tr)) {
        error = *e;
        return std::nullopt;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_.handle(), tr.sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ErrorMapper::Context ctx{db_.handle(), tr.sql, -1, "SELECT", "", db_.user()};
        std::string identifier;
        error = ErrorMapper::map(sqlite3_errmsg(db_.handle()), ctx, identifier);
        sqlite3_finalize(st);
        return std::nullopt;
    }
    std::optional<std::string> r;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        r = t ? reinterpret_cast<const char*>(t) : "";
    } else if (rc != SQLITE_DONE) {
        ErrorMapper::Context ctx{db_.handle(), tr.sql, -1, "SELECT", "", db_.user()};
        std::string identifier;
        error = ErrorMapper::map(sqlite3_errmsg(db_.handle()), ctx, identifier);
    }
    sqlite3_finalize(st);
    return r;
}

std::optional<OraError> StatementRunner::rows(const std::string& text, std::vector<std::string>& names,
                                              std::vector<std::vector<std::optional<std::string>>>& values,
                                              std::vector<bool>& numeric)
{
    auto tr = SqlTranslator::translate(text, db_.user());
    if (auto e = createVirtualTables(tr))
        return e;
    sqlite3_stmt* st = nullptr;
    auto failed = [&] {
        ErrorMapper::Context ctx{db_.handle(), tr.sql, -1, "SELECT", "", db_.user()};
        std::string identifier;
        OraError e = ErrorMapper::map(sqlite3_errmsg(db_.handle()), ctx, identifier);
        sqlite3_finalize(st);
        return e;
    };
    if (sqlite3_prepare_v2(db_.handle(), tr.sql.c_str(), -1, &st, nullptr) != SQLITE_OK || !st)
        return failed();
    int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c)
        names.push_back(TextUtil::upper(sqlite3_column_name(st, c)));
    numeric.assign(size_t(n), false);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<std::optional<std::string>> row;
        for (int c = 0; c < n; ++c) {
            int type = sqlite3_column_type(st, c);
            if (type == SQLITE_NULL) {
                row.push_back(std::nullopt);
                continue;
            }
            numeric[size_t(c)] = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
            row.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
        }
        values.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE)
        return failed();
    sqlite3_finalize(st);
    return std::nullopt;
}

std::optional<OraError> StatementRunner::selectInto(const std::string& text)
{
    Tokens toks = SqlLexer(text).significant();
    std::string sql = text;
    int depth = 0;
    for (size_t k = 0; k < toks.size(); ++k) {
        depth += toks[k].isSymbol("(") ? 1 : toks[k].isSymbol(")") ? -1 : 0;
        if (depth == 0 && toks[k].isWord("INTO")) {
            size_t j = k + 1;
            while (j < toks.size() && !toks[j].isWord("FROM"))
                ++j;
            blank(sql, toks[k].offset, j < toks.size() ? toks[j].offset : sql.size());
            break;
        }
    }
    Exec exec;
    exec.verb = "SELECT";
    if (auto e = execute(sql, exec))
        return e;
    if (exec.rows == 0)
        return OraError::make(1403, "no data found");
    if (exec.rows > 1)
        return OraError::make(1422, "exact fetch returns more than requested number of rows");
    return std::nullopt;
}
