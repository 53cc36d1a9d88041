#pragma once

#include <string>

struct sqlite3;
class ServiceDb;

// The dictionary a service keeps (standin_* tables) and the views a session sees over it: USER_,
// ALL_ and DBA_ views of objects, tables, columns, errors, constraints and the rest, plus the
// fixed views installers ask (DATABASE_PROPERTIES, V$VERSION, ...). There are no privileges:
// ALL_ and DBA_ views show every account's objects.
class Dictionary
{
public:
    // The statements that make the tables of a new service.
    static const char* schema();
    // Brings a service made by an older build up to date; objects whose owner is not known go to
    // user. Returns an SQLite error text, empty on success.
    static std::string upgrade(sqlite3* db, const std::string& user);
    // Registers the session's helper functions and creates its temporary views.
    static std::string installViews(ServiceDb& session);
};
