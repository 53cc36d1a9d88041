#pragma once

#include <cstdio>
#include <string>

// An error as the server reports it: the code decides exit codes, text may span lines.
struct OraError
{
    int code = 0;         // e.g. 942 for ORA-00942
    std::string text;     // full message, "ORA-00942: table or view does not exist"
    int line = 1;         // 1-based line in the statement where SQL*Plus puts its marker
    int col = 1;          // 1-based column of the marker
    bool located = false; // position came from the parser, not a guess

    static OraError make(int code, const std::string& message)
    {
        char buf[16];
        snprintf(buf, sizeof buf, "ORA-%05d", code);
        return OraError{code, std::string(buf) + ": " + message, 1, 1, false};
    }
};
