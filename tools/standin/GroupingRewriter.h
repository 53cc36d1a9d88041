#pragma once

#include <optional>
#include <string>

// SQLite has no ROLLUP, CUBE or GROUPING SETS. A query block using them becomes a UNION ALL of one
// plain GROUP BY per grouping set: expressions a set leaves out read NULL there, GROUPING() and
// GROUPING_ID() become constants. Works on Oracle text, before the translation to SQLite.
class GroupingRewriter
{
public:
    // nullopt when the statement uses none of them, or when one GROUP BY stands for too many grouping
    // sets: then tooMany is the offset of that GROUP BY in sql (else -1).
    static std::optional<std::string> rewrite(const std::string& sql, int& tooMany);
};
