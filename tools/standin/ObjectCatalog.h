#pragma once

#include "NameResolver.h"

#include <optional>
#include <string>
#include <vector>

class ServiceDb;

// The service's dictionary: every object with its owner, type and status (standin_objects), the
// SQLite object behind tables, views, indexes and sequences, and the compile errors of PL/SQL units.
// Each account is a namespace of its own; public synonyms belong to PUBLIC.
class ObjectCatalog : public NameResolver
{
public:
    struct Error
    {
        int line = 1;
        int col = 1;
        std::string text;
    };
    struct Object
    {
        std::string owner;
        std::string name;
        std::string type; // TABLE, VIEW, INDEX, SEQUENCE, SYNONYM, PROCEDURE, PACKAGE BODY, ...
        std::string status = "VALID";
        std::string source;  // PL/SQL source, view query, type declaration
        std::string sqlname; // the SQLite table, view or index, the standin_sequences key
        std::string target;  // a synonym's OWNER.NAME, an index's or trigger's table OWNER.NAME
        std::string detail;  // UNIQUE for an index, DISABLED for a trigger, OBJECT or COLLECTION for a type
    };
    // What a name stands for in a statement, synonyms followed.
    struct Resolved
    {
        std::optional<Object> object;
        int error = 0; // 980: a synonym whose object is gone, 1775: synonyms in a loop
    };

    explicit ObjectCatalog(ServiceDb& db) : db_(db) {}

    // The types that share the namespace of tables in one schema.
    static bool inTableNamespace(const std::string& type);

    // Type of the object that already owns name in owner's table namespace; empty if it is free.
    // ignoreType: the type being replaced.
    std::string nameOwner(const std::string& owner, const std::string& name,
                          const std::string& ignoreType = {}) const;
    std::optional<Object> find(const std::string& owner, const std::string& name,
                               const std::string& type) const;
    // [schema.]name as the session sees it: the current schema, then public synonyms; synonyms are
    // followed. types: the object types that qualify (empty: any in the table namespace).
    Resolved resolve(const std::string& schema, const std::string& name,
                     const std::vector<std::string>& types = {}) const;
    // The dictionary row of a SQLite table, view or index.
    std::optional<Object> bySqlName(const std::string& sqlname) const;
    // A SQLite name for a new table, view or index: the name itself while it is free.
    std::string allocateSqlName(const std::string& owner, const std::string& name) const;

    // Adds or replaces an object; an existing one keeps its object id and creation time.
    void add(const Object& object);
    bool remove(const std::string& owner, const std::string& name, const std::string& type);
    void setStatus(const std::string& owner, const std::string& name, const std::string& type,
                   const std::string& status);
    // Stores a PL/SQL unit with its errors, VALID when there are none.
    void store(const Object& unit, const std::vector<Error>& errors);
    std::vector<Error> errors(const std::string& owner, const std::string& name,
                              const std::string& type) const;
    std::vector<Object> ownedBy(const std::string& owner) const;
    // Objects of the table namespace and indexes on the SQLite table sqlname.
    std::vector<Object> onTable(const std::string& sqlname) const;

    // The units that use (owner, name) and must be compiled again when it changes or goes.
    void recordDependencies(const Object& unit, const std::vector<std::pair<std::string, std::string>>& uses);
    void invalidateDependents(const std::string& owner, const std::string& name);

    // NameResolver
    std::optional<std::string> table(const std::string& schema, const std::string& name) const override;
    std::optional<std::string> sequence(const std::string& schema, const std::string& name) const override;
    std::optional<std::string> type(const std::string& schema, const std::string& name,
                                    std::string* elementType) const override;
    std::optional<std::string> function(const std::vector<std::string>& parts) const override;

private:
    ServiceDb& db_;
};
