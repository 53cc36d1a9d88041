#pragma once

#include <string>
#include <vector>

// Rewrites Oracle SQL into SQLite SQL, remembering where each output byte came from so that
// errors found in the rewritten text can be pointed at in the text the user wrote.
class SqlTranslator
{
public:
    struct Result
    {
        std::string sql;
        std::vector<size_t> origin; // origin[i] = offset in the input of sql[i]

        size_t originOf(int offset) const;
    };

    // user: the connected account, for the USER pseudo-column.
    static Result translate(const std::string& oracleSql, const std::string& user);
};
