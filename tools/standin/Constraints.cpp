/*
 * Keeps Oracle-style constraints over SQLite tables. parse reads a constraint clause from tokens.
 * add resolves columns, names, indexes and referenced keys, inserts a row into
 * standin_constraints, then checks the existing rows and enforces the constraint. Enforcement uses
 * unique indexes and triggers that raise the ORA message text. Triggers are named owner$name$n
 * through triggerName, so unenforce can drop them by name alone; drop, setEnabled, rename and
 * dropForTable all go through load, enforce and unenforce. Deferred foreign key and check
 * constraints get no triggers and are checked by checkDeferred.
 */
#include "Constraints.h"

#include "ErrorMapper.h"
#include "ObjectCatalog.h"
#include "ServiceDb.h"
#include "SqlLexer.h"
#include "SqlTranslator.h"
#include "StatementRunner.h"
#include "TextUtil.h"

#include <algorithm>
#include <sqlite3.h>

namespace {

using Tokens = std::vector<SqlToken>;

// Checks both the range end and the token count before looking at the token.
bool word(const Tokens& t, size_t i, size_t to, const char* w)
{
    return i < to && i < t.size() && t[i].isWord(w);
}

// Returns the index of the parenthesis that closes the one at open, or to if none closes within
// range. For "( a , ( b ) )" with open at 0 the depth runs 1,1,1,2,2,1,0, so the result is 6.
size_t matchParen(const Tokens& t, size_t open, size_t to)
{
    int depth = 0;
    for (size_t k = open; k < to && k < t.size(); ++k) {
        depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
        if (depth == 0)
            return k;
    }
    return to;
}

// A quoted identifier keeps its case without its outer quotes; an unquoted one is taken in upper
// case.
std::string nameOf(const SqlToken& t)
{
    if (t.kind == SqlToken::QuotedIdent)
        return t.text.substr(1, t.text.size() - 2);
    return t.upper;
}

// Doubles each inner quote, so a"b becomes "a""b".
std::string quote(const std::string& name)
{
    std::string r = "\"";
    for (char c : name)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// An empty string gives an empty list. "A,,B" gives three entries, the middle one empty.
std::vector<std::string> split(const std::string& s)
{
    std::vector<std::string> r;
    size_t pos = 0;
    while (pos <= s.size() && !s.empty()) {
        auto comma = s.find(',', pos);
        r.push_back(s.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos)
            break;
        pos = comma + 1;
    }
    return r;
}

// Sorting makes keys independent of column order: {"B","A"} and {"A","B"} both give "A,B".
std::string sortedKey(std::vector<std::string> cols)
{
    std::sort(cols.begin(), cols.end());
    return TextUtil::join(cols, ",");
}

// Attaches the token's line and column so the error points at it.
OraError at(OraError e, const SqlToken* t)
{
    if (t) {
        e.line = t->line;
        e.col = t->col;
        e.located = true;
    }
    return e;
}

// A statement that fails to prepare leaves st null, so row() returns false and the query reads as
// having no rows.
struct Query
{
    Query(sqlite3* db, const std::string& sql) { sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr); }
    ~Query() { sqlite3_finalize(st); }
    Query& bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries can be bound.
        sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT);
        return *this;
    }
    bool row() { return st && sqlite3_step(st) == SQLITE_ROW; }
    std::string text(int i)
    {
        const unsigned char* t = sqlite3_column_text(st, i);
        // A NULL column reads as "".
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_stmt* st = nullptr;
};

} // namespace

// One row of standin_constraints. table is the SQLite table name. ownIndex is empty when a unique
// index enforces the key; "=name" means the key's own index in the catalog; any other value names
// a hidden unique index.
struct Constraints::Row
{
    std::string owner, name, table, type;
    std::vector<std::string> columns; // as declared
    std::string indexName, ownIndex, status = "ENABLED", validated = "VALIDATED";
    std::string deferrable = "NOT DEFERRABLE", deferred = "IMMEDIATE", rely;
    std::string rOwner, rName, rTable;
    std::vector<std::string> rColumns;
    std::string deleteRule, condition, generated = "USER NAME";
    std::string tableName; // the table's name in its owner's schema
};

// These words end a USING INDEX storage clause in parse.
bool Constraints::isStateWord(const SqlToken& t)
{
    static const char* words[] = {"ENABLE",     "DISABLE",   "VALIDATE", "NOVALIDATE", "RELY", "NORELY",
                                  "DEFERRABLE", "INITIALLY", "USING",    "EXCEPTIONS", "NOT"};
    for (const char* w : words)
        if (t.isWord(w))
            return true;
    return false;
}

