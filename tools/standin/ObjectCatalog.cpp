/*
 * Implements the service dictionary on three ServiceDb tables: standin_objects, standin_errors and
 * standin_dependencies. Each method borrows a cached statement through the Statement guard for a
 * single lookup or write. resolve is the core name lookup. It searches the session schema, then
 * PUBLIC, and follows synonym chains. table, sequence, type and function build on resolve. store
 * and recordDependencies replace a unit's error or dependency rows wholesale. invalidateDependents
 * walks standin_dependencies to mark every unit that depends on a changed one.
 */
#include "ObjectCatalog.h"

#include "ServiceDb.h"
#include "SqlLexer.h"
#include "TextUtil.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>

namespace {

// A cached dictionary statement for the length of one lookup.
struct Statement
{
    // Acquires the statement on construction and releases it on destruction. Copying is deleted so
    // release runs once per acquire. row() treats a null handle as having no rows.
    Statement(ServiceDb& db, const std::string& sql) : db_(db), st(db.acquire(sql)) {}
    ~Statement() { db_.release(st); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    void bind(int i, const std::string& v) { sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT); }
    void bind(int i, int v) { sqlite3_bind_int(st, i, v); }
    // Steps a query and also runs writes, where the result is ignored. Returns false when the
    // statement is done, fails, or was never acquired.
    bool row() { return st && sqlite3_step(st) == SQLITE_ROW; }
    std::string text(int i)
    {
        const unsigned char* t = sqlite3_column_text(st, i);
        // A NULL column reads as an empty string, so callers cannot tell NULL from ''.
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    ServiceDb& db_;
    sqlite3_stmt* st = nullptr;
};

// The column order must match readObject's indexes 0 to 7 and the field order of Object; change
// all three together.
const char* kColumns = "owner, name, type, status, source, sqlname, target, detail";

ObjectCatalog::Object readObject(Statement& s)
{
    return {s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6), s.text(7)};
}

} // namespace

bool ObjectCatalog::inTableNamespace(const std::string& type)
{
    static const std::set<std::string> types = {
        "TABLE",    "VIEW",     "SEQUENCE",    "SYNONYM",           "PROCEDURE",
        "FUNCTION", "PACKAGE",  "TYPE",        "MATERIALIZED VIEW", "DIMENSION",
        "LIBRARY",  "OPERATOR", "JAVA SOURCE", "JAVA CLASS"};
    return types.count(type) > 0;
}

// Returns the first type among rows other than ignoreType that lies in the table namespace.
// Example: SCOTT.EMP with rows TABLE and INDEX returns "TABLE". With ignoreType "TABLE" it returns
// "", because INDEX is not in the set.
std::string ObjectCatalog::nameOwner(const std::string& owner, const std::string& name,
                                     const std::string& ignoreType) const
{
    Statement s(db_, "SELECT type FROM standin_objects WHERE owner = ?1 AND name = ?2 AND type <> ?3");
    s.bind(1, owner);
    s.bind(2, name);
    s.bind(3, ignoreType);
    while (s.row())
        if (inTableNamespace(s.text(0)))
            return s.text(0);
    return {};
}

// Matches the full (owner, name, type) key, which add's ON CONFLICT treats as unique, so at most
// one row comes back.
std::optional<ObjectCatalog::Object> ObjectCatalog::find(const std::string& owner, const std::string& name,
                                                         const std::string& type) const
{
    std::string sql = std::string("SELECT ") + kColumns +
                      " FROM standin_objects WHERE owner = ?1 AND name = ?2 AND type = ?3";
    Statement s(db_, sql.c_str());
    s.bind(1, owner);
    s.bind(2, name);
    s.bind(3, type);
    if (!s.row())
        return std::nullopt;
    return readObject(s);
}

