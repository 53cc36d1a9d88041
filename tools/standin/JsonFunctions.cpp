/*
 * Gives SQLite Oracle's JSON_VALUE, JSON_QUERY, JSON_EXISTS, IS JSON and JSON_TABLE on top of its
 * json1 functions. The scalar functions share run: it validates the document, collects the items
 * the path selects through select, which expands [*] itself, and applies the RETURNING, WRAPPER
 * and ON ERROR / ON EMPTY clauses that parse reads from an optional third argument. JSON_TABLE is
 * the virtual table module standin_json_table, whose module argument is a hex-encoded spec of row
 * path, nested path and columns. jtBestIndex demands an equality on its hidden standin_doc column,
 * and jtFilter builds all rows at once for jtNext and jtColumn to walk. Every helper runs its SQL
 * on the calling connection through Query.
 */
#include "JsonFunctions.h"

#include "SqlLexer.h"
#include "TextUtil.h"

#include <algorithm>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// One selected value: type is json_type's name, json its JSON text, so strings keep their quotes.
struct Item
{
    std::string type; // json_type: object, array, text, integer, real, true, false, null
    std::string json; // the value as JSON text
};

// Prepares on construction and finalizes on destruction; copying is deleted so a statement is
// finalized once.
struct Query
{
    Query(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Query() { sqlite3_finalize(st); }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    std::string text(int i) const
    {
        const unsigned char* t = sqlite3_column_text(st, i);
        // A NULL column reads as an empty string.
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_stmt* st = nullptr;
};

// The items a path selects. SQLite's paths lack [*], so the path is split there and each element of the
// array before it is followed on its own, as Oracle's lax mode does.
bool select(sqlite3* db, const std::string& doc, const std::string& path, std::vector<Item>& items)
{
    auto star = path.find("[*]");
    if (star == std::string::npos) {
        // json_extract returns strings unquoted, so wrapping its result in json_array and
        // stripping the brackets gives JSON text: the string abc comes back as "abc" with quotes.
        // json_type is NULL when the path matches nothing.
        Query q(db, "SELECT json_type(?1, ?2), json_array(json_extract(?1, ?2))");
        sqlite3_bind_text(q.st, 1, doc.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(q.st, 2, path.c_str(), -1, SQLITE_TRANSIENT);
        // A step that yields no row, e.g. when SQLite rejects the path, is reported as failure.
        if (sqlite3_step(q.st) != SQLITE_ROW)
            return false;
        if (sqlite3_column_type(q.st, 0) == SQLITE_NULL)
            return true; // no such member
        std::string wrapped = q.text(1);
        items.push_back({q.text(0), wrapped.substr(1, wrapped.size() - 2)});
        return true;
    }
    // "$.a[*].b" splits into head "$.a" and rest "$.b"; a further [*] in rest is handled by the
    // recursive call.
    std::string head = path.substr(0, star), rest = "$" + path.substr(star + 3);
    std::vector<Item> arrays;
    if (!select(db, doc, head, arrays))
        return false;
    for (const auto& a : arrays) {
        std::vector<Item> elements;
        // Each array element is followed on its own; a non-array found at head stands in for a
        // one-element array, as lax mode does.
        if (a.type == "array") {
            Query q(db, "SELECT type, json_array(value) FROM json_each(?1)");
            sqlite3_bind_text(q.st, 1, a.json.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(q.st) == SQLITE_ROW) {
                std::string wrapped = q.text(1);
                elements.push_back({q.text(0), wrapped.substr(1, wrapped.size() - 2)});
            }
        } else {
            elements.push_back(a);
        }
        // A rest of "$" takes the element itself; a scalar element cannot go deeper and is
        // dropped.
        for (const auto& e : elements) {
            if (rest == "$")
                items.push_back(e);
            else if (e.type == "object" || e.type == "array")
                if (!select(db, e.json, rest, items))
                    return false;
        }
    }
    return true;
}

// The clauses after the path, as the statement wrote them.
struct Clauses
{
    std::string returning;        // upper-cased type name, empty: the default
    std::string onError = "NULL"; // NULL, ERROR, DEFAULT, EMPTY, EMPTY ARRAY, EMPTY OBJECT
    std::string onEmpty = "NULL";
    std::string errorDefault, emptyDefault;
    bool wrapper = false, conditional = false;
};

// Strips the quotes of a string literal and folds doubled quotes, so 'it''s' gives it's; any other
// token keeps its text.
std::string literal(const SqlToken& t)
{
    if (t.kind != SqlToken::String)
        return t.text;
    std::string s = t.text.substr(1, t.text.size() - 2);
    std::string r;
    for (size_t i = 0; i < s.size(); ++i) {
        r += s[i];
        if (s[i] == '\'' && i + 1 < s.size() && s[i + 1] == '\'')
            ++i;
    }
    return r;
}

// Reads the clause text token by token; a clause it does not know is skipped one token at a time.
Clauses parse(const std::string& text)
{
    Clauses c;
    auto t = SqlLexer(text).significant();
    for (size_t i = 0; i < t.size(); ++i) {
        // Only the type name is kept: for VARCHAR2(20), i is moved to the ")" so the size is
        // ignored.
        if (t[i].isWord("RETURNING") && i + 1 < t.size()) {
            c.returning = t[++i].upper;
            if (i + 1 < t.size() && t[i + 1].isSymbol("("))
                while (i < t.size() && !t[i].isSymbol(")"))
                    ++i;
            continue;
        }
        // Everything up to WRAPPER belongs to this clause; WITH sets wrapper and a CONDITIONAL
        // anywhere in between sets conditional.
        if (t[i].isWord("WITH") || t[i].isWord("WITHOUT")) {
            bool with = t[i].isWord("WITH");
            while (i + 1 < t.size() && !t[i].isWord("WRAPPER")) {
                if (t[i].isWord("CONDITIONAL"))
                    c.conditional = true;
                ++i;
            }
            c.wrapper = with;
            continue;
        }
        // handler ON ERROR | ON EMPTY
        std::string handler, value;
        size_t j = i;
        // "DEFAULT -1 ON ERROR" gives handler DEFAULT with value "-1"; a handler not followed by
        // ON ERROR or ON EMPTY is ignored.
        if (t[j].isWord("ERROR") || t[j].isWord("NULL")) {
            handler = t[j].upper;
        } else if (t[j].isWord("DEFAULT") && j + 1 < t.size()) {
            handler = "DEFAULT";
            if (t[j + 1].isSymbol("-") && j + 2 < t.size()) {
                value = "-";
                ++j;
            }
            value += literal(t[++j]);
        } else if (t[j].isWord("EMPTY")) {
            handler = "EMPTY";
            if (j + 1 < t.size() && (t[j + 1].isWord("ARRAY") || t[j + 1].isWord("OBJECT")))
                handler += " " + t[++j].upper;
        } else {
            continue;
        }
        // i moves to the ERROR or EMPTY after ON, so that word is never read again as a handler.
        if (j + 2 < t.size() && t[j + 1].isWord("ON")) {
            if (t[j + 2].isWord("ERROR")) {
                c.onError = handler;
                c.errorDefault = value;
            } else if (t[j + 2].isWord("EMPTY")) {
                c.onEmpty = handler;
                c.emptyDefault = value;
            }
            i = j + 2;
        }
    }
    return c;
}

// Drops any "(precision)" and blanks before comparing, so "number(10,2)" counts as numeric and an
// empty type does not.
bool numericType(const std::string& declared)
{
    std::string type = TextUtil::upper(TextUtil::trim(declared.substr(0, declared.find('('))));
    return type == "NUMBER" || type == "INTEGER" || type == "INT" || type == "FLOAT" || type == "DECIMAL" ||
           type == "BINARY_DOUBLE" || type == "BINARY_FLOAT";
}

// A scalar as SQLite holds it, for JSON_VALUE's result and JSON_TABLE's columns.
struct JtValue
{
    int type = SQLITE_NULL;
    long long i = 0;
    double d = 0;
    std::string s;
};

// Number: NULL unless the item is a number; Text: as text; Native: the type JSON gives it.
enum class As
{
    Number,
    Text,
    Native
};

JtValue scalarOf(sqlite3* db, const Item& item, As as)
{
    JtValue v;
    // JSON null, objects and arrays have no scalar value and give SQL NULL.
    if (item.type == "null" || item.type == "object" || item.type == "array")
        return v;
    // Booleans come back as the text true or false, except As::Number, which gives NULL.
    if (item.type == "true" || item.type == "false") {
        if (as != As::Number) {
            v.type = SQLITE_TEXT;
            v.s = item.type;
        }
        return v;
    }
    Query q(db, "SELECT json_extract(?1, '$')");
    sqlite3_bind_text(q.st, 1, item.json.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(q.st) != SQLITE_ROW)
        return v;
    sqlite3_value* x = sqlite3_column_value(q.st, 0);
    // sqlite3_value_numeric_type converts text that looks numeric, so the JSON string "42" gives
    // integer 42 under As::Number; text such as "abc" stays text and leaves v NULL.
    int t = as == As::Number   ? sqlite3_value_numeric_type(x)
            : as == As::Native ? sqlite3_value_type(x)
                               : SQLITE_TEXT;
    if (t == SQLITE_INTEGER) {
        v.type = t;
        v.i = sqlite3_value_int64(x);
    } else if (t == SQLITE_FLOAT) {
        v.type = t;
        v.d = sqlite3_value_double(x);
    } else if (as != As::Number) {
        v.type = SQLITE_TEXT;
        v.s = q.text(0);
    }
    return v;
}

// Strings are handed over with SQLITE_TRANSIENT, so SQLite copies them before v goes away.
void result(sqlite3_context* ctx, const JtValue& v)
{
    if (v.type == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, v.i);
    else if (v.type == SQLITE_FLOAT)
        sqlite3_result_double(ctx, v.d);
    else if (v.type == SQLITE_TEXT)
        sqlite3_result_text(ctx, v.s.c_str(), int(v.s.size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(ctx);
}

// Sets the result to a scalar item, converted to the RETURNING type; false if it does not convert.
bool resultScalar(sqlite3_context* ctx, sqlite3* db, const Item& item, const std::string& returning)
{
    // JSON null succeeds as SQL NULL. Otherwise a numeric RETURNING type needs a number, no
    // RETURNING keeps JSON's own type and any other type gives text; false means nothing
    // converted, e.g. RETURNING NUMBER on "abc" or on true.
    if (item.type == "null") {
        sqlite3_result_null(ctx);
        return true;
    }
    JtValue v = scalarOf(db, item,
                         numericType(returning) ? As::Number
                         : returning.empty()    ? As::Native
                                                : As::Text);
    if (v.type == SQLITE_NULL)
        return false;
    result(ctx, v);
    return true;
}

enum class Fn
{
    Value,
    Query,
    Exists
};

// Applies an ON ERROR / ON EMPTY handler.
void handle(sqlite3_context* ctx, Fn fn, const std::string& handler, const std::string& dflt,
            const char* error)
{
    // ERROR raises the given ORA- text as the SQL error.
    if (handler == "ERROR") {
        sqlite3_result_error(ctx, error, -1);
    } else if (handler == "DEFAULT") {
        // A default TextUtil::toInteger accepts comes back as an integer; anything else, such as
        // 1.5, comes back as text.
        if (auto n = TextUtil::toInteger(dflt))
            sqlite3_result_int64(ctx, *n);
        else
            sqlite3_result_text(ctx, dflt.c_str(), -1, SQLITE_TRANSIENT);
    } else if (handler == "EMPTY" || handler == "EMPTY ARRAY") {
        sqlite3_result_text(ctx, "[]", -1, SQLITE_STATIC);
    } else if (handler == "EMPTY OBJECT") {
        sqlite3_result_text(ctx, "{}", -1, SQLITE_STATIC);
    } else if (fn == Fn::Exists) {
        // FALSE, and any unrecognized handler for JSON_EXISTS, give 0; for the other functions the
        // remaining handlers give NULL.
        sqlite3_result_int(ctx, 0);
    } else {
        sqlite3_result_null(ctx);
    }
}

void run(sqlite3_context* ctx, int n, sqlite3_value** a, Fn fn)
{
    // A NULL document gives NULL before any clause is looked at.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3* db = sqlite3_context_db_handle(ctx);
    const unsigned char* d = sqlite3_value_text(a[0]);
    const unsigned char* p = sqlite3_value_text(a[1]);
    std::string doc = d ? reinterpret_cast<const char*>(d) : "";
    std::string path = p ? TextUtil::trim(reinterpret_cast<const char*>(p)) : "";
    // The clause text is the optional third argument; without it every handler stays at its
    // default.
    Clauses c = parse(
        n > 2 && sqlite3_value_text(a[2]) ? reinterpret_cast<const char*>(sqlite3_value_text(a[2])) : "");
    // JSON_EXISTS defaults to FALSE ON ERROR rather than NULL.
    if (fn == Fn::Exists && c.onError == "NULL")
        c.onError = "FALSE";
    std::vector<Item> items;
    Query valid(db, "SELECT json_valid(?1)");
    sqlite3_bind_text(valid.st, 1, doc.c_str(), -1, SQLITE_TRANSIENT);
    bool ok = sqlite3_step(valid.st) == SQLITE_ROW && sqlite3_column_int(valid.st, 0) == 1;
    // Invalid JSON reports ORA-40441; a valid document with a path that is empty or does not start
    // with "$" reports ORA-40597. Either goes through ON ERROR, so by default the result is just
    // NULL.
    if (!ok || path.empty() || path[0] != '$') {
        handle(ctx, fn, c.onError, c.errorDefault,
               ok ? "ORA-40597: JSON path expression syntax error" : "ORA-40441: JSON syntax error");
        return;
    }
    if (!select(db, doc, path, items)) {
        handle(ctx, fn, c.onError, c.errorDefault, "ORA-40597: JSON path expression syntax error");
        return;
    }
    // JSON_EXISTS answers 1 or 0 here and never consults ON EMPTY.
    if (fn == Fn::Exists) {
        sqlite3_result_int(ctx, items.empty() ? 0 : 1);
        return;
    }
    if (items.empty()) {
        handle(ctx, fn, c.onEmpty, c.emptyDefault, "ORA-40462: JSON_VALUE evaluated to no value");
        return;
    }
    // JSON_VALUE needs exactly one scalar: several items, or an object or array, go to ON ERROR,
    // as does a failed RETURNING conversion.
    if (fn == Fn::Value) {
        if (items.size() > 1) {
            handle(ctx, fn, c.onError, c.errorDefault, "ORA-40470: JSON_VALUE evaluated to multiple values");
            return;
        }
        if (items[0].type == "object" || items[0].type == "array") {
            handle(ctx, fn, c.onError, c.errorDefault, "ORA-40456: JSON_VALUE evaluated to non-scalar value");
            return;
        }
        if (!resultScalar(ctx, db, items[0], c.returning))
            handle(ctx, fn, c.onError, c.errorDefault, "ORA-01722: invalid number");
        return;
    }
    // JSON_QUERY returns a lone object or array as it is unless an unconditional WITH WRAPPER was
    // given.
    bool single = items.size() == 1 && (items[0].type == "object" || items[0].type == "array");
    if (single && (!c.wrapper || c.conditional)) {
        sqlite3_result_text(ctx, items[0].json.c_str(), -1, SQLITE_TRANSIENT);
        return;
    }
    // Scalars, or several items, need a wrapper; without one ON ERROR decides.
    if (!c.wrapper) {
        handle(ctx, fn, c.onError, c.errorDefault,
               "ORA-40480: result cannot be returned without array wrapper");
        return;
    }
    // Items are joined into one array, so "$.a[*]" on {"a":[1,2]} WITH WRAPPER gives [1,2].
    std::string r = "[";
    for (size_t i = 0; i < items.size(); ++i)
        r += (i ? "," : "") + items[i].json;
    r += "]";
    sqlite3_result_text(ctx, r.c_str(), -1, SQLITE_TRANSIENT);
}

// IS JSON is unknown for NULL, which a check constraint lets pass.
void isJson(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // The value is bound as given; json_valid's 1 or 0 is the answer, and a failed step gives 0.
    Query q(sqlite3_context_db_handle(ctx), "SELECT json_valid(?1)");
    sqlite3_bind_value(q.st, 1, a[0]);
    sqlite3_result_int(ctx, sqlite3_step(q.st) == SQLITE_ROW ? sqlite3_column_int(q.st, 0) : 0);
}

void jsonValue(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    run(ctx, n, a, Fn::Value);
}

void jsonQuery(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    run(ctx, n, a, Fn::Query);
}

void jsonExists(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    run(ctx, n, a, Fn::Exists);
}

// ---------------------------------------------------------------- JSON_TABLE

// One column of a JSON_TABLE: kind V (value), Q (FORMAT JSON), E (EXISTS), O (FOR ORDINALITY).
struct JtColumn
{
    // type is the declared SQL type, which decides numeric conversion; path is read against the
    // row item, or the nested item when nested is set.
    std::string name, type, path;
    char kind = 'V';
    bool nested = false; // under the NESTED PATH
};

struct JtSpec
{
    // An empty nestedPath means no NESTED PATH; the columns' order is their order in the virtual
    // table.
    std::string rowPath, nestedPath;
    std::vector<JtColumn> columns;
};

// Each pair of hex digits gives one byte; an odd last digit is ignored.
std::string unhex(const std::string& h)
{
    std::string r;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        r += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return r;
}

// Spec text: fields split by \x1f, columns by \x1e: rowPath, nestedPath, then name/type/path/kind/nested.
JtSpec decodeSpec(const std::string& text)
{
    JtSpec spec;
    std::vector<std::string> records;
    size_t pos = 0;
    // Records end at \x1e and fields at \x1f; the first record holds the row path and the optional
    // nested path.
    while (pos <= text.size()) {
        size_t e = text.find('\x1e', pos);
        records.push_back(text.substr(pos, e == std::string::npos ? std::string::npos : e - pos));
        if (e == std::string::npos)
            break;
        pos = e + 1;
    }
    auto fields = [](const std::string& r) {
        std::vector<std::string> f;
        size_t p = 0;
        while (true) {
            size_t e = r.find('\x1f', p);
            f.push_back(r.substr(p, e == std::string::npos ? std::string::npos : e - p));
            if (e == std::string::npos)
                break;
            p = e + 1;
        }
        return f;
    };
    auto head = fields(records[0]);
    spec.rowPath = head[0];
    spec.nestedPath = head.size() > 1 ? head[1] : "";
    for (size_t i = 1; i < records.size(); ++i) {
        auto f = fields(records[i]);
        // A column record with fewer than five fields is skipped; an empty kind means V, and
        // nested is set only by "1".
        if (f.size() < 5)
            continue;
        spec.columns.push_back({f[0], f[1], f[2], f[3].empty() ? 'V' : f[3][0], f[4] == "1"});
    }
    return spec;
}

struct JtTable
{
    // Must stay the first member: the callbacks cast the sqlite3_vtab pointer SQLite passes back
    // into a JtTable.
    sqlite3_vtab base{};
    sqlite3* db = nullptr;
    JtSpec spec;
};

struct JtCursor
{
    sqlite3_vtab_cursor base{};
    // Filled whole by jtFilter; at is the current row and runs to rows.size() at the end.
    std::vector<std::vector<JtValue>> rows;
    size_t at = 0;
};

int jtConnect(sqlite3* db, void*, int argc, const char* const* argv, sqlite3_vtab** out, char** err)
{
    if (argc < 4) {
        *err = sqlite3_mprintf("JSON_TABLE needs its columns");
        return SQLITE_ERROR;
    }
    // argv[3] is the first module argument, the hex spec, with or without single quotes around it.
    std::string arg = argv[3];
    if (arg.size() >= 2 && arg.front() == '\'')
        arg = arg.substr(1, arg.size() - 2);
    // The unique_ptr frees the table if declaring the schema fails; on success SQLite owns it
    // until jtDisconnect.
    auto table = std::make_unique<JtTable>();
    table->db = db;
    table->spec = decodeSpec(unhex(arg));
    // One column per spec column, names quoted and types as given, then the hidden standin_doc at
    // index columns.size().
    std::string schema = "CREATE TABLE x(";
    for (const auto& c : table->spec.columns)
        schema += "\"" + c.name + "\" " + c.type + ", ";
    schema += "standin_doc HIDDEN)";
    int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK)
        return rc;
    *out = &table.release()->base;
    return SQLITE_OK;
}

int jtDisconnect(sqlite3_vtab* v)
{
    delete reinterpret_cast<JtTable*>(v);
    return SQLITE_OK;
}

int jtBestIndex(sqlite3_vtab* v, sqlite3_index_info* info)
{
    auto* table = reinterpret_cast<JtTable*>(v);
    // standin_doc sits after the spec's columns, so its index equals the column count.
    int docColumn = int(table->spec.columns.size());
    bool unusable = false;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.iColumn != docColumn || c.op != SQLITE_INDEX_CONSTRAINT_EQ)
            continue;
        if (!c.usable) {
            unusable = true;
            continue;
        }
        // The document becomes argv[0] of jtFilter, and omit stops SQLite from testing the
        // equality again.
        info->aConstraintUsage[i].argvIndex = 1;
        info->aConstraintUsage[i].omit = 1;
        info->idxNum = 1;
        info->estimatedCost = 10;
        info->estimatedRows = 10;
        return SQLITE_OK;
    }
    if (unusable)
        return SQLITE_CONSTRAINT; // the document comes from a table joined first
    // Without the document jtFilter yields no rows, so the huge cost steers the planner away from
    // this plan.
    info->idxNum = 0;
    info->estimatedCost = 1e12;
    return SQLITE_OK;
}

int jtOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = &(new JtCursor)->base;
    return SQLITE_OK;
}

int jtClose(sqlite3_vtab_cursor* c)
{
    delete reinterpret_cast<JtCursor*>(c);
    return SQLITE_OK;
}

int jtFilter(sqlite3_vtab_cursor* cur, int idxNum, const char*, int argc, sqlite3_value** argv)
{
    auto* c = reinterpret_cast<JtCursor*>(cur);
    auto* table = reinterpret_cast<JtTable*>(cur->pVtab);
    c->rows.clear();
    c->at = 0;
    // A missing or NULL document gives an empty table.
    if (idxNum != 1 || argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return SQLITE_OK;
    sqlite3* db = table->db;
    std::string doc = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    Query valid(db, "SELECT json_valid(?1)");
    sqlite3_bind_text(valid.st, 1, doc.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(valid.st) != SQLITE_ROW || sqlite3_column_int(valid.st, 0) != 1)
        return SQLITE_OK; // NULL ON ERROR: no rows
    const JtSpec& spec = table->spec;
    std::vector<Item> rowItems;
    // The result of select is not checked: a path it cannot follow just leaves rowItems with
    // whatever was found.
    select(db, doc, spec.rowPath, rowItems);
    // Numbers every produced row from 1: two row items, the first with three nested items and the
    // second with none, give ordinals 1 to 4, the fourth with NULL nested columns.
    long long ordinal = 0;
    for (const auto& row : rowItems) {
        std::vector<Item> nestedItems;
        if (!spec.nestedPath.empty())
            select(db, row.json, spec.nestedPath, nestedItems);
        // A row without nested items still shows, with NULL nested columns (an outer join).
        size_t count = std::max<size_t>(1, nestedItems.size());
        for (size_t n = 0; n < count; ++n) {
            std::vector<JtValue> values;
            ++ordinal;
            for (const auto& col : spec.columns) {
                JtValue v;
                const Item* source = &row;
                // A nested column reads the nth nested item, or nothing when the row has none,
                // which leaves the value NULL.
                if (col.nested)
                    source = n < nestedItems.size() ? &nestedItems[n] : nullptr;
                if (col.kind == 'O') {
                    v.type = SQLITE_INTEGER;
                    v.i = ordinal;
                } else if (source) {
                    std::vector<Item> found;
                    // Only an object or array can be searched; a scalar source matches just the
                    // path "$", which yields the source itself.
                    bool ok = (source->type == "object" || source->type == "array")
                                  ? select(db, source->json, col.path, found)
                                  : col.path == "$" && (found.push_back(*source), true);
                    // EXISTS gives 1 or 0 for a numeric column type, else the text true or false;
                    // a failed lookup counts as not found.
                    if (col.kind == 'E') {
                        bool exists = ok && !found.empty();
                        if (numericType(col.type)) {
                            v.type = SQLITE_INTEGER;
                            v.i = exists ? 1 : 0;
                        } else {
                            v.type = SQLITE_TEXT;
                            v.s = exists ? "true" : "false";
                        }
                    } else if (ok && found.size() == 1) {
                        // A FORMAT JSON column takes only an object or array; a scalar leaves it
                        // NULL. Both kinds need exactly one match.
                        if (col.kind == 'Q') {
                            if (found[0].type == "object" || found[0].type == "array") {
                                v.type = SQLITE_TEXT;
                                v.s = found[0].json;
                            }
                        } else {
                            // A value column with a numeric type gives NULL for non-numbers; any
                            // other type gives the value as text.
                            v = scalarOf(db, found[0], numericType(col.type) ? As::Number : As::Text);
                        }
                    }
                }
                values.push_back(v);
            }
            c->rows.push_back(std::move(values));
        }
    }
    return SQLITE_OK;
}

int jtNext(sqlite3_vtab_cursor* cur)
{
    ++reinterpret_cast<JtCursor*>(cur)->at;
    return SQLITE_OK;
}

int jtEof(sqlite3_vtab_cursor* cur)
{
    auto* c = reinterpret_cast<JtCursor*>(cur);
    return c->at >= c->rows.size();
}

int jtColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i)
{
    auto* c = reinterpret_cast<JtCursor*>(cur);
    const auto& row = c->rows[c->at];
    // Index columns.size() is the hidden standin_doc, which has no stored value and reads NULL.
    if (size_t(i) >= row.size()) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    result(ctx, row[size_t(i)]);
    return SQLITE_OK;
}

// The rowid is the 1-based position in the rows jtFilter built.
int jtRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* rowid)
{
    *rowid = sqlite3_int64(reinterpret_cast<JtCursor*>(cur)->at + 1);
    return SQLITE_OK;
}

