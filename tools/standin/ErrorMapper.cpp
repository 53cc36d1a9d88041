#include "ErrorMapper.h"

#include "Interrupt.h"
#include "SqlLexer.h"
#include "TextUtil.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <sqlite3.h>

namespace {

// Removes a leading "main." or "temp.", ignoring case. Both prefixes are five characters long,
// which is why one substr(5) serves for either.
std::string stripSchema(std::string name)
{
    for (const char* p : {"main.", "temp."})
        if (TextUtil::istartsWith(name, p))
            name = name.substr(5);
    return name;
}

// Expects msg to start with prefix, which every caller checks first. For example, "no such table:
// T" with prefix "no such table:" gives "T".
std::string after(const std::string& msg, const std::string& prefix)
{
    return TextUtil::trim(msg.substr(prefix.size()));
}

// Word splitting leaves a trailing comma on all but the last entry, so the comma is dropped. Only
// the text after the first dot is kept. The result is a set, so column order and repeated columns
// never affect a comparison.
std::set<std::string> columnSet(const std::string& list)
{
    // "T.A, T.B" -> {A, B}
    std::set<std::string> cols;
    for (auto& part : TextUtil::splitWords(list)) {
        std::string p = part;
        if (!p.empty() && p.back() == ',')
            p.pop_back();
        auto dot = p.find('.');
        cols.insert(TextUtil::upper(dot == std::string::npos ? p : p.substr(dot + 1)));
    }
    return cols;
}

// Matches the name ignoring case. Returns an empty string if there is no such table or the prepare
// fails, and an empty text makes the token scans below find nothing.
std::string tableSql(sqlite3* db, const std::string& table)
{
    sqlite3_stmt* st = nullptr;
    std::string sql;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
            sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
    sqlite3_finalize(st);
    return sql;
}

// True when the prefix compiles to a real statement, or fails for a reason other than a syntax
// error or incomplete input. In both cases the text up to the error already forms a complete
// command. An empty or blank prefix compiles to no statement and gives false.
bool syntaxComplete(sqlite3* db, const std::string& prefix)
{
    sqlite3_stmt* st = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, prefix.c_str(), -1, &st, &tail);
    sqlite3_finalize(st);
    if (rc == SQLITE_OK)
        return st != nullptr;
    std::string msg = sqlite3_errmsg(db);
    return msg.find("syntax error") == std::string::npos && msg.find("incomplete input") == std::string::npos;
}

} // namespace

