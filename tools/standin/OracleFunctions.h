#pragma once

struct sqlite3;
class ServiceDb;

// Oracle built-ins that SQLite lacks (NVL, DECODE, TO_CHAR, ...) and the sequence helpers.
class OracleFunctions
{
public:
    static void install(sqlite3* db, ServiceDb* session);
};
