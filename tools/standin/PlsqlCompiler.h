#pragma once

#include "OraError.h"

#include <optional>
#include <string>

class ServiceDb;

// CREATE [OR REPLACE] PROCEDURE / FUNCTION / PACKAGE [BODY] / TRIGGER / TYPE [BODY]:
// checks the unit and stores it VALID or INVALID with its errors.
class PlsqlCompiler
{
public:
    struct Result
    {
        std::optional<OraError> error;
        std::string feedback; // "Procedure created." or the compilation warning
        std::string name;
        std::string type;
    };

    explicit PlsqlCompiler(ServiceDb& db) : db_(db) {}

    Result compile(const std::string& text);

    // The unit type a CREATE statement makes, or empty when it is plain SQL.
    static std::string unitType(const std::string& text);
    // "Procedure", "Package body", ...
    static std::string label(const std::string& type);

private:
    ServiceDb& db_;
};