// Starts from the session user and the upper-cased SQLite name. That pair is returned unchanged
// when the prepare fails or no table or view row matches; otherwise the first matching row's owner
// and name are used.
std::pair<std::string, std::string> ErrorMapper::logicalName(const Context& ctx, const std::string& sqlname)
{
    sqlite3_stmt* st = nullptr;
    std::pair<std::string, std::string> r{ctx.user, TextUtil::upper(sqlname)};
    if (sqlite3_prepare_v2(ctx.db,
                           "SELECT owner, name FROM standin_objects WHERE sqlname = ?1 COLLATE NOCASE"
                           " AND type IN ('TABLE', 'VIEW', 'MATERIALIZED VIEW')",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, sqlname.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            r = {reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                 reinterpret_cast<const char*>(sqlite3_column_text(st, 1))};
    }
    sqlite3_finalize(st);
    return r;
}

// This is the 32-bit FNV-1a hash. Taking it modulo 100000 and printing it as five zero-padded
// digits means the same seed always gives the same name, for example SYS_C0000042 for a remainder
// of 42.
std::string ErrorMapper::systemName(const std::string& seed)
{
    unsigned h = 2166136261u;
    for (unsigned char c : seed)
        h = (h ^ c) * 16777619u;
    char buf[24];
    std::snprintf(buf, sizeof buf, "SYS_C00%05u", h % 100000);
    return buf;
}

std::string ErrorMapper::uniqueConstraintName(const Context& ctx, const std::string& table,
                                              const std::string& columns)
{
    // columns is SQLite's list, such as "T.A, T.B", so wanted becomes {A, B}.
    std::set<std::string> wanted = columnSet(columns);
    // A key constraint added after its table names itself, whatever index enforces it.
    sqlite3_stmt* key = nullptr;
    std::string keyName;
    if (sqlite3_prepare_v2(ctx.db,
                           "SELECT owner || '.' || name, columns FROM standin_constraints"
                           " WHERE table_name = ?1 COLLATE NOCASE AND type IN ('P', 'U')",
                           -1, &key, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(key, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (keyName.empty() && sqlite3_step(key) == SQLITE_ROW) {
            std::string cols = reinterpret_cast<const char*>(sqlite3_column_text(key, 1));
            // The stored list may have no spaces, as in "A,B", which splitWords would keep as one
            // word. Turning commas into spaces gives {A, B}.
            for (char& c : cols)
                if (c == ',')
                    c = ' ';
            if (columnSet(cols) == wanted)
                keyName = reinterpret_cast<const char*>(sqlite3_column_text(key, 0));
        }
    }
    sqlite3_finalize(key);
    if (!keyName.empty())
        return keyName;
    // A unique index created by name (CREATE UNIQUE INDEX, ALTER TABLE ADD CONSTRAINT) carries it.
    sqlite3_stmt* st = nullptr;
    std::string found;
    // An origin of 'c' limits the search to indexes made by CREATE INDEX; indexes SQLite builds
    // itself for UNIQUE or PRIMARY KEY clauses are left out. The order group_concat puts the
    // columns in does not matter, because the comparison is done on sets.
    std::string q =
        "SELECT il.name, group_concat(ii.name, ' ') FROM pragma_index_list(?1) il,"
        " pragma_index_info(il.name) ii WHERE il.\"unique\" = 1 AND il.origin = 'c' GROUP BY il.name";
    if (sqlite3_prepare_v2(ctx.db, q.c_str(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
        while (found.empty() && sqlite3_step(st) == SQLITE_ROW) {
            const char* cols = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            if (cols && columnSet(cols) == wanted)
                found = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        }
    }
    sqlite3_finalize(st);
    if (!found.empty())
        return TextUtil::upper(found);
    // Otherwise a named constraint in the table definition.
    auto toks = SqlLexer(tableSql(ctx.db, table)).significant();
    // depth counts parentheses, and only depth 1 (the column list) is scanned. columnOfDefinition
    // holds the first token of the current column definition, taken after "(" or ",", so an inline
    // "B INT CONSTRAINT U UNIQUE" applies to B.
    int depth = 0;
    std::string columnOfDefinition;
    for (size_t i = 0; i < toks.size(); ++i) {
        const auto& t = toks[i];
        if (t.isSymbol("(")) {
            ++depth;
            if (depth == 1 && i + 1 < toks.size())
                columnOfDefinition = toks[i + 1].upper;
            continue;
        }
        if (t.isSymbol(")")) {
            --depth;
            continue;
        }
        if (depth == 1 && t.isSymbol(",") && i + 1 < toks.size()) {
            columnOfDefinition = toks[i + 1].upper;
            continue;
        }
        // A name and a kind token must follow CONSTRAINT, which also keeps toks[k] below within
        // range.
        if (depth != 1 || !t.isWord("CONSTRAINT") || i + 2 >= toks.size())
            continue;
        std::string name = toks[i + 1].upper;
        size_t k = i + 2;
        // Only PRIMARY KEY and UNIQUE constraints are considered; CHECK, FOREIGN KEY and any other
        // kind are skipped.
        if (toks[k].isWord("PRIMARY") && k + 1 < toks.size() && toks[k + 1].isWord("KEY"))
            k += 2;
        else if (toks[k].isWord("UNIQUE"))
            k += 1;
        else
            continue;
        std::set<std::string> cols;
        // For a table-level list, "CONSTRAINT UQ UNIQUE (A, B)" gives {A, B}; without a list, the
        // constraint covers the column being defined.
        if (k < toks.size() && toks[k].isSymbol("(")) {
            for (++k; k < toks.size() && !toks[k].isSymbol(")"); ++k)
                if (!toks[k].isSymbol(","))
                    cols.insert(toks[k].upper);
        } else {
            cols.insert(columnOfDefinition);
        }
        if (cols == wanted)
            return name;
    }
    // The seed is the table plus SQLite's raw column list, for example "T:T.A, T.B".
    return systemName(table + ":" + columns);
}

std::string ErrorMapper::foreignKeyName(const Context& ctx, const std::string& table)
{
    // Returns the first named constraint whose kind is FOREIGN KEY, or an inline REFERENCES,
    // anywhere in the definition. That name is used whichever column actually failed.
    auto toks = SqlLexer(tableSql(ctx.db, table)).significant();
    for (size_t i = 0; i + 2 < toks.size(); ++i)
        if (toks[i].isWord("CONSTRAINT") &&
            (toks[i + 2].isWord("FOREIGN") || toks[i + 2].isWord("REFERENCES")))
            return toks[i + 1].upper;
    return systemName(table + ":fk");
}

OraError ErrorMapper::map(const std::string& msg, const Context& ctx, std::string& identifier)
{
    const std::string& u = ctx.user;
    // This is checked before the lock mapping further down, so a cancelled statement that was
    // waiting on a lock reports ORA-01013 rather than "resource busy".
    if (msg == "interrupted" || (Interrupt::pending() && msg.find("locked") != std::string::npos))
        return OraError::make(1013, "user requested cancel of current operation");
    // Messages already in Oracle form pass through unchanged, with the code parsed after "ORA-";
    // for example "ORA-00942: ..." gives code 942.
    if (msg.rfind("ORA-", 0) == 0) {
        OraError e;
        e.code = std::atoi(msg.c_str() + 4);
        e.text = msg;
        return e;
    }
    if (msg.rfind("cannot modify ", 0) == 0 && msg.find("because it is a view") != std::string::npos)
        return OraError::make(1732, "data manipulation operation not legal on this view");
    if (msg.rfind("no such table:", 0) == 0 || msg.rfind("no such view:", 0) == 0) {
        // The prefix runs up to and including the first colon, so one line handles both the table
        // and the view wording.
        identifier = stripSchema(after(msg, msg.substr(0, msg.find(':') + 1)));
        if (identifier.find('.') != std::string::npos)
            identifier = identifier.substr(identifier.rfind('.') + 1); // another account's missing table
        return OraError::make(942, "table or view does not exist");
    }
    if (msg.rfind("no such column:", 0) == 0 || msg.rfind("no such function:", 0) == 0) {
        std::string name = stripSchema(after(msg, msg.substr(0, msg.find(':') + 1)));
        auto dot = name.rfind('.');
        identifier = dot == std::string::npos ? name : name.substr(dot + 1);
        // "no such column: t.x" gives identifier x and the text "\"t\".\"x\": invalid identifier";
        // a name with no dot is quoted as a whole.
        std::string quoted = dot == std::string::npos
                                 ? "\"" + name + "\""
                                 : "\"" + name.substr(0, dot) + "\".\"" + name.substr(dot + 1) + "\"";
        return OraError::make(904, quoted + ": invalid identifier");
    }
    if (msg.find("already exists") != std::string::npos || msg.find("there is already") != std::string::npos)
        return OraError::make(955, "name is already used by an existing object");
    if (msg.rfind("UNIQUE constraint failed:", 0) == 0) {
        std::string cols = after(msg, "UNIQUE constraint failed:");
        // The table is the text before the first dot; "T.A, T.B" gives T.
        std::string table = cols.substr(0, cols.find('.'));
        std::string name = uniqueConstraintName(ctx, table, cols);
        // Names from an index, from the CREATE text or from the hash carry no owner, so the
        // table's owner from standin_objects is added in front.
        if (name.find('.') == std::string::npos)
            name = logicalName(ctx, table).first + "." + name;
        return OraError::make(1, "unique constraint (" + name + ") violated");
    }
    if (msg.rfind("NOT NULL constraint failed:", 0) == 0) {
        std::string col = after(msg, "NOT NULL constraint failed:");
        auto dot = col.rfind('.');
        // "T.C" is split at the last dot. The owner and table come from the dictionary, and the
        // verb decides whether the error is 1407 (UPDATE) or 1400.
        auto [owner, table] = logicalName(ctx, col.substr(0, dot));
        std::string path = "\"" + owner + "\".\"" + table + "\".\"" + col.substr(dot + 1) + "\"";
        if (ctx.verb == "UPDATE")
            return OraError::make(1407, "cannot update (" + path + ") to NULL");
        return OraError::make(1400, "cannot insert NULL into (" + path + ")");
    }
    if (msg.rfind("FOREIGN KEY constraint failed", 0) == 0) {
        // DELETE or DROP means the row being removed still has child rows, so 2292 is used with a
        // hashed name. Any other verb means the new row's parent key was missing, so 2291 is used.
        // Both errors name the session user as owner.
        if (ctx.verb == "DELETE" || ctx.verb == "DROP")
            return OraError::make(2292, "integrity constraint (" + u + "." +
                                            systemName(ctx.table + ":child") +
                                            ") violated - child record found");
        return OraError::make(2291, "integrity constraint (" + u + "." + foreignKeyName(ctx, ctx.table) +
                                        ") violated - parent key not found");
    }
    if (msg.rfind("CHECK constraint failed:", 0) == 0) {
        std::string name = after(msg, "CHECK constraint failed:");
        // A non-empty name made only of identifier characters is reported upper-cased; any other
        // text is replaced by a name hashed from the table plus that text.
        bool plain = !name.empty();
        for (char c : name)
            plain = plain && TextUtil::isIdentChar(static_cast<unsigned char>(c));
        return OraError::make(2290, "check constraint (" + u + "." +
                                        (plain ? TextUtil::upper(name) : systemName(ctx.table + name)) +
                                        ") violated");
    }
    if (msg.find("database is locked") != std::string::npos || msg.find("database table is locked") == 0)
        return OraError::make(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    if (msg == "incomplete input") {
        // Counts parentheses across the whole statement. "SELECT (1" ends at depth 1 and gives
        // 907; a balanced but truncated statement gives 921.
        int depth = 0;
        for (const auto& t : SqlLexer(ctx.sql).significant())
            depth += t.isSymbol("(") ? 1 : t.isSymbol(")") ? -1 : 0;
        if (depth > 0)
            return OraError::make(907, "missing right parenthesis");
        return OraError::make(921, "unexpected end of SQL command");
    }
    if (msg.find("syntax error") != std::string::npos) {
        // In a select list, something after a complete expression: the list should have ended at FROM.
        if (ctx.verb == "SELECT" && ctx.offset > 0) {
            std::string up = TextUtil::upper(ctx.sql);
            // This is a plain substring search for the first FROM in the upper-cased text. If the
            // error sits exactly at FROM, the select list ended with nothing in it, giving 936. If
            // FROM is missing or comes after the error, the result is 923.
            auto from = up.find("FROM");
            if (from == size_t(ctx.offset))
                return OraError::make(936, "missing expression");
            if (from == std::string::npos || from > size_t(ctx.offset))
                return OraError::make(923, "FROM keyword not found where expected");
        }
        // If the text before the error point compiles on its own, the extra words after it give
        // 933; otherwise the whole statement gives 900.
        if (ctx.offset > 0 && syntaxComplete(ctx.db, ctx.sql.substr(0, size_t(ctx.offset))))
            return OraError::make(933, "SQL command not properly ended");
        return OraError::make(900, "invalid SQL statement");
    }
    if (msg.find("values for") != std::string::npos ||
        msg.find("values were supplied") != std::string::npos ||
        msg.find("sub-select returns") != std::string::npos) {
        // "table T has 2 columns but 3 values were supplied", "3 values for 2 columns"
        long a = 0, b = 0;
        // "table T has 2 columns but 3 values were supplied" sets a=2 and b=3, giving 913. In the
        // second pattern the numbers come in the other order, so "1 values for 2 columns" gives
        // 947. Any text that matches neither pattern also falls back to 913.
        if (std::sscanf(msg.c_str(), "table %*s has %ld columns but %ld values", &a, &b) == 2 ||
            (std::sscanf(msg.c_str(), "%ld values for %ld columns", &b, &a) == 2))
            return b < a ? OraError::make(947, "not enough values") : OraError::make(913, "too many values");
        return OraError::make(913, "too many values");
    }
    if (msg.rfind("ambiguous column name", 0) == 0)
        return OraError::make(918, "column ambiguously defined");
    if (msg.rfind("duplicate column name", 0) == 0)
        return OraError::make(957, "duplicate column name");
    if (msg.rfind("no such index", 0) == 0)
        return OraError::make(1418, "specified index does not exist");
    if (msg.find("datatype mismatch") != std::string::npos)
        return OraError::make(932, "inconsistent datatypes");
    if (msg.find("wrong number of arguments") != std::string::npos)
        return OraError::make(909, "invalid number of arguments");
    // Any message that matches nothing above is reported as ORA-00600, with the raw SQLite text
    // kept inside it.
    return OraError::make(600, "internal error code, arguments: [sqlite], [" + msg + "]");
}
