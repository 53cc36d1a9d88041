#pragma once

struct sqlite3;

// JSON_VALUE, JSON_QUERY and JSON_EXISTS over SQLite's json1 functions, with Oracle's path wildcards
// ([*]), RETURNING types, wrappers and ON ERROR / ON EMPTY handlers. The translator passes the clauses
// after the path as one text argument: STANDIN_JSON_VALUE(doc, path, 'RETURNING NUMBER NULL ON ERROR').
class JsonFunctions
{
public:
    static void install(sqlite3* db);
};
