#pragma once

#include <optional>
#include <string>
#include <vector>

class ServiceDb;

// Stored PL/SQL units, sequences and their compile errors, kept in the service's standin_* tables.
class ObjectCatalog
{
public:
    struct Error
    {
        int line = 1;
        int col = 1;
        std::string text;
    };
    struct Unit
    {
        std::string name;
        std::string type; // PROCEDURE, PACKAGE BODY, ...
        std::string status;
        std::string source;
    };

    explicit ObjectCatalog(ServiceDb& db) : db_(db) {}

    // Type of an object that already owns name in the namespace tables, views, sequences and units
    // share; empty if the name is free. ignoreType: the type being replaced.
    std::string nameOwner(const std::string& name, const std::string& ignoreType = {}) const;
    std::optional<Unit> find(const std::string& name, const std::string& type) const;
    void store(const Unit& unit, const std::vector<Error>& errors);
    bool remove(const std::string& name, const std::string& type);
    std::vector<Error> errors(const std::string& name, const std::string& type) const;
    bool tableExists(const std::string& name) const;

private:
    ServiceDb& db_;
};
