#pragma once

#include "ObjectCatalog.h"
#include "OraError.h"

#include <optional>
#include <string>

class ServiceDb;
class StatementRunner;

// CREATE [OR REPLACE] PROCEDURE / FUNCTION / PACKAGE [BODY] / TRIGGER / TYPE [BODY]: checks the
// unit (block structure, the tables its SQL names) and stores it under its owner, VALID or INVALID
// with its errors; what used an earlier version is marked INVALID until compiled again.
class PlsqlCompiler
{
public:
    struct Result
    {
        std::optional<OraError> error;
        std::string feedback; // "Procedure created." or the compilation warning
        std::string owner;
        std::string name;
        std::string type;
    };

    PlsqlCompiler(ServiceDb& db, StatementRunner& sql) : db_(db), sql_(sql) {}

    Result compile(const std::string& text);
    // ALTER ... COMPILE: checks a stored unit again.
    Result recompile(const ObjectCatalog::Object& unit);

    // The unit type a CREATE statement makes, or empty when it is plain SQL.
    static std::string unitType(const std::string& text);
    // "Procedure", "Package body", ...
    static std::string label(const std::string& type);

private:
    // Errors of source (starting at the unit keyword); uses: the objects it depends on.
    std::vector<ObjectCatalog::Error> check(const ObjectCatalog::Object& unit,
                                            std::vector<std::pair<std::string, std::string>>& uses);
    void store(const ObjectCatalog::Object& unit, const std::vector<ObjectCatalog::Error>& errors,
               const std::vector<std::pair<std::string, std::string>>& uses);

    ServiceDb& db_;
    StatementRunner& sql_;
};