sqlite3_module jsonTableModule()
{
    // Callbacks left unset stay null; without xUpdate the table is read-only.
    sqlite3_module m{};
    m.xCreate = jtConnect;
    m.xConnect = jtConnect;
    m.xBestIndex = jtBestIndex;
    m.xDisconnect = jtDisconnect;
    m.xDestroy = jtDisconnect;
    m.xOpen = jtOpen;
    m.xClose = jtClose;
    m.xFilter = jtFilter;
    m.xNext = jtNext;
    m.xEof = jtEof;
    m.xColumn = jtColumn;
    m.xRowid = jtRowid;
    return m;
}

} // namespace

void JsonFunctions::install(sqlite3* db)
{
    // Static so the module outlives every connection that registered it, as sqlite3_create_module
    // keeps the pointer.
    static const sqlite3_module module = jsonTableModule();
    sqlite3_create_module(db, "standin_json_table", &module, nullptr);
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "STANDIN_IS_JSON", 1, det, nullptr, isJson, nullptr, nullptr);
    // JSON_VALUE, JSON_QUERY and JSON_EXISTS take the document and path, plus the clause text as
    // an optional third argument.
    for (int args : {2, 3}) {
        sqlite3_create_function(db, "STANDIN_JSON_VALUE", args, det, nullptr, jsonValue, nullptr, nullptr);
        sqlite3_create_function(db, "STANDIN_JSON_QUERY", args, det, nullptr, jsonQuery, nullptr, nullptr);
        sqlite3_create_function(db, "STANDIN_JSON_EXISTS", args, det, nullptr, jsonExists, nullptr, nullptr);
    }
}
