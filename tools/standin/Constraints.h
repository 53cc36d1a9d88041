#pragma once

#include "OraError.h"
#include "SqlToken.h"

#include <optional>
#include <string>
#include <vector>

class ServiceDb;
class StatementRunner;

// Table constraints as the stand-in keeps them: primary and unique keys as unique indexes, check
// and foreign key constraints as SQLite triggers raising the ORA- error, so that each one has its
// own name, can be added to a table that has rows, and can be disabled, enabled, deferred and
// dropped. Kept in standin_constraints.
class Constraints
{
public:
    struct Constraint
    {
        std::string owner;
        std::string name; // empty: a SYS_C name is made up
        char type = 0;    // P, U, R, C, or N for a NOT NULL added later
        std::vector<std::string> columns;
        // R: the parent table as written, its columns (empty: its primary key), the delete rule
        std::string rSchema, rTable;
        std::vector<std::string> rColumns;
        std::string deleteRule = "NO ACTION";
        std::string condition; // C: as written
        bool enabled = true;
        bool validate = true; // existing rows are checked when the constraint is enabled
        bool deferrable = false;
        bool deferred = false;
        bool rely = false;
        std::string usingIndex;       // USING INDEX name
        std::string usingIndexCreate; // USING INDEX (CREATE [UNIQUE] INDEX ...)
        const SqlToken* at = nullptr; // where errors point
    };
    // The table a constraint belongs to.
    struct Table
    {
        std::string owner;
        std::string name;
        std::string sqlname;
    };

    Constraints(ServiceDb& db, StatementRunner& sql) : db_(db), sql_(sql) {}

    // Parses a constraint starting at toks[from] (and ending before to): an out-of-line one
    // ([CONSTRAINT n] PRIMARY KEY (..) ...) when column is empty, else one written after that column's
    // type. end: the token after it. nullopt when the tokens are no constraint; error set when they
    // are a malformed one.
    static std::optional<Constraint> parse(const std::string& text, const std::vector<SqlToken>& toks,
                                           size_t from, size_t to, const std::string& column, size_t& end,
                                           std::optional<OraError>& error);
    // Where a constraint state clause (ENABLE, NOVALIDATE, DEFERRABLE, USING INDEX ...) starts.
    static bool isStateWord(const SqlToken& t);

    std::optional<OraError> add(const Table& table, Constraint c);
    // An index named name on the table's columns (the text inside the parentheses); its SQLite name
    // goes to sqlname. Kept in the dictionary as the table owner's index.
    std::optional<OraError> createIndex(const Table& table, const std::string& owner, const std::string& name,
                                        bool unique, const std::string& columnsSql, std::string* sqlname);
    std::optional<OraError> drop(const std::string& owner, const std::string& name, bool cascade);
    // ENABLE [VALIDATE | NOVALIDATE] / DISABLE.
    std::optional<OraError> setEnabled(const std::string& owner, const std::string& name, bool enable,
                                       bool validate);
    std::optional<OraError> rename(const std::string& owner, const std::string& from, const std::string& to);
    // The constraint name of a key on columns, or of the table's primary key (type P, columns empty).
    std::optional<std::string> find(const std::string& tableSql, char type,
                                    const std::vector<std::string>& columns) const;
    // Before a table goes: ORA-02449 when another table's foreign key uses its keys, unless cascade.
    std::optional<OraError> dropForTable(const std::string& tableSql, bool cascade);
    // Deferred constraints are checked at commit: the first one violated, as ORA-02091 over it.
    std::optional<OraError> checkDeferred();

private:
    struct Row; // a standin_constraints row
    std::optional<Row> load(const std::string& owner, const std::string& name) const;
    std::optional<OraError> enforce(const Row& r);
    void unenforce(const Row& r);
    std::optional<OraError> validateRows(const Row& r);
    std::string triggerName(const Row& r, int n) const;
    std::string conditionSql(const Row& r) const;
    std::vector<std::string> tableColumns(const std::string& tableSql) const;

    ServiceDb& db_;
    StatementRunner& sql_;
};