ObjectCatalog::Resolved ObjectCatalog::resolve(const std::string& schema, const std::string& name,
                                               const std::vector<std::string>& types) const
{
    // With no types given, any type in the table namespace qualifies.
    auto qualifies = [&](const std::string& type) {
        return types.empty() ? inTableNamespace(type)
                             : std::find(types.begin(), types.end(), type) != types.end();
    };
    // ORDER BY type = 'SYNONYM' sorts false (0) before true (1). A real object of a qualifying
    // type therefore wins over a synonym with the same name. A synonym is returned whatever it
    // points to, and non-qualifying objects are skipped.
    auto lookup = [&](const std::string& owner, const std::string& n) -> std::optional<Object> {
        std::string sql = std::string("SELECT ") + kColumns +
                          " FROM standin_objects WHERE owner = ?1 AND name = ?2 ORDER BY type = 'SYNONYM'";
        Statement s(db_, sql.c_str());
        s.bind(1, owner);
        s.bind(2, n);
        while (s.row()) {
            Object o = readObject(s);
            if (o.type == "SYNONYM" || qualifies(o.type))
                return o;
        }
        return std::nullopt;
    };
    Resolved r;
    // Only an unqualified name falls back to PUBLIC synonyms; a schema-qualified name is looked up
    // in that schema alone.
    std::optional<Object> o = schema.empty() ? lookup(db_.schema(), name) : lookup(schema, name);
    if (!o && schema.empty())
        o = lookup("PUBLIC", name);
    // After 21 followed links, a chain that still yields a synonym ends with error 1775 and no
    // object.
    for (int hops = 0; o && o->type == "SYNONYM"; ++hops) {
        if (hops > 20) {
            r.error = 1775;
            return r;
        }
        // A target without a dot names an object in the synonym's own schema. Example: a PUBLIC
        // synonym with target "HR.EMP" looks up owner HR, name EMP.
        auto dot = o->target.find('.');
        std::string owner = dot == std::string::npos ? o->owner : o->target.substr(0, dot);
        std::string target = dot == std::string::npos ? o->target : o->target.substr(dot + 1);
        auto next = lookup(owner, target);
        if (!next && owner != "PUBLIC")
            next = lookup("PUBLIC", target);
        // A broken link reports 980 instead of silently returning no object. A name that is simply
        // unknown leaves both object and error empty.
        if (!next) {
            r.error = 980;
            return r;
        }
        o = next;
    }
    if (o && qualifies(o->type))
        r.object = o;
    return r;
}

// The match is case-insensitive, as SQLite's object names are. Sequences are excluded because
// their sqlname is a standin_sequences key, not a SQLite object, and could equal a table's name.
// Returns only the first match.
std::optional<ObjectCatalog::Object> ObjectCatalog::bySqlName(const std::string& sqlname) const
{
    std::string sql = std::string("SELECT ") + kColumns +
                      " FROM standin_objects WHERE sqlname = ?1 COLLATE NOCASE AND type <> 'SEQUENCE'";
    Statement s(db_, sql.c_str());
    s.bind(1, sqlname);
    if (!s.row())
        return std::nullopt;
    return readObject(s);
}

std::string ObjectCatalog::allocateSqlName(const std::string& owner, const std::string& name) const
{
    // A name is taken if SQLite's main schema has an object with it, or the dictionary already
    // assigned it, compared case-insensitively.
    auto taken = [&](const std::string& candidate) {
        Statement m(db_, "SELECT 1 FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE");
        m.bind(1, candidate);
        if (m.row())
            return true;
        Statement o(db_, "SELECT 1 FROM standin_objects WHERE sqlname = ?1 COLLATE NOCASE");
        o.bind(1, candidate);
        return o.row();
    };
    if (!taken(name))
        return name;
    // Another account (or another namespace of this one) has the name: the owner tells them apart.
    std::string candidate = owner + "#" + name;
    // Example: EMP taken for owner SCOTT tries "SCOTT#EMP", then "SCOTT#EMP#2", "SCOTT#EMP#3" and
    // so on until one is free.
    for (int n = 2; taken(candidate); ++n)
        candidate = owner + "#" + name + "#" + std::to_string(n);
    return candidate;
}