// Scans tokens from from to to; a non-empty column means an inline column constraint. Returns
// nullopt with error unset when the tokens start no constraint, and nullopt with error set when
// the clause is malformed. On success end is the index after the last state word.
std::optional<Constraints::Constraint> Constraints::parse(const std::string& text, const Tokens& toks,
                                                          size_t from, size_t to, const std::string& column,
                                                          size_t& end, std::optional<OraError>& error)
{
    Constraint c;
    size_t k = from;
    c.at = k < toks.size() ? &toks[k] : nullptr;
    if (word(toks, k, to, "CONSTRAINT")) {
        // CONSTRAINT with no name after it gives ORA-00902.
        if (k + 1 >= to) {
            error = at(OraError::make(902, "invalid datatype"), &toks[k]);
            return std::nullopt;
        }
        c.name = nameOf(toks[k + 1]);
        c.at = &toks[k + 1];
        k += 2;
    }
    // Collects each token between the parentheses that is not a comma, and returns the index after
    // the closing one.
    auto columnList = [&](size_t open, std::vector<std::string>& into) {
        size_t close = matchParen(toks, open, to);
        for (size_t j = open + 1; j < close; ++j)
            if (!toks[j].isSymbol(","))
                into.push_back(nameOf(toks[j]));
        return close + 1;
    };
    // Returns the original text from token a to token b-1, with its spacing and case kept; CHECK
    // (a > 0) gives "a > 0".
    auto slice = [&](size_t a, size_t b) {
        return text.substr(toks[a].offset, toks[b - 1].offset + toks[b - 1].text.size() - toks[a].offset);
    };
    auto references = [&](size_t j) -> size_t {
        // REFERENCES [schema.]table [(cols)] [ON DELETE CASCADE | SET NULL]
        if (!word(toks, j, to, "REFERENCES") || j + 1 >= to) {
            error = at(OraError::make(905, "missing keyword"), j < toks.size() ? &toks[j] : c.at);
            return to;
        }
        ++j;
        // schema.table needs three tokens, the name after the dot included.
        if (j + 2 < to && toks[j + 1].isSymbol(".")) {
            c.rSchema = nameOf(toks[j]);
            j += 2;
        }
        c.rTable = nameOf(toks[j++]);
        if (j < to && toks[j].isSymbol("("))
            j = columnList(j, c.rColumns);
        if (word(toks, j, to, "ON") && word(toks, j + 1, to, "DELETE")) {
            if (word(toks, j + 2, to, "CASCADE")) {
                c.deleteRule = "CASCADE";
                j += 3;
            } else if (word(toks, j + 2, to, "SET") && word(toks, j + 3, to, "NULL")) {
                c.deleteRule = "SET NULL";
                j += 4;
            }
        }
        return j;
    };
    // NOT NULL is accepted only inline; at table level it falls to the final else and yields
    // nullopt.
    if (word(toks, k, to, "NOT") && word(toks, k + 1, to, "NULL") && !column.empty()) {
        c.type = 'N';
        c.columns = {column};
        k += 2;
    } else if (word(toks, k, to, "PRIMARY") && word(toks, k + 1, to, "KEY")) {
        c.type = 'P';
        k += 2;
        if (column.empty()) {
            if (k >= to || !toks[k].isSymbol("(")) {
                error =
                    at(OraError::make(906, "missing left parenthesis"), k < toks.size() ? &toks[k] : c.at);
                return std::nullopt;
            }
            k = columnList(k, c.columns);
        } else {
            c.columns = {column};
        }
    } else if (word(toks, k, to, "UNIQUE")) {
        c.type = 'U';
        ++k;
        if (column.empty()) {
            if (k >= to || !toks[k].isSymbol("(")) {
                error =
                    at(OraError::make(906, "missing left parenthesis"), k < toks.size() ? &toks[k] : c.at);
                return std::nullopt;
            }
            k = columnList(k, c.columns);
        } else {
            c.columns = {column};
        }
    } else if (word(toks, k, to, "CHECK")) {
        c.type = 'C';
        ++k;
        if (k >= to || !toks[k].isSymbol("(")) {
            error = at(OraError::make(906, "missing left parenthesis"), k < toks.size() ? &toks[k] : c.at);
            return std::nullopt;
        }
        size_t close = matchParen(toks, k, to);
        // An empty CHECK () or an unclosed one, where matchParen returns to, gives ORA-00936.
        if (close <= k + 1 || close >= to) {
            error = at(OraError::make(936, "missing expression"), &toks[k]);
            return std::nullopt;
        }
        c.condition = slice(k + 1, close);
        k = close + 1;
    } else if (word(toks, k, to, "FOREIGN") && word(toks, k + 1, to, "KEY") && column.empty()) {
        c.type = 'R';
        k += 2;
        if (k >= to || !toks[k].isSymbol("(")) {
            error = at(OraError::make(906, "missing left parenthesis"), k < toks.size() ? &toks[k] : c.at);
            return std::nullopt;
        }
        // FOREIGN KEY is only for table level; the inline form is a bare REFERENCES.
        k = references(columnList(k, c.columns));
    } else if (word(toks, k, to, "REFERENCES") && !column.empty()) {
        c.type = 'R';
        c.columns = {column};
        k = references(k);
    } else {
        return std::nullopt;
    }
    // references reports its problems through error, not through its return value.
    if (error)
        return std::nullopt;
    // The constraint's state.
    while (k < to) {
        const SqlToken& t = toks[k];
        if (t.isWord("ENABLE")) {
            c.enabled = true;
        } else if (t.isWord("DISABLE")) {
            // State words apply in order and a later one overrides: DISABLE clears validate,
            // ENABLE leaves validate as it was.
            c.enabled = false;
            c.validate = false;
        } else if (t.isWord("VALIDATE")) {
            c.validate = true;
        } else if (t.isWord("NOVALIDATE")) {
            c.validate = false;
        } else if (t.isWord("RELY")) {
            c.rely = true;
        } else if (t.isWord("NORELY")) {
            c.rely = false;
        } else if (t.isWord("DEFERRABLE")) {
            c.deferrable = true;
        } else if (t.isWord("NOT") && word(toks, k + 1, to, "DEFERRABLE")) {
            c.deferrable = false;
            ++k;
        } else if (t.isWord("INITIALLY") && word(toks, k + 1, to, "DEFERRED")) {
            c.deferred = true;
            ++k;
        } else if (t.isWord("INITIALLY") && word(toks, k + 1, to, "IMMEDIATE")) {
            c.deferred = false;
            ++k;
        } else if (t.isWord("USING") && word(toks, k + 1, to, "INDEX")) {
            // Three forms are handled: a parenthesised CREATE INDEX kept as text for add, an index
            // name (optionally schema.name), or storage options only.
            size_t j = k + 2;
            if (j < to && toks[j].isSymbol("(")) {
                size_t close = matchParen(toks, j, to);
                if (word(toks, j + 1, to, "CREATE"))
                    c.usingIndexCreate = slice(j + 1, close);
                j = close + 1;
            } else if (j < to && toks[j].kind != SqlToken::Symbol && !isStateWord(toks[j]) &&
                       !toks[j].isWord("TABLESPACE") && !toks[j].isWord("PCTFREE") &&
                       !toks[j].isWord("STORAGE") && !toks[j].isWord("LOCAL") && !toks[j].isWord("GLOBAL") &&
                       !toks[j].isWord("COMPUTE") && !toks[j].isWord("COMPRESS") &&
                       !toks[j].isWord("NOCOMPRESS") && !toks[j].isWord("LOGGING") &&
                       !toks[j].isWord("NOLOGGING") && !toks[j].isWord("INITRANS")) {
                if (j + 2 < to && toks[j + 1].isSymbol("."))
                    j += 2;
                c.usingIndex = nameOf(toks[j]);
                ++j;
            }
            // Storage of the index: TABLESPACE x, PCTFREE n, STORAGE (...), ...
            while (j < to && !isStateWord(toks[j]) && !toks[j].isSymbol(",")) {
                if (toks[j].isSymbol("("))
                    j = matchParen(toks, j, to);
                ++j;
            }
            k = j;
            continue;
        } else if (t.isWord("EXCEPTIONS") && word(toks, k + 1, to, "INTO")) {
            // Skips EXCEPTIONS INTO table and, when a dot follows, the schema.table form.
            k += 3;
            if (k < to && toks[k].isSymbol("."))
                k += 2;
            continue;
        } else {
            // Any other token ends the constraint, and end points at it.
            break;
        }
        ++k;
    }
    // INITIALLY DEFERRED implies DEFERRABLE.
    if (c.deferred)
        c.deferrable = true;
    end = k;
    return c;
}

