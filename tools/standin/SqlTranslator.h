#pragma once

#include "SqlToken.h"

#include <map>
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
        // JSON_TABLE calls: virtual tables (name, module argument) to create before running sql.
        std::vector<std::pair<std::string, std::string>> virtualTables;
        int unsupported = -1; // offset of a construct the stand-in does not emulate

        size_t originOf(int offset) const;
    };

    // user: the connected account, for the USER pseudo-column.
    static Result translate(const std::string& oracleSql, const std::string& user);

private:
    static Result translateText(const std::string& oracleSql, const std::string& user);
    // Constructs SQLite spells differently: text to put before a token, and token ranges to replace.
    struct Rewrites
    {
        std::map<size_t, std::string> prefix;
        std::map<size_t, std::pair<std::string, size_t>> replace; // first token -> text, next token
        std::string trailer;                                      // after the last token
        std::vector<std::pair<std::string, std::string>> virtualTables;
        size_t unsupported = size_t(-1);
    };
    static Rewrites rewrites(const std::vector<SqlToken>& toks, const std::string& user);
};
