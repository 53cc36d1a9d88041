/*
 * Emulates Oracle DML triggers on SQLite. Trigger definitions are rows of standin_objects; sync()
 * turns the row triggers on one table or view into SQLite triggers named standin$fire$..., whose
 * bodies call the SQL functions install() registers on the connection. STANDIN_FIRE collects a
 * row's old and new values, runs each matching enabled trigger by rewriting its source into an
 * anonymous block (parse, block) for the session's fire handler, and records values a BEFORE
 * trigger changed; the other STANDIN_ functions write those values back through the shared
 * triggerState(). Statement-level triggers run through fireStatement instead, with target() naming
 * the table a statement hits and the columns an UPDATE sets.
 */
#include "Triggers.h"

#include "ObjectCatalog.h"
#include "ServiceDb.h"
#include "SqlLexer.h"
#include "TextUtil.h"

#include <map>
#include <sqlite3.h>

namespace {

// Double-quotes a SQLite identifier, doubling inner quotes, so table and trigger names with any
// characters can be spliced into generated SQL.
std::string quote(const std::string& name)
{
    std::string r = "\"";
    for (char ch : name)
        r += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return r + "\"";
}

// A quoted identifier keeps its case without the quotes; a plain word is folded to upper case,
// matching Oracle name resolution.
std::string nameOf(const SqlToken& t)
{
    if (t.kind == SqlToken::QuotedIdent && t.text.size() >= 2)
        return t.text.substr(1, t.text.size() - 2);
    return t.upper;
}

bool isName(const SqlToken& t)
{
    return t.kind == SqlToken::Word || t.kind == SqlToken::QuotedIdent;
}

// Headers are parsed once per source text.
const Triggers::Header& cachedHeader(const std::string& source)
{
    // The cache is never pruned and std::map never moves its nodes, so the returned reference
    // stays valid for the life of the process.
    static std::map<std::string, Triggers::Header> cache;
    auto it = cache.find(source);
    if (it == cache.end())
        it = cache.emplace(source, Triggers::parse(source)).first;
    return it->second;
}

struct Fired
{
    std::string owner;
    std::string name;
    std::string status;
    std::string source;
};

// The enabled triggers on key, oldest first.
std::vector<Fired> triggersOn(ServiceDb& db, const std::string& key)
{
    // Columns that are NULL come back as empty strings; a statement that cannot be prepared yields
    // no triggers rather than an error.
    std::vector<Fired> r;
    sqlite3_stmt* st =
        db.acquire("SELECT owner, name, status, source FROM standin_objects WHERE type = 'TRIGGER'"
                   " AND target = ?1 AND coalesce(detail, '') <> 'DISABLED' ORDER BY object_id");
    if (!st)
        return r;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto col = [&](int c) {
            const unsigned char* t = sqlite3_column_text(st, c);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        r.push_back({col(0), col(1), col(2), col(3)});
    }
    db.release(st);
    return r;
}

// Every trigger on key, enabled or not.
std::vector<std::string> sourcesOn(ServiceDb& db, const std::string& key)
{
    // Disabled triggers are included, so the SQLite hooks also cover them; triggersOn skips them
    // when a row actually fires.
    std::vector<std::string> r;
    sqlite3_stmt* st =
        db.acquire("SELECT source FROM standin_objects WHERE type = 'TRIGGER' AND target = ?1");
    if (!st)
        return r;
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    db.release(st);
    return r;
}

// The column order by cid is the order sync() passes values to STANDIN_FIRE and the order fire()
// reads them back, so both must see the same table shape.
std::vector<std::string> columnsOf(ServiceDb& db, const std::string& sqlname)
{
    std::vector<std::string> r;
    sqlite3_stmt* st = db.acquire("SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    if (!st)
        return r;
    sqlite3_bind_text(st, 1, sqlname.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    db.release(st);
    return r;
}

// SQL NULL leaves text empty; any other value keeps its text form, and numeric records whether
// SQLite stored it as an integer or real.
ServiceDb::CallValue valueOf(sqlite3_value* v)
{
    ServiceDb::CallValue r;
    if (sqlite3_value_type(v) == SQLITE_NULL)
        return r;
    r.text = reinterpret_cast<const char*>(sqlite3_value_text(v));
    r.numeric = sqlite3_value_type(v) == SQLITE_INTEGER || sqlite3_value_type(v) == SQLITE_FLOAT;
    return r;
}

// Compares text only, so two NULLs are equal and the integer 1 equals the text '1'.
bool same(const ServiceDb::CallValue& a, const ServiceDb::CallValue& b)
{
    return a.text == b.text;
}

// Runs one trigger: binds in, the changed :NEW values out.
std::optional<OraError> runTrigger(ServiceDb& db, const Fired& t, const Triggers::Header& h,
                                   const std::string& event, const std::vector<std::string>& columns,
                                   const std::vector<ServiceDb::CallValue>& old,
                                   std::vector<ServiceDb::CallValue>& now)
{
    // A trigger whose status is not VALID fails the statement with ORA-04098 before any handler is
    // consulted.
    if (t.status != "VALID")
        return OraError::make(4098,
                              "trigger '" + t.owner + "." + t.name + "' is invalid and failed re-validation");
    // Without a fire handler nothing runs and the row goes through untouched.
    if (!db.fireHandler())
        return std::nullopt;
    // Each column is bound twice, as OLD$NAME and NEW$NAME with the name upper-cased; a missing
    // value binds as NULL.
    ServiceDb::Binds binds;
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string c = TextUtil::upper(columns[i]);
        binds["OLD$" + c] = i < old.size() ? old[i] : ServiceDb::CallValue{};
        binds["NEW$" + c] = i < now.size() ? now[i] : ServiceDb::CallValue{};
    }
    if (auto e = db.fireHandler()(t.owner, t.name, Triggers::block(h, t.source, event), binds))
        return e;
    // The NEW$ binds are copied back into now, so whatever the block assigned to :NEW is what the
    // later triggers and the write see.
    for (size_t i = 0; i < columns.size() && i < now.size(); ++i) {
        auto it = binds.find("NEW$" + TextUtil::upper(columns[i]));
        if (it != binds.end())
            now[i] = it->second;
    }
    return std::nullopt;
}

// UPDATE OF columns: fires when the statement sets one of them (or, not knowing, changes one).
bool updateMatches(ServiceDb& db, const Triggers::Header& h, const std::vector<std::string>& columns,
                   const std::vector<ServiceDb::CallValue>* old, const std::vector<ServiceDb::CallValue>* now)
{
    // A trigger without an UPDATE OF list matches every update.
    if (h.updateOf.empty())
        return true;
    auto& state = db.triggerState();
    const std::optional<std::set<std::string>>* set =
        state.setColumns.empty() ? nullptr : &state.setColumns.back();
    for (const auto& c : h.updateOf) {
        if (set && *set) {
            if ((*set)->count(c))
                return true;
            continue;
        }
        // Statement-level calls pass no row values, so with unknown columns the trigger fires
        // rather than risk being missed.
        if (!old || !now)
            return true;
        // now may already carry changes made by earlier triggers in the same loop, so a column one
        // trigger set also counts as changed for the next.
        for (size_t i = 0; i < columns.size(); ++i)
            if (TextUtil::upper(columns[i]) == c && i < old->size() && i < now->size() &&
                !same((*old)[i], (*now)[i]))
                return true;
    }
    return false;
}

// Numeric values go back as SQLite integers when their text is an integer and as reals otherwise;
// everything else as text.
void result(sqlite3_context* ctx, const ServiceDb::CallValue& v)
{
    if (!v.text)
        sqlite3_result_null(ctx);
    else if (v.numeric && TextUtil::isInteger(*v.text))
        sqlite3_result_int64(ctx, std::atoll(v.text->c_str()));
    else if (v.numeric)
        sqlite3_result_double(ctx, std::strtod(v.text->c_str(), nullptr));
    else
        sqlite3_result_text(ctx, v.text->c_str(), -1, SQLITE_TRANSIENT);
}

std::string text(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// STANDIN_FIRE(key, sqlname, timing, event, rowid, old values..., new values...)
void fire(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    // The connection's ServiceDb came in as user data through install(). The result is 0 unless a
    // trigger fails, in which case the SQLite statement is aborted with the Oracle message.
    auto* db = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    auto& state = db->triggerState();
    sqlite3_result_int(ctx, 0);
    const std::string timing = text(a[2]);
    const std::string event = text(a[3]);
    // Returns before touching any argument beyond timing and event.
    if (state.applying)
        return; // the values a BEFORE UPDATE trigger set being written: the triggers ran already

    const std::string key = text(a[0]);
    const std::string sqlname = text(a[1]);
    const long long rowid = sqlite3_value_int64(a[4]);
    // The first five arguments are fixed; the rest are the old values then the new values, one per
    // column: with 3 columns n is 11 and count is 3.
    const size_t count = size_t(n - 5) / 2;
    std::vector<ServiceDb::CallValue> old, now;
    for (size_t i = 0; i < count; ++i) {
        old.push_back(valueOf(a[5 + i]));
        now.push_back(valueOf(a[5 + count + i]));
    }
    // given keeps the values as SQLite passed them, so changes made by the triggers can be
    // detected after the loop.
    const auto given = now;
    const auto columns = columnsOf(*db, sqlname);
    for (const auto& t : triggersOn(*db, key)) {
        const Triggers::Header& h = cachedHeader(t.source);
        // Only row triggers of this timing and event run here; statement triggers go through
        // fireStatement.
        if (!h.dml || !h.row || h.timing != timing || !h.events.count(event))
            continue;
        if (event == "UPDATE" && !updateMatches(*db, h, columns, &old, &now))
            continue;
        if (auto e = runTrigger(*db, t, h, event, columns, old, now)) {
            std::string msg = e->text.empty() ? "ORA-" + std::to_string(e->code) : e->text;
            // ORA-04088 naming the trigger is appended to every error except codes 4098 and 1013,
            // which are passed on as they are.
            if (e->code != 4098 && e->code != 1013)
                msg += "\nORA-04088: error during execution of trigger '" + t.owner + "." + t.name + "'";
            sqlite3_result_error(ctx, msg.c_str(), -1);
            return;
        }
    }
    bool changed = false;
    for (size_t i = 0; i < now.size(); ++i)
        changed = changed || !same(now[i], given[i]);
    // A BEFORE INSERT row is always pushed for STANDIN_NEW, STANDIN_CHANGED and STANDIN_POP to
    // consume; a changed BEFORE UPDATE row is parked by table and rowid until the AFTER UPDATE
    // hook applies it; an INSTEAD OF call counts as one written row.
    if (timing == "BEFORE" && event == "INSERT")
        state.rows.push_back({changed, false, now});
    else if (timing == "BEFORE" && event == "UPDATE" && changed)
        state.pending[{sqlname, rowid}] = now;
    else if (timing == "INSTEAD OF" && !state.written.empty())
        ++state.written.back();
}

// STANDIN_NEW(i): column i of the row a BEFORE trigger made.
void newValue(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto* db = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    auto& rows = db->triggerState().rows;
    const auto i = size_t(sqlite3_value_int64(a[0]));
    // An index past the row, or no row at all, gives NULL rather than an error.
    if (rows.empty() || i >= rows.back().values.size()) {
        sqlite3_result_null(ctx);
        return;
    }
    result(ctx, rows.back().values[i]);
}

// STANDIN_CHANGED(): whether the row a BEFORE INSERT trigger made differs from the one given.
void changed(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* db = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    auto& rows = db->triggerState().rows;
    sqlite3_result_int(ctx, !rows.empty() && rows.back().changed ? 1 : 0);
}

// STANDIN_POP(): done with the row; true when it was written in place of the one given.
void pop(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* db = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    auto& state = db->triggerState();
    bool written = false;
    // Only the innermost row is taken. An applying row just ends the write-back; a changed insert
    // row counts as written, and the 1 returned makes the hook raise IGNORE so the original insert
    // is dropped in favour of the trigger's row.
    if (!state.rows.empty()) {
        const auto row = state.rows.back();
        state.rows.pop_back();
        if (row.applying)
            state.applying = false;
        else if (row.changed && !state.written.empty())
            ++state.written.back();
        written = row.changed && !row.applying;
    }
    sqlite3_result_int(ctx, written ? 1 : 0);
}

// STANDIN_PENDING(sqlname, rowid): new values a BEFORE UPDATE trigger set are about to be written.
void pending(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto* db = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    auto& state = db->triggerState();
    // The key is the table's SQLite name and the rowid, as stored by fire() for a changed BEFORE
    // UPDATE row.
    auto it = state.pending.find({text(a[0]), sqlite3_value_int64(a[1])});
    if (it == state.pending.end()) {
        sqlite3_result_int(ctx, 0);
        return;
    }
    // The row is pushed as changed and applying, so the SET list's STANDIN_NEW calls read it, and
    // the applying flag makes the nested STANDIN_FIRE calls of the write-back return at once;
    // STANDIN_POP clears it again.
    state.rows.push_back({true, true, it->second});
    state.pending.erase(it);
    state.applying = true;
    sqlite3_result_int(ctx, 1);
}

// Lets the AFTER UPDATE hook pop the row only when STANDIN_PENDING actually started a write-back.
void applying(sqlite3_context* ctx, int, sqlite3_value**)
{
    auto* db = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    sqlite3_result_int(ctx, db->triggerState().applying ? 1 : 0);
}

} // namespace

// Reads a trigger's header from its source. For "TRIGGER hr.t BEFORE UPDATE OF sal, bonus ON
// hr.emp FOR EACH ROW WHEN (new.sal > 0) BEGIN ... END;" it yields timing BEFORE, events {UPDATE},
// updateOf {SAL, BONUS}, row true, when "new.sal > 0" and bodyOffset at BEGIN. dml stays false
// unless a DECLARE or BEGIN body is reached.
Triggers::Header Triggers::parse(const std::string& source)
{
    Header h;
    std::vector<SqlToken> t = SqlLexer(source).significant();
    size_t k = 0;
    if (k < t.size() && t[k].isWord("TRIGGER"))
        ++k;
    if (k + 2 < t.size() && t[k + 1].isSymbol("."))
        k += 2;
    ++k; // the name
    // SHARING takes three tokens: the word, "=" and the value.
    if (k < t.size() && t[k].isWord("SHARING"))
        k += 3;
    if (k < t.size() && (t[k].isWord("BEFORE") || t[k].isWord("AFTER"))) {
        h.timing = t[k].upper;
        ++k;
    } else if (k + 1 < t.size() && t[k].isWord("INSTEAD") && t[k + 1].isWord("OF")) {
        h.timing = "INSTEAD OF";
        k += 2;
    } else {
        return h; // FOR ... COMPOUND TRIGGER, or not understood
    }
    bool dml = true;
    while (k < t.size()) {
        if (t[k].isWord("INSERT") || t[k].isWord("DELETE")) {
            h.events.insert(t[k].upper);
            ++k;
        } else if (t[k].isWord("UPDATE")) {
            h.events.insert("UPDATE");
            ++k;
            if (k < t.size() && t[k].isWord("OF")) {
                ++k;
                while (k < t.size() && isName(t[k])) {
                    h.updateOf.push_back(nameOf(t[k]));
                    ++k;
                    if (k < t.size() && t[k].isSymbol(","))
                        ++k;
                    else
                        break;
                }
            }
        } else {
            // Any other event word ends parsing with dml false, so such a trigger is never fired
            // here.
            dml = false;
            break;
        }
        if (k < t.size() && t[k].isWord("OR"))
            ++k;
        else
            break;
    }
    if (!dml || k >= t.size() || !t[k].isWord("ON"))
        return h;
    ++k;
    // Triggers on the database, a schema or a nested table are not table DML triggers and are left
    // with dml false.
    if (k < t.size() && (t[k].isWord("DATABASE") || t[k].isWord("SCHEMA") || t[k].isWord("NESTED")))
        return h;
    h.row = h.timing == "INSTEAD OF"; // always a row trigger
    // Skips the table name, three tokens when it is schema-qualified.
    k += k + 1 < t.size() && t[k + 1].isSymbol(".") ? 3 : 1;
    while (k < t.size()) {
        const SqlToken& w = t[k];
        if (w.isWord("DECLARE") || w.isWord("BEGIN")) {
            // The body begins at this word; block() takes everything from here to the end of the
            // source.
            h.bodyOffset = w.offset;
            h.dml = true;
            return h;
        }
        // Compound triggers and CALL bodies are left with dml false.
        if (w.isWord("COMPOUND") || w.isWord("CALL"))
            return h;
        if (w.isWord("REFERENCING")) {
            ++k;
            // Each OLD, NEW or PARENT may take an optional AS before its name; a PARENT name is
            // read past but not kept.
            while (k + 1 < t.size() && (t[k].isWord("OLD") || t[k].isWord("NEW") || t[k].isWord("PARENT"))) {
                const std::string which = t[k].upper;
                ++k;
                if (t[k].isWord("AS"))
                    ++k;
                if (k < t.size() && isName(t[k])) {
                    if (which == "OLD")
                        h.oldName = nameOf(t[k]);
                    else if (which == "NEW")
                        h.newName = nameOf(t[k]);
                    ++k;
                }
            }
            continue;
        }
        if (w.isWord("FOR") && k + 2 < t.size() && t[k + 1].isWord("EACH") && t[k + 2].isWord("ROW")) {
            h.row = true;
            k += 3;
            continue;
        }
        if (w.isWord("DISABLE")) {
            h.disabled = true;
        } else if (w.isWord("WHEN") && k + 1 < t.size() && t[k + 1].isSymbol("(")) {
            // Finds the parenthesis matching the one after WHEN; the condition text is taken from
            // the source between the two, so its original spelling is kept.
            int depth = 0;
            size_t j = k + 1;
            for (; j < t.size(); ++j) {
                depth += t[j].isSymbol("(") ? 1 : t[j].isSymbol(")") ? -1 : 0;
                if (depth == 0)
                    break;
            }
            if (j < t.size()) {
                const size_t from = t[k + 1].offset + 1;
                h.when = source.substr(from, t[j].offset - from);
                k = j + 1;
                continue;
            }
        }
        ++k;
    }
    return h;
}

// Wraps the trigger body in a block that declares inserting, updating and deleting for this event
// and, with a WHEN condition, runs the body only when it holds. References to the correlation
// names become bind names: with default names, ":new.total := :old.total + 1" becomes ":NEW$TOTAL
// := :OLD$TOTAL + 1", matching the binds runTrigger sets.
std::string Triggers::block(const Header& h, const std::string& source, const std::string& event)
{
    // :new.col / :old.col in the body, new.col / old.col in WHEN.
    auto rewrite = [&](const std::string& text, bool colon) {
        std::vector<SqlToken> t = SqlLexer(text).significant();
        std::string out;
        size_t last = 0;
        for (size_t k = 0; k + 2 < t.size(); ++k) {
            size_t at = k;
            if (colon) {
                if (!t[k].isSymbol(":"))
                    continue;
                ++at;
            } else if (k > 0 && (t[k - 1].isSymbol(":") || t[k - 1].isSymbol("."))) {
                continue;
            }
            if (at + 2 >= t.size() || !isName(t[at]) || !t[at + 1].isSymbol(".") || !isName(t[at + 2]))
                continue;
            const std::string which = nameOf(t[at]);
            // Only the names from REFERENCING (or the header's defaults) are rewritten; any other
            // qualified name such as emp.id is left alone.
            const char* prefix = which == h.newName ? "NEW$" : which == h.oldName ? "OLD$" : nullptr;
            if (!prefix)
                continue;
            // Copies the unchanged text up to the reference, then writes the bind name in place of
            // the whole three-token reference.
            out += text.substr(last, t[k].offset - last) + ":" + prefix + nameOf(t[at + 2]);
            last = t[at + 2].offset + t[at + 2].text.size();
            k = at + 2;
        }
        return out + text.substr(last);
    };
    auto flag = [&](const char* e) { return std::string(event == e ? "TRUE" : "FALSE"); };
    std::string r = "DECLARE inserting BOOLEAN := " + flag("INSERT") +
                    "; updating BOOLEAN := " + flag("UPDATE") + "; deleting BOOLEAN := " + flag("DELETE") +
                    "; BEGIN ";
    const std::string body = rewrite(source.substr(h.bodyOffset), true);
    if (h.when.empty())
        return r + body + "\nEND;";
    std::string when = rewrite(h.when, false);
    for (char& ch : when)
        if (ch == '\n')
            ch = ' ';
    return r + "IF " + when + " THEN " + body + "\nEND IF; END;";
}

bool Triggers::any()
{
    // True as soon as any trigger exists, enabled or not.
    return db_.queryText("SELECT 1 FROM standin_objects WHERE type = 'TRIGGER' LIMIT 1").has_value();
}

void Triggers::sync(const std::string& key)
{
    // key is OWNER.NAME; a key without a dot names nothing and changes nothing.
    auto dot = key.find('.');
    if (dot == std::string::npos)
        return;
    ObjectCatalog catalog(db_);
    auto table = catalog.find(key.substr(0, dot), key.substr(dot + 1), "TABLE");
    if (!table)
        table = catalog.find(key.substr(0, dot), key.substr(dot + 1), "VIEW");
    if (!table)
        return;
    const std::string& sql = table->sqlname;
    const bool view = table->type == "VIEW";
    // Old hooks are dropped first, so when no row trigger is left the table ends up with none.
    remove(sql);
    // What fires: timing + event of the row triggers.
    std::set<std::string> wanted;
    for (const auto& source : sourcesOn(db_, key)) {
        const Header& h = cachedHeader(source);
        if (!h.dml || !h.row)
            continue;
        // INSTEAD OF triggers are hooked only on views, BEFORE and AFTER triggers only on tables.
        if (view != (h.timing == "INSTEAD OF"))
            continue;
        for (const auto& e : h.events)
            wanted.insert(h.timing + " " + e);
    }
    if (wanted.empty())
        return;
    const auto columns = columnsOf(db_, sql);
    // One ", value" per column: the column read through OLD. or NEW., or NULL when that side has
    // no row (OLD on insert, NEW on delete).
    auto list = [&](const char* prefix, bool none) {
        std::string r;
        for (const auto& c : columns)
            r += ", " + (none ? std::string("NULL") : std::string(prefix) + quote(c));
        return r;
    };
    auto call = [&](const std::string& timing, const std::string& event, const std::string& rowid,
                    const std::string& news) {
        // Arguments follow the order fire() reads: key, table name, timing, event, rowid, old
        // values, new values.
        return "SELECT STANDIN_FIRE(" + TextUtil::quoteLiteral(key) + ", " + TextUtil::quoteLiteral(sql) +
               ", '" + timing + "', '" + event + "', " + rowid + list("OLD.", event == "INSERT") + news +
               ");";
    };
    const std::string prefix = "standin$fire$" + sql + "$";
    auto create = [&](const std::string& name, const std::string& when, const std::string& body) {
        db_.exec("CREATE TRIGGER " + quote(prefix + name) + " " + when + " ON " + quote(sql) +
                 " FOR EACH ROW BEGIN " + body + " END");
    };
    if (view) {
        // Views get one INSTEAD OF hook per event, named II, IU or ID; the row id is passed as
        // NULL.
        for (const char* e : {"INSERT", "UPDATE", "DELETE"})
            if (wanted.count(std::string("INSTEAD OF ") + e))
                create(std::string("I") + e[0], std::string("INSTEAD OF ") + e,
                       call("INSTEAD OF", e, "NULL", list("NEW.", std::string(e) == "DELETE")));
        return;
    }
    std::string names;
    for (size_t i = 0; i < columns.size(); ++i)
        names += (i ? ", " : "") + quote(columns[i]);
    std::string fresh; // new values from the table itself
    std::string news;
    for (size_t i = 0; i < columns.size(); ++i) {
        news += (i ? ", " : "") + std::string("STANDIN_NEW(") + std::to_string(i) + ")";
        // In the AFTER UPDATE hook NEW still holds the values before the BEFORE trigger's
        // write-back, so the fresh values are read back from the table by rowid.
        fresh += ", (SELECT " + quote(columns[i]) + " FROM " + quote(sql) + " WHERE rowid = NEW.rowid)";
    }
    // The BEFORE INSERT hook runs the triggers, inserts the row they produced when it differs from
    // the given one, then drops the given row through RAISE(IGNORE) when STANDIN_POP reports that
    // substitution.
    if (wanted.count("BEFORE INSERT"))
        create("BI", "BEFORE INSERT",
               call("BEFORE", "INSERT", "NEW.rowid", list("NEW.", false)) + " INSERT INTO " + quote(sql) +
                   " (" + names + ") SELECT " + news +
                   " WHERE STANDIN_CHANGED(); SELECT RAISE(IGNORE) WHERE STANDIN_POP();");
    if (wanted.count("AFTER INSERT"))
        create("AI", "AFTER INSERT", call("AFTER", "INSERT", "NEW.rowid", list("NEW.", false)));
    if (wanted.count("BEFORE UPDATE"))
        create("BU", "BEFORE UPDATE", call("BEFORE", "UPDATE", "NEW.rowid", list("NEW.", false)));
    // One AFTER UPDATE hook serves both timings: it first writes back values a BEFORE UPDATE
    // trigger changed, then fires the AFTER UPDATE triggers.
    if (wanted.count("BEFORE UPDATE") || wanted.count("AFTER UPDATE")) {
        std::string body;
        if (wanted.count("BEFORE UPDATE")) {
            std::string sets;
            for (size_t i = 0; i < columns.size(); ++i)
                sets += (i ? ", " : "") + quote(columns[i]) + " = STANDIN_NEW(" + std::to_string(i) + ")";
            // STANDIN_PENDING sits in the WHERE clause, so it loads the parked row before the SET
            // list's STANDIN_NEW calls read it; rows with nothing parked are not rewritten.
            body += "UPDATE " + quote(sql) + " SET " + sets +
                    " WHERE rowid = NEW.rowid AND STANDIN_PENDING(" + TextUtil::quoteLiteral(sql) +
                    ", NEW.rowid); SELECT STANDIN_POP() WHERE STANDIN_APPLYING(); ";
        }
        if (wanted.count("AFTER UPDATE"))
            body += call("AFTER", "UPDATE", "NEW.rowid",
                         wanted.count("BEFORE UPDATE") ? fresh : list("NEW.", false));
        create("AU", "AFTER UPDATE", body);
    }
    // Delete hooks pass the old row's id and NULL for every new value.
    if (wanted.count("BEFORE DELETE"))
        create("BD", "BEFORE DELETE", call("BEFORE", "DELETE", "OLD.rowid", list("NEW.", true)));
    if (wanted.count("AFTER DELETE"))
        create("AD", "AFTER DELETE", call("AFTER", "DELETE", "OLD.rowid", list("NEW.", true)));
}

void Triggers::remove(const std::string& sqlname)
{
    // Names are collected and the statement released before any DROP runs, so sqlite_master is not
    // changed while it is still being read.
    std::vector<std::string> stale;
    sqlite3_stmt* st = db_.acquire("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = ?1"
                                   " AND name LIKE 'standin$fire$%'");
    if (st) {
        sqlite3_bind_text(st, 1, sqlname.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW)
            stale.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        db_.release(st);
    }
    for (const auto& name : stale)
        db_.exec("DROP TRIGGER IF EXISTS " + quote(name));
}

// Runs the statement-level triggers of this timing and event on key. They get no column values,
// and an UPDATE OF trigger fires unless the SET columns are known and include none of its columns.
std::optional<OraError> Triggers::fireStatement(const std::string& key, const std::string& timing,
                                                const std::string& event)
{
    std::vector<std::string> columns;
    for (const auto& t : triggersOn(db_, key)) {
        const Header& h = cachedHeader(t.source);
        if (!h.dml || h.row || h.timing != timing || !h.events.count(event))
            continue;
        if (event == "UPDATE" && !updateMatches(db_, h, columns, nullptr, nullptr))
            continue;
        std::vector<ServiceDb::CallValue> none;
        if (auto e = runTrigger(db_, t, h, event, columns, none, none)) {
            if (e->code != 4098 && e->code != 1013)
                e->text += "\nORA-04088: error during execution of trigger '" + t.owner + "." + t.name + "'";
            return e;
        }
    }
    return std::nullopt;
}

std::optional<std::string> Triggers::target(const std::string& text,
                                            std::optional<std::set<std::string>>& setColumns)
{
    std::vector<SqlToken> t = SqlLexer(text).significant();
    if (t.empty())
        return std::nullopt;
    // For UPDATE the table name follows the verb; INSERT INTO and DELETE FROM skip one more word
    // first.
    size_t k = 1;
    const std::string verb = t[0].upper;
    if ((verb == "INSERT" && k < t.size() && t[k].isWord("INTO")) ||
        (verb == "DELETE" && k < t.size() && t[k].isWord("FROM")))
        ++k;
    if (k >= t.size() || !isName(t[k]))
        return std::nullopt;
    std::string schema, name = nameOf(t[k]);
    if (k + 2 < t.size() && t[k + 1].isSymbol(".") && isName(t[k + 2])) {
        schema = name;
        name = nameOf(t[k + 2]);
        k += 2;
    }
    // Synonyms and the current schema are resolved by the catalog; a name that is neither a table
    // nor a view gives nullopt.
    auto r = ObjectCatalog(db_).resolve(schema, name, {"TABLE", "VIEW"});
    if (!r.object)
        return std::nullopt;
    if (verb == "UPDATE") {
        // SET a = ..., (b, c) = (...): the names before "=" at the top level.
        std::set<std::string> cols;
        // Skips an alias between the table name and SET.
        size_t j = k + 1;
        while (j < t.size() && !t[j].isWord("SET"))
            ++j;
        int depth = 0;
        bool expectName = true;
        for (++j; j < t.size(); ++j) {
            if (depth == 0 && t[j].isWord("WHERE"))
                break;
            if (t[j].isSymbol("(")) {
                ++depth;
                continue;
            }
            if (t[j].isSymbol(")")) {
                --depth;
                continue;
            }
            if (t[j].isSymbol("=") && depth == 0) {
                expectName = false;
                continue;
            }
            if (t[j].isSymbol(",") && depth == 0) {
                expectName = true;
                continue;
            }
            // Names at depth 1 catch tuple targets such as (a, b) = (...), and a name followed by
            // "." is an alias, so "UPDATE emp e SET e.sal = 1, (a, b) = (SELECT x, y FROM t) WHERE
            // id = 1" collects {SAL, A, B}.
            if (expectName && depth <= 1 && isName(t[j]) && !(j + 1 < t.size() && t[j + 1].isSymbol(".")))
                cols.insert(nameOf(t[j]));
        }
        // setColumns is written only for UPDATE; for other verbs it keeps what the caller passed.
        setColumns = cols;
    }
    // The key has the form sync() and triggersOn expect: owner, a dot, then the object name.
    return r.object->owner + "." + r.object->name;
}

void Triggers::install(sqlite3* db, ServiceDb* session)
{
    // Each function gets session as its user data, which is how the callbacks find the trigger
    // state; the generated hooks fail unless these are registered on the connection that runs
    // them. STANDIN_FIRE takes any number of arguments because its count depends on the table's
    // columns.
    sqlite3_create_function(db, "STANDIN_FIRE", -1, SQLITE_UTF8, session, fire, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_NEW", 1, SQLITE_UTF8, session, newValue, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_CHANGED", 0, SQLITE_UTF8, session, changed, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_POP", 0, SQLITE_UTF8, session, pop, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_PENDING", 2, SQLITE_UTF8, session, pending, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_APPLYING", 0, SQLITE_UTF8, session, applying, nullptr, nullptr);
}