// Column names of a SQLite table in declaration order; an unknown table gives an empty list.
std::vector<std::string> Constraints::tableColumns(const std::string& tableSql) const
{
    std::vector<std::string> r;
    Query q(db_.handle(), "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    q.bind(1, tableSql);
    while (q.row())
        r.push_back(q.text(0));
    return r;
}

// Reads column_list, the declared order, when it is set and falls back to columns, the sorted key.
// The last value is the table's catalog name, or its SQLite name when the catalog has no TABLE
// entry for it.
std::optional<Constraints::Row> Constraints::load(const std::string& owner, const std::string& name) const
{
    Query q(db_.handle(),
            "SELECT c.owner, c.name, c.table_name, c.type, coalesce(c.column_list, c.columns), c.index_name,"
            " c.own_index, c.status, c.validated, c.defer_mode, c.defer_state, coalesce(c.rely, ''),"
            " coalesce(c.r_owner, ''), coalesce(c.r_name, ''), coalesce(c.r_table, ''),"
            " coalesce(c.r_columns, ''), coalesce(c.delete_rule, ''), coalesce(c.condition, ''), c.generated,"
            " coalesce((SELECT o.name FROM standin_objects o WHERE o.sqlname = c.table_name"
            " AND o.type = 'TABLE'), c.table_name)"
            " FROM standin_constraints c WHERE c.owner = ?1 AND c.name = ?2");
    q.bind(1, owner).bind(2, name);
    if (!q.row())
        return std::nullopt;
    Row r;
    r.owner = q.text(0);
    r.name = q.text(1);
    r.table = q.text(2);
    r.type = q.text(3);
    r.columns = split(q.text(4));
    r.indexName = q.text(5);
    r.ownIndex = q.text(6);
    r.status = q.text(7);
    r.validated = q.text(8);
    r.deferrable = q.text(9);
    r.deferred = q.text(10);
    r.rely = q.text(11);
    r.rOwner = q.text(12);
    r.rName = q.text(13);
    r.rTable = q.text(14);
    r.rColumns = split(q.text(15));
    r.deleteRule = q.text(16);
    r.condition = q.text(17);
    r.generated = q.text(18);
    r.tableName = q.text(19);
    return r;
}

// For owner SCOTT, name FK1 and n 3 the result is standin$SCOTT$FK1$3.
std::string Constraints::triggerName(const Row& r, int n) const
{
    return "standin$" + r.owner + "$" + r.name + "$" + std::to_string(n);
}

// The condition is kept in its Oracle form and translated each time it is used.
std::string Constraints::conditionSql(const Row& r) const
{
    return SqlTranslator::translate(r.condition, db_.user()).sql;
}

// Refuses a name already in the catalog with ORA-00955, creates the index under a newly allocated
// SQLite name, and records it with target owner.name and detail UNIQUE or NONUNIQUE; add reads
// that detail later. Duplicate rows under a unique index give ORA-01452.
std::optional<OraError> Constraints::createIndex(const Table& table, const std::string& owner,
                                                 const std::string& name, bool unique,
                                                 const std::string& columnsSql, std::string* sqlname)
{
    ObjectCatalog catalog(db_);
    if (catalog.find(owner, name, "INDEX"))
        return OraError::make(955, "name is already used by an existing object");
    std::string physical = catalog.allocateSqlName(owner, name);
    std::string sql = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " + quote(physical) +
                      " ON " + quote(table.sqlname) + "(" +
                      SqlTranslator::translate(columnsSql, db_.user()).sql + ")";
    std::string err = db_.exec(sql);
    if (!err.empty()) {
        if (err.find("UNIQUE constraint failed") != std::string::npos)
            return OraError::make(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found");
        ErrorMapper::Context ctx{db_.handle(), sql, -1, "CREATE", table.sqlname, db_.user()};
        std::string identifier;
        return ErrorMapper::map(err, ctx, identifier);
    }
    ObjectCatalog::Object index;
    index.owner = owner;
    index.name = name;
    index.type = "INDEX";
    index.sqlname = physical;
    index.target = table.owner + "." + table.name;
    index.detail = unique ? "UNIQUE" : "NONUNIQUE";
    catalog.add(index);
    if (sqlname)
        *sqlname = physical;
    return std::nullopt;
}

std::optional<OraError> Constraints::add(const Table& table, Constraint c)
{
    ObjectCatalog catalog(db_);
    const std::vector<std::string> existing = tableColumns(table.sqlname);
    // Each declared column is matched case-insensitively against the real columns and replaced by
    // their spelling; an unknown column gives ORA-00904.
    for (auto& col : c.columns) {
        auto hit = std::find_if(existing.begin(), existing.end(),
                                [&](const std::string& e) { return TextUtil::iequals(e, col); });
        if (hit == existing.end())
            return at(OraError::make(904, "\"" + col + "\": invalid identifier"), c.at);
        col = *hit;
    }
    Row r;
    r.owner = table.owner;
    r.table = table.sqlname;
    r.tableName = table.name;
    // NOT NULL is stored as a C constraint with the condition "COL" IS NOT NULL, the shape that
    // validateRows and enforce recognise.
    r.type = std::string(1, c.type == 'N' ? 'C' : c.type);
    r.columns = c.columns;
    r.status = c.enabled ? "ENABLED" : "DISABLED";
    r.validated = c.enabled && c.validate ? "VALIDATED" : "NOT VALIDATED";
    r.deferrable = c.deferrable ? "DEFERRABLE" : "NOT DEFERRABLE";
    r.deferred = c.deferred ? "DEFERRED" : "IMMEDIATE";
    r.rely = c.rely ? "RELY" : "";
    r.condition = c.type == 'N' ? "\"" + c.columns[0] + "\" IS NOT NULL" : c.condition;
    if (c.name.empty()) {
        // SYS_C names from the table and columns, so that the same statement gets the same name.
        std::vector<std::string> qualified;
        for (const auto& col : c.columns)
            qualified.push_back(table.sqlname + "." + col);
        // A P or U seed uses the table-qualified columns; other types use the type, the columns
        // and the condition. On a clash a counter 1, 2, ... is appended to the seed until the name
        // is free.
        std::string seed =
            c.type == 'P' || c.type == 'U'
                ? table.sqlname + ":" + TextUtil::join(qualified, ", ")
                : table.sqlname + ":" + c.type + ":" + TextUtil::join(c.columns, ",") + c.condition;
        c.name = ErrorMapper::systemName(seed);
        for (int n = 1; load(r.owner, c.name); ++n)
            c.name = ErrorMapper::systemName(seed + std::to_string(n));
        r.generated = "GENERATED NAME";
    } else if (load(r.owner, c.name)) {
        return at(OraError::make(2264, "name already used by an existing constraint"), c.at);
    }
    r.name = c.name;
    if (c.type == 'P' || c.type == 'U') {
        const std::string key = sortedKey(c.columns);
        // Existing keys on the table are compared through their stored sorted key; a second P
        // gives ORA-02260 and the same column set gives ORA-02261.
        Query keys(db_.handle(), "SELECT type, columns FROM standin_constraints WHERE table_name = ?1"
                                 " AND type IN ('P', 'U')");
        keys.bind(1, table.sqlname);
        while (keys.row()) {
            if (c.type == 'P' && keys.text(0) == "P")
                return at(OraError::make(2260, "table can have only one primary key"), c.at);
            if (keys.text(1) == key)
                return at(OraError::make(2261, "such unique or primary key already exists in the table"),
                          c.at);
        }
        // USING INDEX (CREATE INDEX ...) makes the index first; USING INDEX name or an index on the
        // same columns is used as it is; otherwise the key gets an index of its own name.
        if (!c.usingIndexCreate.empty()) {
            auto itoks = SqlLexer(c.usingIndexCreate).significant();
            // Index 1 skips the leading CREATE token.
            size_t ix = 1;
            bool uniqueIx = ix < itoks.size() && itoks[ix].isWord("UNIQUE");
            if (uniqueIx)
                ++ix;
            if (ix + 1 < itoks.size() && itoks[ix].isWord("INDEX")) {
                size_t nameAt = ix + 1;
                if (nameAt + 2 < itoks.size() && itoks[nameAt + 1].isSymbol("."))
                    nameAt += 2;
                size_t open = nameAt;
                while (open < itoks.size() && !itoks[open].isSymbol("("))
                    ++open;
                if (open < itoks.size()) {
                    size_t close = matchParen(itoks, open, itoks.size());
                    // Takes the source text between the index statement's parentheses as the
                    // column list.
                    std::string cols = c.usingIndexCreate.substr(
                        itoks[open].offset + 1, itoks[close].offset - itoks[open].offset - 1);
                    if (auto e =
                            createIndex(table, table.owner, nameOf(itoks[nameAt]), uniqueIx, cols, nullptr))
                        return at(*e, c.at);
                    c.usingIndex = nameOf(itoks[nameAt]);
                }
            }
        }
        std::optional<ObjectCatalog::Object> use;
        if (!c.usingIndex.empty()) {
            use = catalog.find(table.owner, c.usingIndex, "INDEX");
            if (!use)
                return at(OraError::make(1418, "specified index does not exist"), c.at);
        } else {
            // Looks for an index on this table whose column set, sorted and upper-cased, equals
            // the key.
            Query ix(db_.handle(), "SELECT o.owner, o.name FROM standin_objects o WHERE o.type = 'INDEX'"
                                   " AND o.target = ?1 AND (SELECT group_concat(upper(name), ',') FROM"
                                   " (SELECT name FROM pragma_index_info(o.sqlname) ORDER BY name)) = ?2");
            ix.bind(1, table.owner + "." + table.name).bind(2, key);
            if (ix.row())
                use = catalog.find(ix.text(0), ix.text(1), "INDEX");
        }
        if (use) {
            r.indexName = use->name;
            // A unique index enforces the key itself; a plain one gets a unique twin out of sight.
            r.ownIndex = use->detail == "UNIQUE" ? "" : "standin$key$" + r.owner + "$" + r.name;
        } else {
            r.indexName = r.name;
            r.ownIndex = "=" + r.name; // the key's own index, made when it is enforced
        }
    }
    if (c.type == 'R') {
        // The referenced table is resolved through the catalog; r_table stores its SQLite name.
        auto parent = catalog.resolve(c.rSchema, c.rTable, {"TABLE"});
        if (!parent.object)
            return at(OraError::make(942, "table or view does not exist"), c.at);
        r.rTable = parent.object->sqlname;
        // With no referenced columns the parent's primary key is used, in its declared order.
        if (c.rColumns.empty()) {
            Query pk(db_.handle(), "SELECT coalesce(column_list, columns) FROM standin_constraints"
                                   " WHERE table_name = ?1 AND type = 'P'");
            pk.bind(1, r.rTable);
            if (!pk.row())
                return at(OraError::make(2268, "referenced table does not have a primary key"), c.at);
            c.rColumns = split(pk.text(0));
        }
        if (c.rColumns.size() != c.columns.size())
            return at(OraError::make(2256, "number of referencing columns must match referenced columns"),
                      c.at);
        // The referenced columns must be exactly the set of a P or U key on the parent, compared
        // as a sorted upper-case key.
        Query key(db_.handle(), "SELECT owner, name FROM standin_constraints WHERE table_name = ?1"
                                " AND type IN ('P', 'U') AND columns = ?2");
        std::vector<std::string> upperCols;
        for (const auto& col : c.rColumns)
            upperCols.push_back(TextUtil::upper(col));
        key.bind(1, r.rTable).bind(2, sortedKey(upperCols));
        if (!key.row())
            return at(OraError::make(2270, "no matching unique or primary key for this column-list"), c.at);
        r.rOwner = key.text(0);
        r.rName = key.text(1);
        r.rColumns = c.rColumns;
        r.deleteRule = c.deleteRule;
    }
    std::vector<std::string> upperColumns;
    for (const auto& col : r.columns)
        upperColumns.push_back(TextUtil::upper(col));
    Query put(
        db_.handle(),
        "INSERT INTO standin_constraints(owner, name, table_name, type, columns, column_list, index_name,"
        " own_index, status, validated, defer_mode, defer_state, rely, r_owner, r_name, r_table, r_columns,"
        " delete_rule, condition, generated) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12,"
        " nullif(?13, ''), nullif(?14, ''), nullif(?15, ''), nullif(?16, ''), nullif(?17, ''),"
        " nullif(?18, ''), nullif(?19, ''), ?20)");
    // columns stores the sorted key used for matching, and column_list the declared order used
    // when the constraint is loaded.
    put.bind(1, r.owner).bind(2, r.name).bind(3, r.table).bind(4, r.type).bind(5, sortedKey(upperColumns));
    put.bind(6, TextUtil::join(upperColumns, ",")).bind(7, r.indexName).bind(8, r.ownIndex).bind(9, r.status);
    put.bind(10, r.validated).bind(11, r.deferrable).bind(12, r.deferred).bind(13, r.rely).bind(14, r.rOwner);
    put.bind(15, r.rName).bind(16, r.rTable).bind(17, TextUtil::join(r.rColumns, ","));
    // Empty strings are stored as NULL through nullif, and the delete rule only for R.
    put.bind(18, r.type == "R" ? r.deleteRule : "").bind(19, r.condition).bind(20, r.generated);
    put.row();
    if (c.enabled) {
        // NOVALIDATE skips the row check. On any failure, triggers and indexes are removed and the
        // row deleted, so a failed ADD leaves nothing behind.
        std::optional<OraError> e = c.validate ? validateRows(r) : std::nullopt;
        if (!e)
            e = enforce(r);
        if (e) {
            unenforce(r);
            db_.exec("DELETE FROM standin_constraints WHERE owner = " + TextUtil::quoteLiteral(r.owner) +
                     " AND name = " + TextUtil::quoteLiteral(r.name));
            return at(*e, c.at);
        }
    }
    return std::nullopt;
}

// Builds one probe that selects a violating row; any row returned means failure. U is not probed
// here, because creating its unique index in enforce detects duplicates.
std::optional<OraError> Constraints::validateRows(const Row& r)
{
    const std::string who = r.owner + "." + r.name;
    std::string probe;
    OraError failure;
    if (r.type == "R") {
        std::string match, notNull;
        // For child column A referencing ID the probe is SELECT 1 FROM "T" c WHERE 1 AND c."A" IS
        // NOT NULL AND NOT EXISTS (SELECT 1 FROM "P" p WHERE p."ID" = c."A") LIMIT 1. Rows with a
        // null key column never fail.
        for (size_t k = 0; k < r.columns.size(); ++k) {
            match +=
                std::string(k ? " AND " : "") + "p." + quote(r.rColumns[k]) + " = c." + quote(r.columns[k]);
            notNull += " AND c." + quote(r.columns[k]) + " IS NOT NULL";
        }
        probe = "SELECT 1 FROM " + quote(r.table) + " c WHERE 1" + notNull +
                " AND NOT EXISTS (SELECT 1 FROM " + quote(r.rTable) + " p WHERE " + match + ") LIMIT 1";
        failure = OraError::make(2298, "cannot validate (" + who + ") - parent keys not found");
    } else if (r.type == "C" && r.condition.rfind("\"", 0) == 0 && r.condition.size() > 12 &&
               r.condition.compare(r.condition.size() - 12, 12, " IS NOT NULL") == 0) {
        probe = "SELECT 1 FROM " + quote(r.table) + " WHERE " +
                r.condition.substr(0, r.condition.size() - 12) + " IS NULL LIMIT 1";
        failure = OraError::make(2296, "cannot enable (" + who + ") - null values found");
    } else if (r.type == "C") {
        probe = "SELECT 1 FROM " + quote(r.table) + " WHERE NOT (" + conditionSql(r) + ") LIMIT 1";
        failure = OraError::make(2293, "cannot validate (" + who + ") - check constraint violated");
    } else if (r.type == "P") {
        std::string nulls;
        for (const auto& col : r.columns)
            nulls += std::string(nulls.empty() ? "" : " OR ") + quote(col) + " IS NULL";
        probe = "SELECT 1 FROM " + quote(r.table) + " WHERE " + nulls + " LIMIT 1";
        failure = OraError::make(1449, "column contains NULL values; cannot alter to NOT NULL");
    } else {
        return std::nullopt;
    }
    sqlite3_stmt* st = nullptr;
    // A probe that fails to prepare, such as one with an untranslatable condition, is mapped to an
    // Oracle error.
    if (sqlite3_prepare_v2(db_.handle(), probe.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::string msg = sqlite3_errmsg(db_.handle());
        sqlite3_finalize(st);
        ErrorMapper::Context ctx{db_.handle(), probe, -1, "ALTER", r.table, r.owner};
        std::string identifier;
        return ErrorMapper::map(msg, ctx, identifier);
    }
    bool bad = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    if (bad)
        return failure;
    return std::nullopt;
}

// Collects CREATE TRIGGER statements, creating any key index along the way, and runs them in
// order, returning the first mapped error. Objects already created stay in place, so every caller
// runs unenforce on failure.
std::optional<OraError> Constraints::enforce(const Row& r)
{
    const std::string who = r.owner + "." + r.name;
    std::vector<std::string> sql;
    auto raise = [](const std::string& message) {
        return "SELECT RAISE(ABORT, " + TextUtil::quoteLiteral(message) + ")";
    };
    // Each column uses two trigger numbers, one for insert and one for update. The insert number
    // is consumed even when an ON NULL identity column skips that trigger, so first 1 with two
    // columns uses 1 to 4.
    auto notNullTriggers = [&](const std::vector<std::string>& cols, int first) {
        int n = first;
        for (const auto& col : cols) {
            const std::string path = "(\"" + r.owner + "\".\"" + r.tableName + "\".\"" + col + "\")";
            // An ON NULL identity column gets its value after the insert.
            Query onNull(db_.handle(),
                         "SELECT 1 FROM standin_identity WHERE table_name = ?1"
                         " AND column_name = ?2 COLLATE NOCASE AND generation = 'BY DEFAULT ON NULL'");
            onNull.bind(1, r.table).bind(2, col);
            if (!onNull.row())
                sql.push_back("CREATE TRIGGER " + quote(triggerName(r, n)) + " BEFORE INSERT ON " +
                              quote(r.table) + " WHEN NEW." + quote(col) + " IS NULL BEGIN " +
                              raise("ORA-01400: cannot insert NULL into " + path) + "; END");
            ++n;
            sql.push_back("CREATE TRIGGER " + quote(triggerName(r, n++)) + " BEFORE UPDATE OF " + quote(col) +
                          " ON " + quote(r.table) + " WHEN NEW." + quote(col) + " IS NULL BEGIN " +
                          raise("ORA-01407: cannot update " + path + " to NULL") + "; END");
        }
    };
    if (r.type == "P" || r.type == "U") {
        if (!r.ownIndex.empty()) {
            // A visible own index is created through createIndex and recorded in the catalog; a
            // hidden one is created directly, IF NOT EXISTS.
            const bool visible = r.ownIndex[0] == '=';
            std::string cols;
            for (const auto& col : r.columns)
                cols += std::string(cols.empty() ? "" : ", ") + quote(col);
            if (visible) {
                Table t{r.owner, r.tableName, r.table};
                if (auto e = createIndex(t, r.owner, r.indexName, true, cols, nullptr)) {
                    // Duplicate rows are reported as the key's own violation: ORA-02437 for P and
                    // ORA-02299 for U.
                    if (e->code == 1452)
                        return r.type == "P"
                                   ? OraError::make(2437,
                                                    "cannot validate (" + who + ") - primary key violated")
                                   : OraError::make(2299,
                                                    "cannot validate (" + who + ") - duplicate keys found");
                    return e;
                }
            } else {
                std::string err = db_.exec("CREATE UNIQUE INDEX IF NOT EXISTS " + quote(r.ownIndex) + " ON " +
                                           quote(r.table) + "(" + cols + ")");
                if (err.find("UNIQUE constraint failed") != std::string::npos)
                    return r.type == "P"
                               ? OraError::make(2437, "cannot validate (" + who + ") - primary key violated")
                               : OraError::make(2299, "cannot validate (" + who + ") - duplicate keys found");
                if (!err.empty())
                    return OraError::make(600, "internal error code, arguments: [sqlite], [" + err + "]");
            }
        }
        if (r.type == "P") {
            // Columns declared NOT NULL enforce it already.
            std::vector<std::string> nullable;
            // Only key columns that SQLite allows to be NULL get NOT NULL triggers.
            Query q(db_.handle(), "SELECT name FROM pragma_table_info(?1) WHERE \"notnull\" = 0");
            q.bind(1, r.table);
            while (q.row())
                for (const auto& col : r.columns)
                    if (TextUtil::iequals(col, q.text(0)))
                        nullable.push_back(col);
            notNullTriggers(nullable, 1);
        }
    } else if (r.type == "R" && r.deferred != "DEFERRED") {
        // Deferred R constraints get no triggers. Otherwise four are made: 1 for child inserts, 2
        // for updates of the child columns, 3 for parent deletes (cascade, set null or refuse),
        // and 4 for parent key updates that change a referenced value.
        std::string match, notNull, childMatch, ownMatch, changed, childCols, parentCols, nulls;
        for (size_t k = 0; k < r.columns.size(); ++k) {
            const std::string c = quote(r.columns[k]), p = quote(r.rColumns[k]);
            match += std::string(k ? " AND " : "") + "p." + p + " = NEW." + c;
            notNull += " AND NEW." + c + " IS NOT NULL";
            childMatch += std::string(k ? " AND " : "") + "c." + c + " = OLD." + p;
            ownMatch += std::string(k ? " AND " : "") + c + " = OLD." + p; // triggers take no aliases
            // IS NOT compares NULLs as values, so trigger 4 fires only when a referenced column
            // really changes.
            changed += std::string(k ? " OR " : "") + "OLD." + p + " IS NOT NEW." + p;
            childCols += std::string(k ? ", " : "") + c;
            parentCols += std::string(k ? ", " : "") + p;
            nulls += std::string(k ? ", " : "") + c + " = NULL";
        }
        // As in the probe, a child row with any null key column passes.
        const std::string parentMissing =
            raise("ORA-02291: integrity constraint (" + who + ") violated - parent key not found") +
            " WHERE 1" + notNull + " AND NOT EXISTS (SELECT 1 FROM " + quote(r.rTable) + " p WHERE " + match +
            ")";
        const std::string childFound =
            raise("ORA-02292: integrity constraint (" + who + ") violated - child record found") +
            " WHERE EXISTS (SELECT 1 FROM " + quote(r.table) + " c WHERE " + childMatch + ")";
        sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 1)) + " BEFORE INSERT ON " + quote(r.table) +
                      " BEGIN " + parentMissing + "; END");
        sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 2)) + " BEFORE UPDATE OF " + childCols +
                      " ON " + quote(r.table) + " BEGIN " + parentMissing + "; END");
        if (r.deleteRule == "CASCADE")
            sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 3)) + " AFTER DELETE ON " +
                          quote(r.rTable) + " BEGIN DELETE FROM " + quote(r.table) + " WHERE " + ownMatch +
                          "; END");
        else if (r.deleteRule == "SET NULL")
            sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 3)) + " AFTER DELETE ON " +
                          quote(r.rTable) + " BEGIN UPDATE " + quote(r.table) + " SET " + nulls + " WHERE " +
                          ownMatch + "; END");
        else
            sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 3)) + " BEFORE DELETE ON " +
                          quote(r.rTable) + " BEGIN " + childFound + "; END");
        sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 4)) + " BEFORE UPDATE OF " + parentCols +
                      " ON " + quote(r.rTable) + " WHEN " + changed + " BEGIN " + childFound + "; END");
    } else if (r.type == "C" && r.deferred != "DEFERRED") {
        if (r.condition.rfind("\"", 0) == 0 && r.condition.size() > 12 &&
            r.condition.compare(r.condition.size() - 12, 12, " IS NOT NULL") == 0) {
            notNullTriggers({r.columns.empty() ? "" : r.columns[0]}, 1);
        } else {
            std::string row;
            // The subquery exposes each NEW column under its own name, so the translated condition
            // can refer to bare column names.
            for (const auto& col : tableColumns(r.table))
                row += std::string(row.empty() ? "" : ", ") + "NEW." + quote(col) + " AS " + quote(col);
            const std::string check = raise("ORA-02290: check constraint (" + who + ") violated") +
                                      " FROM (SELECT " + row + ") WHERE NOT (" + conditionSql(r) + ")";
            sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 1)) + " BEFORE INSERT ON " +
                          quote(r.table) + " BEGIN " + check + "; END");
            sql.push_back("CREATE TRIGGER " + quote(triggerName(r, 2)) + " BEFORE UPDATE ON " +
                          quote(r.table) + " BEGIN " + check + "; END");
        }
    }
    for (const auto& s : sql) {
        std::string err = db_.exec(s);
        if (!err.empty()) {
            ErrorMapper::Context ctx{db_.handle(), s, -1, "ALTER", r.table, r.owner};
            std::string identifier;
            return ErrorMapper::map(err, ctx, identifier);
        }
    }
    return std::nullopt;
}