void ObjectCatalog::add(const Object& o)
{
    // New rows get object_id one above the current maximum, 70001 in an empty table. On conflict
    // the update leaves object_id alone and refreshes last_ddl.
    Statement s(
        db_,
        "INSERT INTO standin_objects(owner, name, type, status, source, sqlname, target, detail, object_id)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8,"
        " (SELECT coalesce(max(object_id), 70000) + 1 FROM standin_objects))"
        " ON CONFLICT(owner, name, type) DO UPDATE SET status = excluded.status, source = excluded.source,"
        " sqlname = excluded.sqlname, target = excluded.target, detail = excluded.detail,"
        " last_ddl = datetime('now','localtime')");
    s.bind(1, o.owner);
    s.bind(2, o.name);
    s.bind(3, o.type);
    s.bind(4, o.status);
    s.bind(5, o.source);
    s.bind(6, o.sqlname);
    s.bind(7, o.target);
    s.bind(8, o.detail);
    s.row();
}

bool ObjectCatalog::remove(const std::string& owner, const std::string& name, const std::string& type)
{
    Statement s(db_, "DELETE FROM standin_objects WHERE owner = ?1 AND name = ?2 AND type = ?3");
    s.bind(1, owner);
    s.bind(2, name);
    s.bind(3, type);
    s.row();
    // Read right after the objects delete, since the two deletes below would overwrite
    // sqlite3_changes. The result is true only if a standin_objects row went away.
    bool removed = sqlite3_changes(db_.handle()) > 0;
    // Errors and dependencies of the key are deleted even when no object row existed.
    Statement e(db_, "DELETE FROM standin_errors WHERE owner = ?1 AND name = ?2 AND type = ?3");
    e.bind(1, owner);
    e.bind(2, name);
    e.bind(3, type);
    e.row();
    Statement d(db_, "DELETE FROM standin_dependencies WHERE owner = ?1 AND name = ?2 AND type = ?3");
    d.bind(1, owner);
    d.bind(2, name);
    d.bind(3, type);
    d.row();
    return removed;
}

void ObjectCatalog::setStatus(const std::string& owner, const std::string& name, const std::string& type,
                              const std::string& status)
{
    Statement s(db_, "UPDATE standin_objects SET status = ?4 WHERE owner = ?1 AND name = ?2 AND type = ?3");
    s.bind(1, owner);
    s.bind(2, name);
    s.bind(3, type);
    s.bind(4, status);
    s.row();
}

