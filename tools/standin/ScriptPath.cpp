/*
 * Splits and joins the paths named by script and spool commands. On Windows both '/' and '\'
 * separate folders and a leading drive letter counts; elsewhere only '/' separates and there are
 * no drives. folderOf, join and hasExtension all measure from the last separator, or, when there
 * is none, from the end of any drive prefix.
 */
#include "ScriptPath.h"

namespace {

#ifdef _WIN32
const char* const kSeparators = "/\\";
const char kSeparator = '\\';
#else
const char* const kSeparators = "/";
const char kSeparator = '/';
#endif

bool isSeparator(char c)
{
    // Testing kSeparator keeps one definition for both systems: off Windows the second test is
    // always false, so a backslash is an ordinary file-name character.
    return c == '/' || (kSeparator == '\\' && c == '\\');
}

// Length of a drive prefix ("C:") the path starts with; 0 for none or where there are no drives.
size_t drivePrefix(const std::string& path)
{
#ifdef _WIN32
    const unsigned char letter = static_cast<unsigned char>(path.empty() ? 0 : path[0]);
    // OR-ing with 0x20 folds an ASCII capital to lower case, so 'C' and 'c' both land in 'a'..'z'.
    if (path.size() >= 2 && path[1] == ':' && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z'))
        return 2;
#else
    (void)path;
#endif
    return 0;
}

} // namespace

namespace ScriptPath {

size_t lastSeparator(const std::string& path)
{
    return path.find_last_of(kSeparators);
}

bool isAbsolute(const std::string& path)
{
    return (!path.empty() && isSeparator(path[0])) || drivePrefix(path) > 0;
}

std::string folderOf(const std::string& path)
{
    const size_t slash = lastSeparator(path);
    if (slash == std::string::npos) {
        const size_t drive = drivePrefix(path);
        return drive > 0 ? path.substr(0, drive) : std::string(".");
    }
    // "/x.sql" and "C:\x.sql" live in a root, which keeps its separator.
    const bool root = slash == 0 || (slash == drivePrefix(path) && slash > 0);
    // Examples: "/x.sql" gives "/", "C:\x.sql" gives "C:\", and "a/b/x.sql" gives "a/b".
    return path.substr(0, root ? slash + 1 : slash);
}

std::string join(const std::string& folder, const std::string& name)
{
    // No separator is added after an empty folder, a folder ending in one, or a bare drive, so
    // "C:" and "x.sql" give "C:x.sql".
    if (folder.empty() || isSeparator(folder.back()) || folder.size() == drivePrefix(folder))
        return folder + name;
    return folder + kSeparator + name;
}

bool hasExtension(const std::string& path)
{
    const size_t slash = lastSeparator(path);
    // The dot is searched for only in the final name, so "d.v1/x" has no extension.
    const size_t start = slash == std::string::npos ? drivePrefix(path) : slash + 1;
    return path.find('.', start) != std::string::npos;
}

} // namespace ScriptPath
