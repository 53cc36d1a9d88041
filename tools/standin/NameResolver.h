#pragma once

#include <optional>
#include <string>
#include <vector>

// How the names a statement writes map to the SQLite objects behind them: another account's
// table, a synonym, a name two accounts share. nullopt leaves a name as written.
class NameResolver
{
public:
    virtual ~NameResolver() = default;
    // The SQLite table or view behind [schema.]name.
    virtual std::optional<std::string> table(const std::string& schema, const std::string& name) const = 0;
    // The key of [schema.]name in standin_sequences.
    virtual std::optional<std::string> sequence(const std::string& schema, const std::string& name) const = 0;
    // A stored function written [schema.][package.]name: OWNER.NAME or OWNER.PACKAGE.NAME.
    virtual std::optional<std::string> function(const std::vector<std::string>& parts) const
    {
        (void)parts;
        return std::nullopt;
    }
    // The name of the object or collection type [schema.]name, and for a collection the type of its
    // elements in elementType.
    virtual std::optional<std::string> type(const std::string& schema, const std::string& name,
                                            std::string* elementType) const
    {
        (void)schema;
        (void)name;
        (void)elementType;
        return std::nullopt;
    }
};