void Constraints::unenforce(const Row& r)
{
    // Drops trigger numbers 1 to 128 whatever was created; IF EXISTS makes absent ones harmless.
    for (int n = 1; n <= 2 * 64; ++n)
        db_.exec("DROP TRIGGER IF EXISTS " + quote(triggerName(r, n)));
    if (r.ownIndex.empty())
        return;
    // The key's own index is dropped together with its catalog entry; a hidden index is dropped by
    // name alone.
    if (r.ownIndex[0] == '=') {
        ObjectCatalog catalog(db_);
        if (auto ix = catalog.find(r.owner, r.indexName, "INDEX")) {
            db_.exec("DROP INDEX IF EXISTS " + quote(ix->sqlname));
            catalog.remove(r.owner, r.indexName, "INDEX");
        }
    } else {
        db_.exec("DROP INDEX IF EXISTS " + quote(r.ownIndex));
    }
}

std::optional<OraError> Constraints::drop(const std::string& owner, const std::string& name, bool cascade)
{
    auto r = load(owner, name);
    if (!r)
        return OraError::make(2443, "Cannot drop constraint  - nonexistent constraint");
    if (r->type == "P" || r->type == "U") {
        Query q(db_.handle(),
                "SELECT owner, name FROM standin_constraints WHERE r_owner = ?1 AND r_name = ?2");
        q.bind(1, owner).bind(2, name);
        std::vector<std::pair<std::string, std::string>> children;
        while (q.row())
            children.push_back({q.text(0), q.text(1)});
        // A referenced P or U key needs CASCADE; the referencing foreign keys are dropped first.
        if (!children.empty() && !cascade)
            return OraError::make(2273, "this unique/primary key is referenced by some foreign keys");
        for (const auto& [o, n] : children)
            drop(o, n, false);
    }
    unenforce(*r);
    db_.exec("DELETE FROM standin_constraints WHERE owner = " + TextUtil::quoteLiteral(owner) +
             " AND name = " + TextUtil::quoteLiteral(name));
    return std::nullopt;
}

