#pragma once

#include <string>
#include <vector>

// Checks the block structure of PL/SQL source: BEGIN/END, IF/END IF, LOOP/END LOOP, CASE/END CASE,
// statement separators and the closing END [name];. Reports the first problem as Oracle words it.
class PlsqlChecker
{
public:
    struct Problem
    {
        int line = 1;
        int col = 1;
        std::string text; // "PLS-00103: Encountered the symbol ..."
    };

    // unitType: PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY, TYPE, TYPE BODY, TRIGGER or ANONYMOUS;
    // source starts at the unit keyword (or at DECLARE/BEGIN for an anonymous block).
    static std::vector<Problem> check(const std::string& source, const std::string& unitType);
};
