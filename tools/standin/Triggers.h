#pragma once

#include "OraError.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

class ServiceDb;
struct sqlite3;

// PL/SQL triggers on tables and views fire. Row triggers: SQLite triggers named standin$fire$...
// call STANDIN_FIRE, which runs the table's enabled triggers for the event with :NEW and :OLD; what
// a BEFORE trigger sets in :NEW is written instead of the row as given (an INSERT puts the changed
// row in and drops the original one, an UPDATE writes the new values afterwards). INSTEAD OF
// triggers make views writable. Statement triggers fire around the statement (fireStatement).
class Triggers
{
public:
    // The parts of CREATE TRIGGER that decide when it fires; dml is false for database and schema
    // event triggers and compound triggers, which never fire here.
    struct Header
    {
        bool dml = false;
        std::string timing; // BEFORE, AFTER, INSTEAD OF
        std::set<std::string> events;
        std::vector<std::string> updateOf;
        bool row = false;
        bool disabled = false;
        std::string newName = "NEW";
        std::string oldName = "OLD";
        std::string when;      // the condition without its parentheses, empty when none
        size_t bodyOffset = 0; // where DECLARE or BEGIN starts
    };
    // source starts at the TRIGGER keyword.
    static Header parse(const std::string& source);

    explicit Triggers(ServiceDb& db) : db_(db) {}

    // Makes the SQLite triggers of a table or view (its OWNER.NAME) match its PL/SQL triggers and
    // columns again.
    void sync(const std::string& key);
    // Drops the SQLite triggers of the table sqlname (before its columns change).
    void remove(const std::string& sqlname);
    // Statement triggers of the table for the event; runs none when the account has no triggers.
    std::optional<OraError> fireStatement(const std::string& key, const std::string& timing,
                                          const std::string& event);
    // The table an INSERT, UPDATE or DELETE writes (OWNER.NAME), and an UPDATE's SET columns.
    std::optional<std::string> target(const std::string& text,
                                      std::optional<std::set<std::string>>& setColumns);
    // Whether any trigger exists at all (most services have none).
    bool any();

    static void install(sqlite3* db, ServiceDb* session);

    // The trigger's body as an anonymous block for one event: INSERTING / UPDATING / DELETING set,
    // the WHEN condition around it, :new.col and :old.col written as :NEW$COL and :OLD$COL.
    static std::string block(const Header& h, const std::string& source, const std::string& event);

private:
    ServiceDb& db_;
};
