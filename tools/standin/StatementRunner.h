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
    };

    StatementRunner(ServiceDb& db, const Settings& settings) : db_(db), settings_(settings) {}

    Outcome run(const std::string& text);
    // Value of an SQL expression, for PL/SQL arguments; nullopt with error set if it fails.
    std::optional<std::string> evaluate(const std::string& expression, OraError& error);
    // Runs a SELECT ... INTO without the INTO list; counts rows for NO_DATA_FOUND / TOO_MANY_ROWS.
    std::optional<OraError> selectInto(const std::string& text);

    // All rows of a query, for cursor FOR loops; values as text, NULL as nullopt.
    std::optional<OraError> rows(const std::string& text, std::vector<std::string>& names,
                                 std::vector<std::vector<std::optional<std::string>>>& values,
                                 std::vector<bool>& numeric);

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
    };
    struct Identity
    {
        std::string column;
        std::string generation; // ALWAYS, BY DEFAULT, BY DEFAULT ON NULL
        std::string sequence;
        long long start = 1;
        long long increment = 1;
        bool overflow = false;   // START WITH or INCREMENT BY past 64 bits
        size_t from = 0, to = 0; // the GENERATED clause in the statement text
    };
    static std::vector<Identity> identityColumns(const std::vector<SqlToken>& toks, size_t open, size_t close,
                                                 const std::string& table);
    static void blankUsingIndex(std::string& sql, const std::vector<SqlToken>& toks, size_t from, size_t to);
    void ensureDictionary();
    std::optional<OraError> createVirtualTables(const SqlTranslator::Result& tr);
    std::optional<OraError> identityCheck(const std::string& verb, const std::vector<SqlToken>& toks,
                                          const std::string& table);
    std::optional<OraError> execute(const std::string& text, Exec& exec);
    std::optional<OraError> ddl(const std::string& text, const std::string& verb);
    Outcome create(const std::string& text, const std::vector<SqlToken>& toks);
    Outcome drop(const std::string& text, const std::vector<SqlToken>& toks);
    Outcome alter(const std::string& text, const std::vector<SqlToken>& toks);
    Outcome dml(const std::string& text, const std::string& verb, const std::vector<SqlToken>& toks);
    Outcome query(const std::string& text);
    std::optional<OraError> requireSystem();
    OraError locatedError(OraError e, const std::string& text, const std::string& identifier) const;

    ServiceDb& db_;
    const Settings& settings_;
};