std::optional<OraError> Constraints::setEnabled(const std::string& owner, const std::string& name,
                                                bool enable, bool validate)
{
    auto r = load(owner, name);
    if (!r)
        return OraError::make(2431, "cannot disable constraint (" + name + ") - no such constraint");
    const std::string where =
        " WHERE owner = " + TextUtil::quoteLiteral(owner) + " AND name = " + TextUtil::quoteLiteral(name);
    // Disabling a key is refused while an enabled foreign key references it. Disabling always
    // leaves the constraint NOT VALIDATED.
    if (!enable) {
        if (r->type == "P" || r->type == "U") {
            Query q(db_.handle(), "SELECT 1 FROM standin_constraints WHERE r_owner = ?1 AND r_name = ?2"
                                  " AND status = 'ENABLED'");
            q.bind(1, owner).bind(2, name);
            if (q.row())
                return OraError::make(2297, "cannot disable constraint (" + owner + "." + name +
                                                ") - dependencies exist");
        }
        unenforce(*r);
        db_.exec("UPDATE standin_constraints SET status = 'DISABLED', validated = 'NOT VALIDATED'" + where);
        return std::nullopt;
    }
    // Enabling an already enabled constraint does nothing, not even a new row check.
    if (r->status == "ENABLED")
        return std::nullopt;
    if (validate)
        if (auto e = validateRows(*r))
            return e;
    if (auto e = enforce(*r)) {
        unenforce(*r);
        return e;
    }
    db_.exec("UPDATE standin_constraints SET status = 'ENABLED', validated = " +
             std::string(validate ? "'VALIDATED'" : "'NOT VALIDATED'") + where);
    return std::nullopt;
}

