#include "ObjectCatalog.h"

#include "ServiceDb.h"

#include <sqlite3.h>

namespace {

struct Statement
{
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st, nullptr); }
    ~Statement() { sqlite3_finalize(st); }
    void bind(int i, const std::string& v) { sqlite3_bind_text(st, i, v.c_str(), -1, SQLITE_TRANSIENT); }
    void bind(int i, int v) { sqlite3_bind_int(st, i, v); }
    bool row() { return st && sqlite3_step(st) == SQLITE_ROW; }
    std::string text(int i)
    {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t ? reinterpret_cast<const char*>(t) : "";
    }
    sqlite3_stmt* st = nullptr;
};

} // namespace

std::string ObjectCatalog::nameOwner(const std::string& name, const std::string& ignoreType) const
{
    Statement m(db_.handle(), "SELECT upper(type) FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE"
                              " AND type IN ('table','view')");
    m.bind(1, name);
    if (m.row())
        return m.text(0);
    // A body shares its name with its package or type; triggers have a namespace of their own.
    Statement o(db_.handle(), "SELECT type FROM standin_objects WHERE name = ?1 AND type NOT IN"
                              " ('PACKAGE BODY','TYPE BODY','TRIGGER') AND type <> ?2");
    o.bind(1, name);
    o.bind(2, ignoreType);
    if (o.row())
        return o.text(0);
    return {};
}

std::optional<ObjectCatalog::Unit> ObjectCatalog::find(const std::string& name, const std::string& type) const
{
    Statement s(db_.handle(),
                "SELECT name, type, status, source FROM standin_objects WHERE name = ?1 AND type = ?2");
    s.bind(1, name);
    s.bind(2, type);
    if (!s.row())
        return std::nullopt;
    return Unit{s.text(0), s.text(1), s.text(2), s.text(3)};
}

void ObjectCatalog::store(const Unit& unit, const std::vector<Error>& errors)
{
    Statement del(db_.handle(), "DELETE FROM standin_errors WHERE name = ?1 AND type = ?2");
    del.bind(1, unit.name);
    del.bind(2, unit.type);
    del.row();
    Statement put(db_.handle(), "INSERT OR REPLACE INTO standin_objects(name, type, owner, status, source)"
                                " VALUES(?1, ?2, ?3, ?4, ?5)");
    put.bind(1, unit.name);
    put.bind(2, unit.type);
    put.bind(3, db_.user());
    put.bind(4, unit.status);
    put.bind(5, unit.source);
    put.row();
    int seq = 1;
    for (const auto& e : errors) {
        Statement err(db_.handle(), "INSERT INTO standin_errors(name, type, sequence, line, position, text)"
                                    " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
        err.bind(1, unit.name);
        err.bind(2, unit.type);
        err.bind(3, seq++);
        err.bind(4, e.line);
        err.bind(5, e.col);
        err.bind(6, e.text);
        err.row();
    }
}

bool ObjectCatalog::remove(const std::string& name, const std::string& type)
{
    Statement s(db_.handle(), "DELETE FROM standin_objects WHERE name = ?1 AND type = ?2");
    s.bind(1, name);
    s.bind(2, type);
    s.row();
    bool removed = sqlite3_changes(db_.handle()) > 0;
    Statement e(db_.handle(), "DELETE FROM standin_errors WHERE name = ?1 AND type = ?2");
    e.bind(1, name);
    e.bind(2, type);
    e.row();
    return removed;
}

std::vector<ObjectCatalog::Error> ObjectCatalog::errors(const std::string& name,
                                                        const std::string& type) const
{
    std::vector<Error> r;
    Statement s(db_.handle(), "SELECT line, position, text FROM standin_errors WHERE name = ?1 AND type = ?2"
                              " ORDER BY sequence");
    s.bind(1, name);
    s.bind(2, type);
    while (s.row())
        r.push_back({sqlite3_column_int(s.st, 0), sqlite3_column_int(s.st, 1), s.text(2)});
    return r;
}

bool ObjectCatalog::tableExists(const std::string& name) const
{
    Statement s(db_.handle(), "SELECT 1 FROM main.sqlite_master WHERE name = ?1 COLLATE NOCASE"
                              " AND type IN ('table','view')");
    s.bind(1, name);
    return s.row();
}
