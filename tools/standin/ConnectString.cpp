/*
 * Parses a SQL*Plus logon string into user, password, service and the /nolog flag. A trailing AS
 * clause is cut off first. The text is then split at the last '@' outside quotes into credentials
 * and service, and the credentials at the first '/' outside quotes into user and password, each
 * with surrounding double quotes removed. With no service given, the TWO_TASK environment variable
 * is used, then ORACLE_SID.
 */
#include "ConnectString.h"

#include "TextUtil.h"

#include <cstdlib>

namespace {

std::string unquote(const std::string& s)
{
    // Only a pair of quotes at both ends is removed; quotes inside are left as they are.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

// Position of c outside double quotes, searching from the end if last.
size_t findUnquoted(const std::string& s, char c, bool last)
{
    bool quoted = false;
    size_t found = std::string::npos;
    for (size_t i = 0; i < s.size(); ++i) {
        // Each double quote toggles the quoted state, so '@' or '/' between quotes is ignored.
        if (s[i] == '"')
            quoted = !quoted;
        else if (s[i] == c && !quoted) {
            found = i;
            if (!last)
                return i;
        }
    }
    return found;
}

} // namespace

ConnectString ConnectString::parse(const std::string& input)
{
    ConnectString c;
    std::string text = TextUtil::trim(input);
    // "AS SYSDBA" and friends change nothing here.
    auto words = TextUtil::splitWords(text);
    // For example "sys/pw AS SYSDBA" has three words with "AS" second to last, so the text is cut
    // at the last " AS ", leaving "sys/pw".
    if (words.size() >= 3 && TextUtil::iequals(words[words.size() - 2], "AS"))
        text = TextUtil::trim(text.substr(0, TextUtil::upper(text).rfind(" AS ")));
    if (TextUtil::iequals(text, "/nolog")) {
        c.nolog = true;
        return c;
    }
    std::string credentials = text;
    // The last '@' is taken, so "u/p@x@svc" gives service "svc" and credentials "u/p@x".
    size_t at = findUnquoted(text, '@', true);
    if (at != std::string::npos) {
        credentials = text.substr(0, at);
        std::string service = text.substr(at + 1);
        // Easy Connect: [//]host[:port]/service keeps only the service name.
        auto slash = service.rfind('/');
        // For example "//db:1521/ORCL" becomes "ORCL"; a plain alias without '/' is kept whole.
        if (slash != std::string::npos)
            service = service.substr(slash + 1);
        c.service = unquote(service);
    }
    // The first '/' is taken, so a password may itself contain '/'. A bare "/" gives an empty user
    // and an empty password with hasPassword true.
    size_t slash = findUnquoted(credentials, '/', false);
    if (slash != std::string::npos) {
        c.user = unquote(credentials.substr(0, slash));
        c.password = unquote(credentials.substr(slash + 1));
        c.hasPassword = true;
    } else {
        c.user = unquote(credentials);
    }
    if (c.service.empty()) {
        const char* env = std::getenv("TWO_TASK");
        // An empty TWO_TASK counts as unset.
        if (!env || !*env)
            env = std::getenv("ORACLE_SID");
        if (env)
            c.service = env;
    }
    return c;
}