std::optional<OraError> Constraints::rename(const std::string& owner, const std::string& from,
                                            const std::string& to)
{
    auto r = load(owner, from);
    if (!r)
        return OraError::make(23292, "The constraint does not exist");
    if (load(owner, to))
        return OraError::make(2264, "name already used by an existing constraint");
    // The triggers carry the name in their messages: they are made again.
    const bool enabled = r->status == "ENABLED";
    if (enabled)
        for (int n = 1; n <= 2 * 64; ++n)
            db_.exec("DROP TRIGGER IF EXISTS " + quote(triggerName(*r, n)));
    // Foreign keys that reference this key follow the new name through r_name.
    db_.exec("UPDATE standin_constraints SET name = " + TextUtil::quoteLiteral(to) + " WHERE owner = " +
             TextUtil::quoteLiteral(owner) + " AND name = " + TextUtil::quoteLiteral(from));
    db_.exec("UPDATE standin_constraints SET r_name = " + TextUtil::quoteLiteral(to) + " WHERE r_owner = " +
             TextUtil::quoteLiteral(owner) + " AND r_name = " + TextUtil::quoteLiteral(from));
    // The rebuilt triggers take the new name from r.
    r->name = to;
    if (enabled && r->type != "P" && r->type != "U")
        return enforce(*r);
    if (enabled && r->type == "P")
        return enforce(*r);
    return std::nullopt;
}