void ObjectCatalog::store(const Object& unit, const std::vector<Error>& errors)
{
    // Old errors go first so the new list fully replaces them and sequence numbering restarts at
    // 1.
    Statement del(db_, "DELETE FROM standin_errors WHERE owner = ?1 AND name = ?2 AND type = ?3");
    del.bind(1, unit.owner);
    del.bind(2, unit.name);
    del.bind(3, unit.type);
    del.row();
    Object o = unit;
    // Status derives solely from the error list; warnings count too, so any entry makes the unit
    // INVALID.
    o.status = errors.empty() ? "VALID" : "INVALID";
    add(o);
    int seq = 1;
    for (const auto& e : errors) {
        Statement err(db_, "INSERT INTO standin_errors(owner, name, type, sequence, line, position, text,"
                           " attribute, message_number) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
        err.bind(1, unit.owner);
        err.bind(2, unit.name);
        err.bind(3, unit.type);
        err.bind(4, seq++);
        err.bind(5, e.line);
        err.bind(6, e.col);
        err.bind(7, e.text);
        // "PLS-00103: ..." is message 103; "PL/SQL: ORA-00942: ..." is 942 of the ORA facility.
        int number = 0;
        // The number is read after the first dash, when that dash sits at index 3 or later.
        // "PLS-00103: ..." has its dash at 3 and gives 103. "PL/SQL: ORA-00942: ..." has its first
        // dash at 11 and gives 942. Text without such a dash stores 0.
        auto dash = e.text.find("-");
        if (dash != std::string::npos && dash >= 3)
            number = std::atoi(e.text.c_str() + dash + 1);
        // Only text starting with "PLW-" is a WARNING; everything else, including numberless text,
        // is an ERROR.
        err.bind(8, std::string(e.text.rfind("PLW-", 0) == 0 ? "WARNING" : "ERROR"));
        err.bind(9, number);
        err.row();
    }
}

std::vector<ObjectCatalog::Error> ObjectCatalog::errors(const std::string& owner, const std::string& name,
                                                        const std::string& type) const
{
    std::vector<Error> r;
    // Sorted by source position; sequence keeps insertion order among errors at the same spot.
    Statement s(db_, "SELECT line, position, text FROM standin_errors WHERE owner = ?1 AND name = ?2"
                     " AND type = ?3 ORDER BY line, position, sequence");
    s.bind(1, owner);
    s.bind(2, name);
    s.bind(3, type);
    while (s.row())
        r.push_back({sqlite3_column_int(s.st, 0), sqlite3_column_int(s.st, 1), s.text(2)});
    return r;
}

std::vector<ObjectCatalog::Object> ObjectCatalog::ownedBy(const std::string& owner) const
{
    std::vector<Object> r;
    std::string sql = std::string("SELECT ") + kColumns + " FROM standin_objects WHERE owner = ?1";
    Statement s(db_, sql.c_str());
    s.bind(1, owner);
    while (s.row())
        r.push_back(readObject(s));
    return r;
}

std::vector<ObjectCatalog::Object> ObjectCatalog::onTable(const std::string& sqlname) const
{
    std::vector<Object> r;
    // Returns only INDEX and TRIGGER rows whose target equals OWNER.NAME of the non-sequence
    // object named sqlname. If no such object exists, the subquery yields NULL and nothing
    // matches.
    Statement s(db_, "SELECT owner, name, type, status, source, sqlname, target, detail FROM standin_objects"
                     " WHERE type IN ('INDEX', 'TRIGGER') AND target = (SELECT owner || '.' || name"
                     " FROM standin_objects WHERE sqlname = ?1 COLLATE NOCASE AND type <> 'SEQUENCE')");
    s.bind(1, sqlname);
    while (s.row())
        r.push_back(readObject(s));
    return r;
}

void ObjectCatalog::recordDependencies(const Object& unit,
                                       const std::vector<std::pair<std::string, std::string>>& uses)
{
    // Replaces the unit's previous dependency set; entries in uses are inserted as given,
    // duplicates included.
    Statement d(db_, "DELETE FROM standin_dependencies WHERE owner = ?1 AND name = ?2 AND type = ?3");
    d.bind(1, unit.owner);
    d.bind(2, unit.name);
    d.bind(3, unit.type);
    d.row();
    for (const auto& [owner, name] : uses) {
        Statement s(db_, "INSERT INTO standin_dependencies(owner, name, type, ref_owner, ref_name)"
                         " VALUES(?1, ?2, ?3, ?4, ?5)");
        s.bind(1, unit.owner);
        s.bind(2, unit.name);
        s.bind(3, unit.type);
        s.bind(4, owner);
        s.bind(5, name);
        s.row();
    }
}

void ObjectCatalog::invalidateDependents(const std::string& owner, const std::string& name)
{
    // Through every level: a unit that used an invalidated unit needs compiling too.
    std::vector<std::pair<std::string, std::string>> todo{{owner, name}};
    std::set<std::pair<std::string, std::string>> seen;
    while (!todo.empty()) {
        auto [o, n] = todo.back();
        todo.pop_back();
        // The seen set ends the walk on cyclic dependencies and visits each (owner, name) once.
        if (!seen.insert({o, n}).second)
            continue;
        // Dependencies are matched on owner and name only, so a reference counts whatever type the
        // changed object has.
        Statement s(db_, "SELECT owner, name, type FROM standin_dependencies WHERE ref_owner = ?1"
                         " AND ref_name = ?2");
        s.bind(1, o);
        s.bind(2, n);
        // Rows are read out in full before setStatus runs its own statements.
        std::vector<std::tuple<std::string, std::string, std::string>> hits;
        while (s.row())
            hits.emplace_back(s.text(0), s.text(1), s.text(2));
        for (const auto& [uo, un, ut] : hits) {
            setStatus(uo, un, ut, "INVALID");
            todo.push_back({uo, un});
        }
    }
}

std::optional<std::string> ObjectCatalog::table(const std::string& schema, const std::string& name) const
{
    auto r = resolve(schema, name, {"TABLE", "VIEW", "MATERIALIZED VIEW"});
    if (r.object)
        return r.object->sqlname;
    // The session's own views (DUAL, USER_TABLES, V$VERSION, ...) belong to SYS and are public.
    if (schema.empty() || schema == "SYS" || schema == "PUBLIC") {
        Statement s(db_, "SELECT name FROM sqlite_temp_master WHERE name = ?1 COLLATE NOCASE");
        s.bind(1, name);
        if (s.row())
            return s.text(0);
    }
    return std::nullopt;
}

std::optional<std::string> ObjectCatalog::sequence(const std::string& schema, const std::string& name) const
{
    auto r = resolve(schema, name, {"SEQUENCE"});
    // The returned sqlname is the object's key in standin_sequences.
    if (!r.object)
        return std::nullopt;
    return r.object->sqlname;
}

std::optional<std::string> ObjectCatalog::type(const std::string& schema, const std::string& name,
                                               std::string* elementType) const
{
    auto r = resolve(schema, name, {"TYPE"});
    if (!r.object)
        return std::nullopt;
    // Only collection types fill elementType; otherwise it is left untouched. The type's own
    // dictionary name is returned, not a sqlname.
    if (elementType && r.object->detail == "COLLECTION") {
        // ... AS TABLE OF elem / VARRAY(n) OF elem
        auto toks = SqlLexer(r.object->source).significant();
        // Takes the token after the first OF. A qualified "x . y" yields only y, so "TABLE OF
        // HR.EMP_T" gives "EMP_T". A quoted name loses its quotes; any other word is uppercased.
        for (size_t k = 0; k + 1 < toks.size(); ++k)
            if (toks[k].isWord("OF")) {
                size_t e = k + 1;
                if (e + 2 < toks.size() && toks[e + 1].isSymbol("."))
                    e += 2;
                *elementType = toks[e].kind == SqlToken::QuotedIdent
                                   ? toks[e].text.substr(1, toks[e].text.size() - 2)
                                   : toks[e].upper;
                break;
            }
    }
    return r.object->name;
}

std::optional<std::string> ObjectCatalog::function(const std::vector<std::string>& parts) const
{
    if (parts.empty() || parts.size() > 3)
        return std::nullopt;
    // The package header (CREATE PACKAGE) names its public functions.
    auto inPackage = [&](const Object& pkg, const std::string& name) {
        auto toks = SqlLexer(pkg.source).significant();
        for (size_t k = 0; k + 1 < toks.size(); ++k)
            if (toks[k].isWord("FUNCTION") && toks[k + 1].upper == name)
                return true;
        return false;
    };
    // One part is a function visible to the session. Two parts try package.function first, then
    // schema.function. Three parts are schema.package.function. Results are OWNER.NAME or
    // OWNER.PACKAGE.FUNCTION, with the function part as passed.
    if (parts.size() == 1) {
        auto r = resolve("", parts[0], {"FUNCTION"});
        if (r.object)
            return r.object->owner + "." + r.object->name;
        return std::nullopt;
    }
    if (parts.size() == 2) {
        auto pkg = resolve("", parts[0], {"PACKAGE"});
        if (pkg.object && inPackage(*pkg.object, parts[1]))
            return pkg.object->owner + "." + pkg.object->name + "." + parts[1];
        auto f = resolve(parts[0], parts[1], {"FUNCTION"});
        if (f.object)
            return f.object->owner + "." + f.object->name;
        return std::nullopt;
    }
    auto pkg = resolve(parts[0], parts[1], {"PACKAGE"});
    if (pkg.object && inPackage(*pkg.object, parts[2]))
        return pkg.object->owner + "." + pkg.object->name + "." + parts[2];
    return std::nullopt;
}
