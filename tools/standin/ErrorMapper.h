#pragma once

#include "OraError.h"

#include <string>
#include <utility>

struct sqlite3;

// Turns SQLite's error texts into the ORA- errors a real server would give.
class ErrorMapper
{
public:
    struct Context
    {
        sqlite3* db = nullptr;
        std::string sql;   // the SQLite text that failed
        int offset = -1;   // sqlite3_error_offset, -1 if unknown
        std::string verb;  // INSERT, UPDATE, DELETE, SELECT, CREATE, ...
        std::string table; // target table of DML, if known
        std::string user;
    };

    // identifier: set to a name the marker should point at, if the error is about one.
    static OraError map(const std::string& sqliteMessage, const Context& ctx, std::string& identifier);
    // A stable SYS_Cnnnnnnn name for an unnamed constraint.
    static std::string systemName(const std::string& seed);

    // Owner and name of the table or view SQLite knows as sqlname.
    static std::pair<std::string, std::string> logicalName(const Context& ctx, const std::string& sqlname);

private:
    static std::string uniqueConstraintName(const Context& ctx, const std::string& table,
                                            const std::string& columns);
    static std::string foreignKeyName(const Context& ctx, const std::string& table);
};
