#pragma once

#include <optional>
#include <string>

// Oracle's old outer join, "a.id = b.id(+)", in a query whose FROM lists tables with commas: the
// tables whose columns carry (+) become LEFT JOINs on those conditions, after the other tables.
// Works on Oracle text, before the translation to SQLite.
class OuterJoinRewriter
{
public:
    // nullopt when the statement has no (+); unsupported is set to the offset of a (+) the rewrite
    // cannot place (a column without its table, FROM with ANSI joins), else -1.
    static std::optional<std::string> rewrite(const std::string& sql, int& unsupported);
};