// Returns "OWNER.NAME" of the first constraint of that type on the table whose sorted upper-case
// columns match; an empty list matches any constraint of that type.
std::optional<std::string> Constraints::find(const std::string& tableSql, char type,
                                             const std::vector<std::string>& columns) const
{
    Query q(db_.handle(),
            "SELECT owner || '.' || name, columns FROM standin_constraints WHERE table_name = ?1"
            " AND type = ?2");
    q.bind(1, tableSql).bind(2, std::string(1, type));
    std::vector<std::string> upperCols;
    for (const auto& c : columns)
        upperCols.push_back(TextUtil::upper(c));
    const std::string key = sortedKey(upperCols);
    while (q.row())
        if (columns.empty() || q.text(1) == key)
            return q.text(0);
    return std::nullopt;
}

std::optional<OraError> Constraints::dropForTable(const std::string& tableSql, bool cascade)
{
    // Foreign keys in other tables that reference this one; self-references are left to the second
    // query.
    Query children(db_.handle(), "SELECT owner, name FROM standin_constraints WHERE r_table = ?1"
                                 " AND table_name <> ?1");
    children.bind(1, tableSql);
    std::vector<std::pair<std::string, std::string>> fks;
    while (children.row())
        fks.push_back({children.text(0), children.text(1)});
    if (!fks.empty() && !cascade)
        return OraError::make(2449, "unique/primary keys in table referenced by foreign keys");
    // The table's foreign keys come before its keys, so triggers on other tables go first.
    Query own(db_.handle(), "SELECT owner, name FROM standin_constraints WHERE table_name = ?1"
                            " ORDER BY type = 'R' DESC");
    own.bind(1, tableSql);
    std::vector<std::pair<std::string, std::string>> all = fks;
    while (own.row())
        all.push_back({own.text(0), own.text(1)});
    for (const auto& [o, n] : all)
        if (auto r = load(o, n)) {
            unenforce(*r);
            db_.exec("DELETE FROM standin_constraints WHERE owner = " + TextUtil::quoteLiteral(o) +
                     " AND name = " + TextUtil::quoteLiteral(n));
        }
    return std::nullopt;
}

// Re-checks the enabled deferred R and C constraints against all rows. The first failure gives
// ORA-02091 with the violation on a second line.
std::optional<OraError> Constraints::checkDeferred()
{
    Query q(db_.handle(), "SELECT owner, name FROM standin_constraints WHERE defer_state = 'DEFERRED'"
                          " AND status = 'ENABLED' AND type IN ('R', 'C')");
    std::vector<std::pair<std::string, std::string>> list;
    while (q.row())
        list.push_back({q.text(0), q.text(1)});
    for (const auto& [o, n] : list) {
        auto r = load(o, n);
        if (!r)
            continue;
        if (auto e = validateRows(*r)) {
            const std::string who = o + "." + n;
            // The probe's own error is replaced by the message a row-level violation would have
            // raised.
            OraError v = r->type == "R" ? OraError::make(2291, "integrity constraint (" + who +
                                                                   ") violated - parent key not found")
                                        : OraError::make(2290, "check constraint (" + who + ") violated");
            OraError rolled = OraError::make(2091, "transaction rolled back");
            rolled.text += "\n" + v.text;
            return rolled;
        }
    }
    return std::nullopt;
}
