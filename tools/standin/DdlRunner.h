#pragma once

#include "Constraints.h"
#include "ObjectCatalog.h"
#include "StatementRunner.h"

#include <string>
#include <vector>

// CREATE, DROP and ALTER of schema objects: the SQLite objects behind them, their dictionary rows
// under their owner, constraints, identity columns, and what a change does to the objects that
// depend on it.
class DdlRunner
{
public:
    using Outcome = StatementRunner::Outcome;
    using Tokens = std::vector<SqlToken>;

    DdlRunner(ServiceDb& db, StatementRunner& sql) : db_(db), sql_(sql), constraints_(db, sql) {}

    Outcome create(const std::string& text, const Tokens& toks);
    Outcome drop(const std::string& text, const Tokens& toks);
    Outcome alter(const std::string& text, const Tokens& toks);

    // Drops a table with everything that goes with it; used by DROP TABLE and DROP USER CASCADE.
    std::optional<OraError> dropTable(const std::string& owner, const std::string& name, bool cascade);

    Constraints& constraints() { return constraints_; }

private:
    struct Identity
    {
        std::string column;
        std::string generation; // ALWAYS, BY DEFAULT, BY DEFAULT ON NULL
        std::string sequence;
        long long start = 1;
        long long increment = 1;
        bool overflow = false; // START WITH or INCREMENT BY past 64 bits
    };

    Outcome createTable(const std::string& text, const Tokens& toks, size_t nameIndex, bool ifNotExists);
    Outcome createIndex(const std::string& text, const Tokens& toks, size_t nameIndex, bool unique);
    Outcome createView(const std::string& text, const Tokens& toks, size_t nameIndex, bool orReplace,
                       bool force, bool materialized);
    Outcome alterTable(const std::string& text, const Tokens& toks, size_t nameIndex);
    Outcome compile(const std::string& text, const Tokens& toks, const std::string& kind, size_t nameIndex);
    // The column definitions of a table of an object type: its attributes.
    std::optional<std::string> typeColumns(const std::string& schema, const std::string& type);
    // "col TYPE ..." with the constraints taken out into constraints; empty when the item is one.
    std::string columnDefinition(const std::string& text, const Tokens& toks, size_t from, size_t to,
                                 const std::string& table, std::vector<Constraints::Constraint>& constraints,
                                 std::vector<Identity>& identities, std::optional<OraError>& error);
    std::optional<OraError> dropObject(const ObjectCatalog::Object& o, bool cascade);
    // The PL/SQL triggers of a view that is dropped or replaced.
    void dropTriggersOn(const std::string& owner, const std::string& name);
    std::optional<OraError> requireSystem();
    std::string owner(const Tokens& toks, size_t nameIndex) const;

    ServiceDb& db_;
    StatementRunner& sql_;
    Constraints constraints_;
};
