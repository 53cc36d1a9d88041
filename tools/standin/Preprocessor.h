#pragma once

#include <map>
#include <optional>
#include <string>

class StatementRunner;

// PL/SQL conditional compilation: $IF cond $THEN ... [$ELSIF cond $THEN ...] [$ELSE ...] $END and
// $ERROR 'text' $END, with DBMS_DB_VERSION's constants, $$PLSQL_UNIT, $$PLSQL_LINE and the names
// PLSQL_CCFLAGS sets. What a condition leaves out is blanked, line breaks kept, so that lines and
// columns of the rest stay where they were written.
class Preprocessor
{
public:
    struct Result
    {
        std::string text;
        std::optional<std::string> error; // "PLS-00179: $ERROR: ..." with line and column
        int line = 1;
        int col = 1;
    };

    // flags: PLSQL_CCFLAGS as name -> value text (TRUE, FALSE, a number, a string).
    static Result run(const std::string& source, const std::string& unit,
                      const std::map<std::string, std::string>& flags, StatementRunner& sql);
};
