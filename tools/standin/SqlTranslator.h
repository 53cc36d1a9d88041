#pragma once

#include "NameResolver.h"
#include "SqlToken.h"

#include <cstddef>
#include <map>
#include <set>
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
        // Output columns of the query whose values are dates when they look like one (computed
        // columns carry no declared type).
        std::set<std::string> dateColumns;

        size_t originOf(int offset) const;
    };

    // user: the connected account, for the USER pseudo-column; resolver: where the tables and
    // sequences named live (null: as written).
    static Result translate(const std::string& oracleSql, const std::string& user,
                            const NameResolver* resolver = nullptr);

private:
    static Result translateText(const std::string& oracleSql, const std::string& user,
                                const NameResolver* resolver);
    // Constructs SQLite spells differently: text to put before a token, and token ranges to replace.
    struct Rewrites
    {
        std::map<size_t, std::string> prefix;
        std::map<size_t, std::pair<std::string, size_t>> replace; // first token -> text, next token
        std::string trailer;                                      // after the last token
        std::set<std::string> dateColumns;
        std::vector<std::pair<std::string, std::string>> virtualTables;
        size_t unsupported = size_t(-1);
    };
    static Rewrites rewrites(const std::vector<SqlToken>& toks, const std::string& user,
                             const NameResolver* resolver);
    // Names of tables, views and sequences become the SQLite objects the dictionary keeps for them.
    // INTERVAL literals, EXTRACT, and + / - as Oracle's date arithmetic.
    static void expressions(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw);
    // UPDATE t x SET x.a = ..., DELETE t x: SQLite wants AS before the alias and plain column names.
    static void dmlAliases(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw);
    // ROWNUM: "WHERE ROWNUM <= n" becomes a LIMIT of its query, ROWNUM elsewhere a row number.
    static void rownum(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw);
    // Constructors of object and collection types (and XMLTYPE), CAST(MULTISET(...) AS type): the
    // values are kept as the text Oracle shows for them.
    static void objects(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw,
                        const NameResolver* resolver, const std::string& user);
    // Computed columns of the outermost query get the heading Oracle gives them.
    static void headings(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw);
    static void resolveNames(const std::vector<SqlToken>& toks, const std::vector<size_t>& sig, Rewrites& rw,
                             const NameResolver& resolver);
};
