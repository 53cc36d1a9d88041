/*
 * Runs one SQL statement written for Oracle against SQLite and returns what an Oracle client would
 * show: feedback text, rendered rows, or an OraError placed in the user's text. run looks at the
 * first token and sends the statement to query, dml, merge, DdlRunner, transaction control, or a
 * set of statements that only check names or just answer. Queries and DML pass through execute,
 * which wraps executeStatement in statement-level triggers using the trigger stacks kept in db_.
 * executeStatement translates the text, creates the JSON_TABLE virtual tables it needs, prepares
 * and steps it, and maps SQLite errors back to the user's offsets through the translator's origin
 * map. evaluate, rows and selectInto reuse the same translation for single values, raw result
 * tables and SELECT INTO.
 */
#include "StatementRunner.h"

#include "Constraints.h"
#include "DdlRunner.h"
#include "ErrorMapper.h"
#include "ObjectCatalog.h"
#include "ResultPrinter.h"
#include "ServiceDb.h"
#include "SqlLexer.h"
#include "SqlTranslator.h"
#include "TextUtil.h"
#include "Triggers.h"

#include <algorithm>
#include <functional>
#include <sqlite3.h>

namespace {

using Tokens = std::vector<SqlToken>;

// Returns false for an index past the end, so callers can look ahead at i + 1 or i + 2 without
// checking bounds first.
bool word(const Tokens& t, size_t i, const char* w)
{
    return i < t.size() && t[i].isWord(w);
}

// Counts parentheses from open and returns the token that brings the depth back to zero, or
// t.size() if they never balance. For "( a , ( b ) )" starting at 0 the depths are 1,1,1,2,2,1,0,
// so 6 is returned. If t[open] is not "(", the depth is already 0 after it and open itself is
// returned.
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

// A quoted identifier loses its quotes and keeps its case; anything else gives its upper-cased
// text. So "Emp" stays Emp, while emp becomes EMP.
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
    // i + 2 must be in range so a token follows the dot; "s.t" moves i from s to t, and a bare
    // name leaves i where it was.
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

// Marks the error as located, so a later locatedError call leaves this position alone.
OraError pointAt(OraError e, const SqlToken& t)
{
    e.line = t.line;
    e.col = t.col;
    e.located = true;
    return e;
}

// The singular form is used only for exactly one row: (1, "created") gives "1 row created." and
// (0, "deleted") gives "0 rows deleted.".
std::string rowsText(int n, const char* what)
{
    return std::to_string(n) + (n == 1 ? " row " : " rows ") + what + ".";
}

// fail and done each build an Outcome with only the error or only the feedback set.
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

// An error that has no position yet is placed at the first word or quoted identifier whose name
// equals identifier, ignoring case. An error that is already located, or has no identifier, comes
// back unchanged, as it also does when no token matches.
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

// Only INSERT, UPDATE and DELETE get the trigger frame, and only when at least one trigger exists;
// every other statement goes straight to executeStatement.
std::optional<OraError> StatementRunner::execute(const std::string& text, Exec& exec)
{
    const bool writes = exec.verb == "INSERT" || exec.verb == "UPDATE" || exec.verb == "DELETE";
    Triggers triggers(db_);
    if (!writes || !triggers.any())
        return executeStatement(text, exec);
    auto& state = db_.triggerState();
    // state.written holds one entry for each statement in progress, including statements that
    // triggers run from inside this one. An empty stack means this is an outermost statement, so
    // anything a failed earlier statement left is dropped.
    if (state.written.empty()) {
        // A statement of the session: what a failed one left behind goes.
        state.rows.clear();
        state.pending.clear();
        state.applying = false;
    }
    std::optional<std::set<std::string>> setColumns;
    // target gives the key whose statement triggers apply, if there is one, and may fill
    // setColumns. The value is pushed even when there is no key, so the two stacks always grow
    // together.
    const auto key = triggers.target(text, setColumns);
    state.setColumns.push_back(setColumns);
    state.written.push_back(0);
    // Every return after the pushes goes through finish, which keeps the stacks balanced. It adds
    // the count gathered in this statement's written entry to exec.changes, which executeStatement
    // has already set from sqlite3_changes.
    auto finish = [&](std::optional<OraError> e) {
        exec.changes += state.written.back();
        state.written.pop_back();
        state.setColumns.pop_back();
        return e;
    };
    // A failing BEFORE trigger stops the statement before it runs. AFTER triggers fire only when
    // the statement itself succeeded.
    if (key)
        if (auto e = triggers.fireStatement(*key, "BEFORE", exec.verb))
            return finish(e);
    auto e = executeStatement(text, exec);
    if (!e && key)
        e = triggers.fireStatement(*key, "AFTER", exec.verb);
    return finish(e);
}

std::optional<OraError> StatementRunner::executeStatement(const std::string& text, Exec& exec)
{
    sqlite3* db = db_.handle();
    ObjectCatalog catalog(db_);
    auto tr = SqlTranslator::translate(text, db_.user(), &catalog);
    // unsupported is used directly as an offset into the user's text, with no originOf mapping.
    if (tr.unsupported >= 0) {
        OraError e = OraError::make(3001, "unimplemented feature");
        locate(text, size_t(tr.unsupported), e.line, e.col);
        e.located = true;
        return e;
    }
    // The translated SQL refers to these virtual tables, so they must exist before prepare.
    if (auto e = createVirtualTables(tr))
        return e;
    ErrorMapper::Context ctx{db, tr.sql, -1, exec.verb, exec.table, db_.user()};
    auto failWith = [&](const std::string& msg, int offset) {
        ctx.offset = offset;
        std::string identifier;
        OraError e = ErrorMapper::map(msg, ctx, identifier);
        // A synonym whose object is gone is no missing table.
        if (e.code == 942 && !identifier.empty() && ObjectCatalog(db_).resolve("", identifier).error == 980)
            e = OraError::make(980, "synonym translation is no longer valid");
        // SQLite's offset lies in tr.sql and is mapped back to the user's text through originOf.
        // Codes 1 and 1400, and failures with no offset (-1), are left to locatedError, which
        // places them by identifier.
        if (offset >= 0 && e.code != 1 && e.code != 1400) {
            locate(text, tr.originOf(offset), e.line, e.col);
            e.located = true;
        }
        return locatedError(e, text, identifier);
    };
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    // sqlite3_prepare_v2 compiles only the first statement and sets tail where it stopped;
    // sqlite3_error_offset gives -1 when SQLite reports no position.
    if (sqlite3_prepare_v2(db, tr.sql.c_str(), int(tr.sql.size()), &st, &tail) != SQLITE_OK)
        return failWith(sqlite3_errmsg(db), sqlite3_error_offset(db));
    // SQLite returns no statement when the input holds only whitespace or comments; this counts as
    // success with no output.
    if (!st)
        return std::nullopt;
    size_t used = size_t(tail - tr.sql.c_str());
    // Anything other than whitespace after the first statement means a second statement. It is
    // reported as 911 at the last semicolon at or before where SQLite stopped, or at that stopping
    // point if there is no semicolon. For "SELECT 1; SELECT 2" this points at the first semicolon.
    if (!TextUtil::trim(tr.sql.substr(used)).empty()) {
        sqlite3_finalize(st);
        size_t semi = tr.sql.rfind(';', used);
        OraError e = OraError::make(911, "invalid character");
        locate(text, tr.originOf(int(semi == std::string::npos ? used : semi)), e.line, e.col);
        e.located = true;
        return e;
    }
    int columns = sqlite3_column_count(st);
    // Only query verbs with result columns are printed. Other statements are still stepped to the
    // end below, so their rows are not shown.
    exec.query = columns > 0 && (exec.verb == "SELECT" || exec.verb == "WITH" || exec.verb == "(");
    std::optional<ResultPrinter> printer;
    if (exec.query) {
        std::vector<ResultPrinter::Column> cols;
        for (int c = 0; c < columns; ++c) {
            const char* decl = sqlite3_column_decltype(st, c);
            const char* name = sqlite3_column_name(st, c);
            // Computed columns have no declared type, so decltype is null and "" is passed. The
            // translator's dateColumns set is what marks such a column as a date.
            cols.push_back({name, decl ? decl : "", tr.dateColumns.count(name) > 0});
        }
        printer.emplace(settings_, std::move(cols));
    }
    int rc;
    // Rows are stepped even when there is no printer, so a DML statement runs to completion.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (!printer)
            continue;
        std::vector<ResultPrinter::Cell> row(static_cast<size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            auto& cell = row[size_t(c)];
            // The type is read before sqlite3_column_text, because SQLite's reported type is
            // undefined after a conversion. NULL cells keep their default, empty Cell.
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
    // The message is copied before finalize, which can change sqlite3_errmsg. An error raised
    // while stepping has no offset, so -1 is passed.
    if (rc != SQLITE_DONE) {
        std::string msg = sqlite3_errmsg(db);
        sqlite3_finalize(st);
        return failWith(msg, -1);
    }
    exec.changes = sqlite3_changes(db);
    sqlite3_finalize(st);
    if (printer) {
        exec.output = printer->render();
        exec.lastRow = printer->lastRow();
    }
    return std::nullopt;
}

std::optional<OraError> StatementRunner::createVirtualTables(const SqlTranslator::Result& tr)
{
    // Kept in the service, not in temp: views over JSON_TABLE need them in every session.
    for (const auto& [name, argument] : tr.virtualTables) {
        // A table already present in main is skipped, so it is created only once per service.
        if (db_.queryText("SELECT 1 FROM main.sqlite_master WHERE name = ?1", name))
            continue;
        std::string err = db_.exec("CREATE VIRTUAL TABLE IF NOT EXISTS main.\"" + name +
                                   "\" USING standin_json_table('" + argument + "')");
        // The SQLite error text is wrapped in an ORA-600 message.
        if (!err.empty())
            return OraError::make(600, "internal error code, arguments: [sqlite], [" + err + "]");
    }
    return std::nullopt;
}

// Raises 32795 when an INSERT names a GENERATED ALWAYS identity column, or has no column list at
// all. Raises 32796 when an UPDATE assigns one at depth 0 before WHERE. The columns are read from
// standin_identity by sqlname; if the prepare fails, that is treated as having no such columns.
std::optional<OraError> StatementRunner::identityCheck(const std::string& verb, const Tokens& toks,
                                                       const std::string& table, const std::string& sqlname)
{
    if (verb == "DELETE")
        return std::nullopt;
    std::vector<std::string> always;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(
            db_.handle(),
            "SELECT column_name FROM standin_identity WHERE table_name = ?1 AND generation = 'ALWAYS'", -1,
            &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, sqlname.c_str(), -1, SQLITE_TRANSIENT);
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
    // k stops at the first token whose name equals table (the name as the user wrote it), or at
    // the end if none does.
    size_t k = 0;
    while (k < toks.size() && nameOf(toks[k]) != table)
        ++k;
    if (verb == "INSERT") {
        OraError e = OraError::make(32795, "cannot insert into a generated always identity column");
        // One word after the table name that is not VALUES, SELECT or WITH is taken as an alias
        // and skipped. In "INSERT INTO t (id, x) VALUES ...", open is the "(" and id is checked.
        size_t open = k + 1;
        if (open < toks.size() && toks[open].kind == SqlToken::Word && !toks[open].isWord("VALUES") &&
            !toks[open].isWord("SELECT") && !toks[open].isWord("WITH"))
            ++open;
        if (open >= toks.size() || !toks[open].isSymbol("(") || word(toks, open + 1, "SELECT") ||
            word(toks, open + 1, "WITH"))
            return at(e, toks[0]); // no column list: a value for every column, the identity included
        size_t close = matchParen(toks, open);
        // A name counts as a listed column only when a "," or ")" follows it.
        for (size_t j = open + 1; j < close; ++j)
            if (isAlways(toks[j]) && (toks[j + 1].isSymbol(",") || toks[j + 1].isSymbol(")")))
                return at(e, toks[j]);
        return std::nullopt;
    }
    // In "UPDATE t SET id = 5 WHERE ...", id at depth 0 followed by "=" raises 32796 at id.
    // Scanning stops at the first WHERE at depth 0.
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

std::optional<OraError> StatementRunner::ddl(const std::string& text, const std::string& verb)
{
    // DDL commits what came before and is its own transaction.
    db_.commit();
    // beginWrite failing stops the DDL after the commit of earlier work. Otherwise the statement
    // is committed or rolled back on its own.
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

// Runs the text with execute and, when asked, reports its change count, which includes the rows
// counted by triggers. merge's steps use it.
std::optional<OraError> StatementRunner::exec(const std::string& text, const std::string& verb, int* changes)
{
    Exec e;
    e.verb = verb;
    auto err = execute(text, e);
    if (changes)
        *changes = e.changes;
    return err;
}

StatementRunner::Outcome StatementRunner::commit()
{
    // Deferred constraints are checked now; a violation undoes the transaction.
    Constraints constraints(db_, *this);
    // Deferred constraints are only checked while a transaction is open.
    if (db_.inTransaction())
        if (auto e = constraints.checkDeferred()) {
            db_.rollback();
            Outcome o;
            o.error = e;
            return o;
        }
    db_.commit();
    Outcome o;
    o.feedback = "Commit complete.";
    return o;
}

// An object counts as existing if the catalog resolves it, with the schema taken when a dot
// followed. A temp table or view whose name matches regardless of case also counts. Otherwise 942
// is raised at the name.
std::optional<OraError> StatementRunner::objectExists(const Tokens& toks, size_t at, const std::string& text)
{
    if (at >= toks.size())
        return std::nullopt;
    size_t nameAt = at;
    std::string name = objectName(toks, nameAt);
    std::string schema = nameAt > at ? nameOf(toks[at]) : "";
    if (ObjectCatalog(db_).resolve(schema, name, {}).object)
        return std::nullopt;
    if (db_.queryText("SELECT 1 FROM sqlite_temp_master WHERE name = ?1 COLLATE NOCASE", name))
        return std::nullopt;
    return locatedError(OraError::make(942, "table or view does not exist"), text, name);
}

StatementRunner::Outcome StatementRunner::run(const std::string& text)
{
    Tokens toks = SqlLexer(text).significant();
    // A text with no significant tokens gives an empty Outcome: no output, feedback or error.
    if (toks.empty())
        return {};
    // A non-word first token gives its own text, so "(SELECT ...)" has the verb "(".
    const std::string verb = toks[0].kind == SqlToken::Word ? toks[0].upper : toks[0].text;
    if (verb == "SELECT" || verb == "WITH" || verb == "(")
        return query(text);
    if (verb == "INSERT" || verb == "UPDATE" || verb == "DELETE")
        return dml(text, verb, toks);
    if (verb == "MERGE")
        return merge(text, toks);
    if (verb == "CREATE" || verb == "DROP" || verb == "ALTER") {
        DdlRunner ddl(db_, *this);
        return verb == "CREATE" ? ddl.create(text, toks)
               : verb == "DROP" ? ddl.drop(text, toks)
                                : ddl.alter(text, toks);
    }
    if (verb == "COMMIT")
        return commit();
    if (verb == "ROLLBACK") {
        // Handles "ROLLBACK [WORK] TO [SAVEPOINT] name". In "ROLLBACK TO s1", n is 2. A rollback
        // outside a transaction, or to a savepoint SQLite rejects, raises 1086.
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
        // A write transaction is opened first so the savepoint nests inside it. Without a name,
        // the savepoint is called S.
        if (auto e = db_.beginWrite())
            return fail(*e);
        db_.exec("SAVEPOINT \"" + (toks.size() > 1 ? nameOf(toks[1]) : std::string("S")) + "\"");
        return done("Savepoint created.");
    }
    if (verb == "TRUNCATE") {
        // Only tables resolve here. The delete goes through ddl, so work done before is committed,
        // the delete commits on its own, and DELETE statement triggers can fire through execute.
        size_t i = word(toks, 1, "TABLE") ? 2 : 1;
        size_t at = i;
        std::string name = objectName(toks, i);
        auto t = ObjectCatalog(db_).resolve(i > at ? nameOf(toks[at]) : "", name, {"TABLE"});
        if (!t.object)
            return fail(locatedError(OraError::make(942, "table or view does not exist"), text, name));
        if (auto e = ddl("DELETE FROM \"" + t.object->sqlname + "\"", "DELETE"))
            return fail(*e);
        return done("Table truncated.");
    }
    if (verb == "RENAME" && toks.size() >= 4) {
        // RENAME old TO new: the same as ALTER TABLE old RENAME TO new.
        std::string from = nameOf(toks[1]);
        // "RENAME a TO b" becomes "ALTER TABLE a  RENAME TO b". The first slice keeps the space
        // before TO.
        std::string altered = "ALTER TABLE " + text.substr(toks[1].offset, toks[2].offset - toks[1].offset) +
                              " RENAME " + text.substr(toks[2].offset);
        auto o = DdlRunner(db_, *this).alter(altered, SqlLexer(altered).significant());
        if (o.error) {
            OraError e = *o.error;
            // A position from the rewritten text would be wrong, so the error is placed again in
            // the user's text at the old name.
            e.located = false;
            return fail(locatedError(e, text, from));
        }
        return done("Table renamed.");
    }
    if (verb == "GRANT" || verb == "REVOKE") {
        // Object privileges name an object that has to exist.
        for (size_t k = 1; k + 1 < toks.size(); ++k)
            if (toks[k].isWord("ON") && !word(toks, k + 1, "DIRECTORY") && !word(toks, k + 1, "EDITION")) {
                size_t at = k + 1 + (word(toks, k + 1, "SCHEMA") ? 1 : 0);
                if (!word(toks, k + 1, "SCHEMA"))
                    if (auto e = objectExists(toks, at, text))
                        return fail(*e);
                break;
            }
        return done(verb == "GRANT" ? "Grant succeeded." : "Revoke succeeded.");
    }
    if (verb == "COMMENT") {
        // COMMENT ON TABLE t | COLUMN t.c | MATERIALIZED VIEW v IS '...'
        size_t k = word(toks, 1, "ON") ? 2 : 1;
        if (word(toks, k, "MATERIALIZED"))
            ++k;
        if (word(toks, k, "TABLE") || word(toks, k, "VIEW"))
            if (auto e = objectExists(toks, k + 1, text))
                return fail(*e);
        // last follows the dotted chain to the column, and the table is two tokens before it. For
        // "COMMENT ON COLUMN s.t.c", k is 2, last is 7 (c) and tableAt is 5 (t). Because tableAt
        // >= k + 3, s at 3 is taken as the schema; with "t.c", tableAt is 3 and there is no
        // schema.
        if (word(toks, k, "COLUMN") && k + 3 < toks.size()) {
            size_t last = k + 1;
            while (last + 2 < toks.size() && toks[last + 1].isSymbol("."))
                last += 2;
            std::string column = nameOf(toks[last]);
            size_t tableAt = last - 2;
            std::string schema = tableAt >= k + 3 ? nameOf(toks[tableAt - 2]) : "";
            auto t = ObjectCatalog(db_).resolve(schema, nameOf(toks[tableAt]),
                                                {"TABLE", "VIEW", "MATERIALIZED VIEW"});
            if (!t.object)
                return fail(pointAt(OraError::make(942, "table or view does not exist"), toks[tableAt]));
            if (!db_.queryText("SELECT 1 FROM pragma_table_info(?1) WHERE upper(name) = '" + column + "'",
                               t.object->sqlname))
                return fail(
                    pointAt(OraError::make(904, "\"" + column + "\": invalid identifier"), toks[last]));
        }
        return done("Comment created.");
    }
    // The statements from here on run nothing; each only answers with Oracle's feedback, and LOCK
    // TABLE first checks that the table exists.
    if (verb == "ANALYZE")
        return done("Table analyzed.");
    if (verb == "LOCK") {
        if (word(toks, 1, "TABLE"))
            if (auto e = objectExists(toks, 2, text))
                return fail(*e);
        return done("Table(s) Locked.");
    }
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
    // Any first word not handled above is reported as 900.
    return fail(OraError::make(900, "invalid SQL statement"));
}

StatementRunner::Outcome StatementRunner::query(const std::string& text)
{
    // NEXTVAL anywhere in the text, including strings and comments and in any case, opens a write
    // transaction before the query runs.
    if (TextUtil::upper(text).find("NEXTVAL") != std::string::npos)
        if (auto e = db_.beginWrite())
            return fail(*e);
    Exec exec;
    // Queries starting with WITH or "(" also run as SELECT, which makes executeStatement print
    // them.
    exec.verb = "SELECT";
    if (auto e = execute(text, exec))
        return fail(*e);
    Outcome o;
    o.output = exec.output;
    o.rows = exec.rows;
    o.lastRow = exec.lastRow;
    return o;
}

StatementRunner::Outcome StatementRunner::merge(const std::string& text, const Tokens& toks)
{
    // MERGE INTO target [t] USING source [s] ON (cond)
    //   WHEN MATCHED THEN UPDATE SET ... [WHERE ...] [DELETE WHERE ...]
    //   WHEN NOT MATCHED THEN INSERT [(cols)] VALUES (...) [WHERE ...]
    // runs as an UPDATE ... FROM, a DELETE and an INSERT ... SELECT ... WHERE NOT EXISTS, in one go.
    auto slice = [&](size_t a, size_t b) {
        if (a >= b || a >= toks.size())
            return std::string();
        size_t e = b < toks.size() ? toks[b].offset : text.size();
        return TextUtil::trim(text.substr(toks[a].offset, e - toks[a].offset));
    };
    // The 905 error points at token k, clamped to the last token.
    auto bad = [&](size_t k) {
        return fail(pointAt(OraError::make(905, "missing keyword"), toks[std::min(k, toks.size() - 1)]));
    };
    size_t k = 1;
    if (!word(toks, k, "INTO"))
        return bad(k);
    // [targetFrom, targetTo) covers the target name with any schema. The alias defaults to the
    // table name, so the generated SQL always has a qualifier. "MERGE INTO s.t x" gives the target
    // "s.t X".
    size_t targetFrom = ++k;
    std::string targetName = objectName(toks, k);
    size_t targetTo = ++k;
    std::string targetAlias = targetName;
    if (k < toks.size() && !toks[k].isWord("USING")) {
        targetAlias = nameOf(toks[k]);
        ++k;
    }
    if (!word(toks, k, "USING"))
        return bad(k);
    size_t sourceFrom = ++k;
    std::string sourceAlias;
    // A parenthesized source is skipped to its closing ")". A named source takes its table name as
    // alias until a following token replaces it.
    if (k < toks.size() && toks[k].isSymbol("(")) {
        k = matchParen(toks, k) + 1;
    } else {
        sourceAlias = objectName(toks, k);
        ++k;
    }
    size_t sourceTo = k;
    if (k < toks.size() && !toks[k].isWord("ON")) {
        sourceAlias = nameOf(toks[k]);
        ++k;
    }
    if (!word(toks, k, "ON") || k + 1 >= toks.size() || !toks[k + 1].isSymbol("("))
        return bad(k);
    size_t onClose = matchParen(toks, k + 1);
    const std::string on = slice(k + 2, onClose);
    const std::string target = slice(targetFrom, targetTo) + " " + targetAlias;
    const std::string source = slice(sourceFrom, sourceTo) + (sourceAlias.empty() ? "" : " " + sourceAlias);
    std::string setList, updateWhere, deleteWhere, insertColumns, insertValues, insertWhere;
    bool matched = false, notMatched = false;
    // Each WHEN clause runs up to the next WHEN at depth 0. A second clause of the same kind
    // overwrites the pieces of the first.
    for (k = onClose + 1; k < toks.size();) {
        if (!word(toks, k, "WHEN"))
            return bad(k);
        bool isNot = word(toks, k + 1, "NOT");
        size_t then = k + (isNot ? 3 : 2);
        if (!word(toks, then, "THEN"))
            return bad(then);
        size_t next = then + 1;
        int depth = 0;
        for (; next < toks.size(); ++next) {
            depth += toks[next].isSymbol("(") ? 1 : toks[next].isSymbol(")") ? -1 : 0;
            if (depth == 0 && toks[next].isWord("WHEN"))
                break;
        }
        if (!isNot) {
            matched = true;
            if (!word(toks, then + 1, "UPDATE") || !word(toks, then + 2, "SET"))
                return bad(then + 1);
            // The first WHERE at depth 0 starts the update filter, and a DELETE at depth 0 starts
            // DELETE WHERE. For "UPDATE SET a = s.a WHERE s.b > 0 DELETE WHERE s.c = 1" this gives
            // setList "a = s.a", updateWhere "s.b > 0" and deleteWhere "s.c = 1".
            size_t setFrom = then + 3, w = setFrom, del = next;
            depth = 0;
            size_t where = next;
            for (; w < next; ++w) {
                depth += toks[w].isSymbol("(") ? 1 : toks[w].isSymbol(")") ? -1 : 0;
                if (depth == 0 && toks[w].isWord("WHERE") && where == next)
                    where = w;
                if (depth == 0 && toks[w].isWord("DELETE"))
                    del = w;
            }
            setList = slice(setFrom, std::min(where, del));
            if (where < del)
                updateWhere = slice(where + 1, del);
            if (del < next && word(toks, del + 1, "WHERE"))
                deleteWhere = slice(del + 2, next);
        } else {
            notMatched = true;
            size_t ins = then + 1;
            if (!word(toks, ins, "INSERT"))
                return bad(ins);
            size_t v = ins + 1;
            // The optional column list keeps its parentheses. The VALUES list becomes the select
            // list of the INSERT ... SELECT.
            if (v < next && toks[v].isSymbol("(")) {
                size_t c = matchParen(toks, v);
                insertColumns = slice(v, c + 1);
                v = c + 1;
            }
            if (!word(toks, v, "VALUES") || v + 1 >= next || !toks[v + 1].isSymbol("("))
                return bad(v);
            size_t c = matchParen(toks, v + 1);
            insertValues = slice(v + 2, c);
            if (word(toks, c + 1, "WHERE"))
                insertWhere = slice(c + 2, next);
        }
        k = next;
    }
    if (!matched && !notMatched)
        return bad(onClose + 1);
    // A subquery source without an alias is given the alias standin_src.
    const std::string from =
        source.rfind("(", 0) == 0 && sourceAlias.empty() ? source + " standin_src" : source;
    if (auto e = db_.beginWrite())
        return fail(*e);
    // The savepoint lets all three steps be undone together if any one fails.
    db_.exec("SAVEPOINT standin_merge");
    int merged = 0;
    // merged counts the rows updated and inserted; rows the DELETE removes are left out.
    auto step = [&](const std::string& sql, const std::string& verb) -> std::optional<OraError> {
        int changes = 0;
        auto e = exec(sql, verb, &changes);
        merged += verb == "DELETE" ? 0 : changes;
        return e;
    };
    std::optional<OraError> error;
    if (matched)
        error = step("UPDATE " + target + " SET " + setList + " FROM " + from + " WHERE (" + on + ")" +
                         (updateWhere.empty() ? "" : " AND (" + updateWhere + ")"),
                     "UPDATE");
    // Rows the insert adds are no candidates for DELETE WHERE: only rows that were there are.
    ObjectCatalog catalog(db_);
    // The schema is passed only when the target was written as schema.table. For an unresolved
    // table, before stays "0".
    auto physical = catalog.table(targetFrom + 2 == targetTo ? nameOf(toks[targetFrom]) : "", targetName);
    const std::string before =
        physical ? db_.queryText("SELECT coalesce(max(rowid), 0) FROM \"" + *physical + "\"").value_or("0")
                 : "0";
    // Inserts the source rows for which no target row meets the ON condition, filtered by the
    // insert's WHERE.
    if (!error && notMatched)
        error = step("INSERT INTO " + slice(targetFrom, targetTo) + " " + insertColumns + " SELECT " +
                         insertValues + " FROM " + from + " WHERE NOT EXISTS (SELECT 1 FROM " + target +
                         " WHERE " + on + ")" + (insertWhere.empty() ? "" : " AND (" + insertWhere + ")"),
                     "INSERT");
    if (!error && matched && !deleteWhere.empty())
        error = step("DELETE FROM " + target + " WHERE EXISTS (SELECT 1 FROM " + from + " WHERE " + on +
                         ") AND (" + deleteWhere + ") AND " + targetAlias + ".rowid <= " + before,
                     "DELETE");
    // Positions in the error refer to the generated SQL rather than the user's MERGE text, so they
    // are cleared.
    if (error) {
        db_.exec("ROLLBACK TO standin_merge");
        db_.exec("RELEASE standin_merge");
        error->line = 1;
        error->col = 1;
        error->located = false;
        return fail(*error);
    }
    db_.exec("RELEASE standin_merge");
    return done(rowsText(merged, "merged"));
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
    const size_t at = i;
    exec.table = objectName(toks, i);
    std::string sql = text;
    auto target = ObjectCatalog(db_).resolve(i > at ? nameOf(toks[at]) : "", exec.table,
                                             {"TABLE", "VIEW", "MATERIALIZED VIEW"});
    const std::string sqlname = target.object ? target.object->sqlname : exec.table;
    if (auto e = identityCheck(verb, toks, exec.table, sqlname))
        return fail(*e);
    // From here exec.table holds the SQLite name that ErrorMapper receives.
    exec.table = sqlname;
    if (auto e = db_.beginWrite())
        return fail(*e);
    if (auto e = execute(sql, exec))
        return fail(*e);
    Outcome o;
    o.rows = exec.changes;
    // o.rows and the feedback both use exec.changes, which includes the rows counted by triggers.
    o.feedback = rowsText(exec.changes, verb == "INSERT"   ? "created"
                                        : verb == "UPDATE" ? "updated"
                                                           : "deleted");
    return o;
}

// Translates "SELECT " + expression and reads the first column of the first row only. With no row,
// it returns nullopt and leaves error untouched. A NULL comes back as "" with *isNull set.
std::optional<std::string> StatementRunner::evaluate(const std::string& expression, OraError& error,
                                                     bool* isNull, bool* numeric)
{
    Exec exec;
    exec.verb = "EVAL";
    ObjectCatalog catalog(db_);
    auto tr = SqlTranslator::translate("SELECT " + expression, db_.user(), &catalog);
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
        const int type = sqlite3_column_type(st, 0);
        const unsigned char* t = sqlite3_column_text(st, 0);
        r = t ? reinterpret_cast<const char*>(t) : "";
        if (isNull)
            *isNull = type == SQLITE_NULL;
        if (numeric)
            *numeric = type == SQLITE_INTEGER || type == SQLITE_FLOAT;
    } else if (rc != SQLITE_DONE) {
        ErrorMapper::Context ctx{db_.handle(), tr.sql, -1, "SELECT", "", db_.user()};
        std::string identifier;
        error = ErrorMapper::map(sqlite3_errmsg(db_.handle()), ctx, identifier);
    }
    sqlite3_finalize(st);
    return r;
}

// Column names are upper-cased. numeric[c] ends up reflecting the last non-NULL value seen in that
// column, and NULLs become nullopt. If stepping fails, names and values keep the rows already
// read.
std::optional<OraError> StatementRunner::rows(const std::string& text, std::vector<std::string>& names,
                                              std::vector<std::vector<std::optional<std::string>>>& values,
                                              std::vector<bool>& numeric)
{
    ObjectCatalog catalog(db_);
    auto tr = SqlTranslator::translate(text, db_.user(), &catalog);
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
    // The first INTO at depth 0 is blanked up to FROM, so "SELECT a INTO :x FROM t" runs as
    // "SELECT a" followed by spaces and "FROM t", and every offset stays the same.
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
    // A SELECT INTO must return exactly one row: zero rows raises 1403, more than one raises 1422,
    // and the rendered output is discarded.
    if (exec.rows == 0)
        return OraError::make(1403, "no data found");
    if (exec.rows > 1)
        return OraError::make(1422, "exact fetch returns more than requested number of rows");
    return std::nullopt;
}
