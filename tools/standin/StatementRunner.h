#pragma once

#include "OraError.h"
#include "Settings.h"
#include "SqlToken.h"
#include "SqlTranslator.h"

#include <optional>
#include <string>
#include <vector>

class ServiceDb;

// Runs one SQL statement (no PL/SQL) written in Oracle's dialect against the service.
class StatementRunner
{
public:
    struct Outcome
    {
        std::optional<OraError> error;
        std::string output;   // query rows as SQL*Plus lays them out
        std::string feedback; // "Table created.", empty for queries
        int rows = 0;
        // A query's last row as shown, by column name, for COLUMN ... NEW_VALUE.
        std::vector<std::pair<std::string, std::optional<std::string>>> lastRow;
    };

    StatementRunner(ServiceDb& db, const Settings& settings) : db_(db), settings_(settings) {}

    Outcome run(const std::string& text);
    // Value of an SQL expression, for PL/SQL; nullopt with error set if it fails. isNull and numeric
    // tell what the value was.
    std::optional<std::string> evaluate(const std::string& expression, OraError& error,
                                        bool* isNull = nullptr, bool* numeric = nullptr);
    // Runs a SELECT ... INTO without the INTO list; counts rows for NO_DATA_FOUND / TOO_MANY_ROWS.
    std::optional<OraError> selectInto(const std::string& text);

    // All rows of a query, for cursor FOR loops; values as text, NULL as nullopt.
    std::optional<OraError> rows(const std::string& text, std::vector<std::string>& names,
                                 std::vector<std::vector<std::optional<std::string>>>& values,
                                 std::vector<bool>& numeric);
    // Runs a statement in the Oracle dialect without result rows; changes: rows it changed.
    std::optional<OraError> exec(const std::string& text, const std::string& verb, int* changes = nullptr);
    // Points e at the first token naming identifier, unless it already has a place.
    OraError locatedError(OraError e, const std::string& text, const std::string& identifier) const;

    // Line and column of a byte offset in text.
    static void locate(const std::string& text, size_t offset, int& line, int& col);

private:
    struct Exec
    {
        std::string verb;
        std::string table;
        int changes = 0;
        bool query = false;
        std::string output;
        int rows = 0;
        std::vector<std::pair<std::string, std::optional<std::string>>> lastRow;
    };
    std::optional<OraError> createVirtualTables(const SqlTranslator::Result& tr);
    std::optional<OraError> identityCheck(const std::string& verb, const std::vector<SqlToken>& toks,
                                          const std::string& table, const std::string& sqlname);
    // Fires the statement's triggers around executeStatement.
    std::optional<OraError> execute(const std::string& text, Exec& exec);
    std::optional<OraError> executeStatement(const std::string& text, Exec& exec);
    std::optional<OraError> ddl(const std::string& text, const std::string& verb);
    Outcome dml(const std::string& text, const std::string& verb, const std::vector<SqlToken>& toks);
    Outcome query(const std::string& text);
    Outcome commit();
    Outcome merge(const std::string& text, const std::vector<SqlToken>& toks);
    std::optional<OraError> objectExists(const std::vector<SqlToken>& toks, size_t at,
                                         const std::string& text);

    ServiceDb& db_;
    const Settings& settings_;
};
