#pragma once

#include "OraError.h"
#include "SqlToken.h"

#include <optional>
#include <string>
#include <vector>

class ServiceDb;
class StatementRunner;
struct Settings;

// Runs anonymous PL/SQL blocks: NULL, DML, SELECT INTO, COMMIT/ROLLBACK, EXECUTE IMMEDIATE,
// RAISE_APPLICATION_ERROR, DBMS_OUTPUT, nested blocks with exception handlers, calls of stored
// procedures and FOR loops. Other control flow (IF, WHILE, plain loops) is checked but not executed.
class PlsqlRunner
{
public:
    PlsqlRunner(ServiceDb& db, StatementRunner& sql, const Settings& settings);

    // The error text holds the whole stack ("ORA-20001: ...\nORA-06512: at line 3").
    std::optional<OraError> run(const std::string& block);
    // DBMS_OUTPUT lines of the last run.
    const std::vector<std::string>& output() const { return output_; }

private:
    struct Failure
    {
        int code = 0;
        std::string message;            // first line
        std::vector<std::string> stack; // ORA-06512 lines, innermost first
        std::string exceptionName;      // for RAISE of a declared exception
    };
    struct Unit
    {
        std::string text;
        std::vector<SqlToken> toks;
        std::string where;               // "line" or "\"SCOTT.P\", line"
        std::vector<std::string> locals; // declared variables and parameters
    };

    std::optional<Failure> block(const Unit& unit, size_t begin, size_t end, const Failure* current);
    std::optional<Failure> statements(const Unit& unit, size_t from, size_t to, const Failure* current);
    std::optional<Failure> statement(const Unit& unit, size_t from, size_t to, const Failure* current);
    std::optional<Failure> forLoop(const Unit& unit, size_t from, size_t to, const Failure* current);
    std::optional<Failure> call(const Unit& unit, size_t from, size_t to);
    std::optional<Failure> resolve(const Unit& unit, size_t from, size_t to);
    std::string evaluateText(const Unit& unit, size_t from, size_t to, const Failure* current, bool& ok);
    size_t statementEnd(const Unit& unit, size_t from, size_t to) const;
    Failure fromOra(const OraError& e) const;
    void trace(Failure& f, const Unit& unit, size_t at) const;
    static std::vector<std::string> declaredNames(const std::vector<SqlToken>& toks, size_t from, size_t to);

    ServiceDb& db_;
    StatementRunner& sql_;
    const Settings& settings_;
    std::vector<std::string> output_;
    std::string partialLine_;
    int depth_ = 0;
};
