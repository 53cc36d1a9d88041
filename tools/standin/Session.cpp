/*
 * Runs one client session. It parses the command line and logs on, then reads lines from standard
 * input or from script files. runSource sorts each line into a client command or into a SQL or
 * PL/SQL statement; statements are collected with & substitution and '-' continuation until ';' or
 * '/' and then put in buffer_ for runBuffer. runBuffer compiles stored units, runs anonymous
 * blocks through PlsqlRunner, or runs SQL through StatementRunner with :binds inlined. Errors go
 * through reportError and onSqlError, which apply WHENEVER SQLERROR and may call exitWith;
 * exitWith sets exiting_, which stops every nested runSource. startScript nests scripts by raising
 * depth_ and recursing.
 */
#include "Session.h"

#include "ConnectString.h"
#include "Interrupt.h"
#include "ObjectCatalog.h"
#include "PlsqlChecker.h"
#include "PlsqlCompiler.h"
#include "PlsqlRunner.h"
#include "Preprocessor.h"
#include "ResultPrinter.h"
#include "ScriptPath.h"
#include "SqlLexer.h"
#include "StatementRunner.h"
#include "StatementScanner.h"
#include "TextUtil.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <set>
#include <sqlite3.h>
#include <sstream>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// The release whose syntax the stand-in takes: multi-row VALUES, IF [NOT] EXISTS, BOOLEAN.
const char* kProduct =
    "Oracle Database 23ai Enterprise Edition Release 23.0.0.0.0 - Production\nVersion 23.5.0.24.07\n";
const char* kClientRelease = "SQL*Plus: Release 23.0.0.0.0 - Production";
const char* kClientVersion = "Version 23.5.0.24.07";

// Leading words that start a SQL statement in runSource. A statement opening with '(' also counts,
// and SET counts only when followed by TRANSACTION or ROLE.
const std::set<std::string> kSqlWords = {
    "SELECT",  "INSERT", "UPDATE",  "DELETE",   "MERGE",     "CREATE",  "DROP",      "ALTER", "TRUNCATE",
    "GRANT",   "REVOKE", "COMMIT",  "ROLLBACK", "SAVEPOINT", "COMMENT", "WITH",      "LOCK",  "RENAME",
    "ANALYZE", "AUDIT",  "NOAUDIT", "EXPLAIN",  "CALL",      "PURGE",   "FLASHBACK", "VALUES"};

// Returns the leading run of identifier characters, upper-cased. The result is empty when t starts
// with anything else, such as '/', '@' or '('.
std::string leadingWord(const std::string& t)
{
    size_t i = 0;
    while (i < t.size() && TextUtil::isIdentChar(static_cast<unsigned char>(t[i])))
        ++i;
    return TextUtil::upper(t.substr(0, i));
}

bool fileExists(const std::string& path)
{
    struct stat st;
    // Only a regular file counts; a folder or a missing path gives false.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Splits on white space but keeps a quoted run whole, quotes included: @"a b.sql" x gives @"a
// b.sql" and x. A quote without its closing partner takes the rest of the string into one word.
std::vector<std::string> splitKeepingQuotes(const std::string& s)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i])))
            ++i;
        if (i >= s.size())
            break;
        size_t start = i;
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) {
            if (s[i] == '"' || s[i] == '\'') {
                size_t close = s.find(s[i], i + 1);
                i = close == std::string::npos ? s.size() : close + 1;
            } else {
                ++i;
            }
        }
        words.push_back(s.substr(start, i - start));
    }
    return words;
}

// Greedy word wrap measured in display columns. Words join with single spaces while the line fits,
// and a word wider than width is cut into pieces of that width. Example with width 5: "ab cdefgh"
// gives "ab", "cdefg", "h". Empty text still yields one empty line.
std::vector<std::string> wrapWords(const std::string& text, size_t width)
{
    std::vector<std::string> lines;
    std::string line;
    std::istringstream words(text);
    std::string w;
    while (words >> w) {
        std::string word = w;
        if (!line.empty() && TextUtil::displayWidth(line) + 1 + TextUtil::displayWidth(word) > width) {
            lines.push_back(line);
            line.clear();
        }
        while (TextUtil::displayWidth(word) > width) {
            lines.push_back(TextUtil::takeColumns(word, width));
            // The rest of the word starts right after the bytes takeColumns returned for the piece
            // just pushed.
            word = word.substr(lines.back().size());
        }
        line += (line.empty() ? "" : " ") + word;
    }
    if (!line.empty() || lines.empty())
        lines.push_back(line);
    return lines;
}

} // namespace

// runner_ is built in the body because it needs db_ and settings_ constructed first. Both handlers
// capture this, so stored functions and triggers run against this session's PL/SQL state.
Session::Session(Console& console, OracleHome home)
    : console_(console), home_(std::move(home)), charset_(ClientCharset::fromEnvironment()),
      plsqlState_(PlsqlRunner::newState())
{
    runner_ = std::make_unique<StatementRunner>(db_, settings_);
    // Stored functions called from SQL run in the session's PL/SQL state.
    db_.setCallHandler([this](const std::string& name, const std::vector<ServiceDb::CallValue>& args,
                              OraError& error) -> std::optional<ServiceDb::CallValue> {
        // A new PlsqlRunner is made for each call, but all of them share plsqlState_, so state
        // held there carries from one call to the next.
        PlsqlRunner plsql(db_, *runner_, settings_, *plsqlState_);
        std::vector<PlsqlRunner::Value> values;
        for (const auto& a : args)
            values.push_back({a.text, a.numeric});
        auto r = plsql.callFunction(name, values, error);
        if (!r)
            return std::nullopt;
        return ServiceDb::CallValue{r->text, r->numeric};
    });
    db_.setFireHandler([this](const std::string& owner, const std::string& name, const std::string& block,
                              ServiceDb::Binds& binds) -> std::optional<OraError> {
        PlsqlRunner plsql(db_, *runner_, settings_, *plsqlState_);
        PlsqlRunner::Binds values;
        for (const auto& [n, v] : binds)
            values[n] = {v.text, v.numeric};
        auto e = plsql.fireTrigger(owner, name, block, values);
        // Only binds the caller passed in are copied back. A trigger can change :NEW values but
        // cannot add bind names.
        for (auto& [n, v] : binds) {
            auto it = values.find(n);
            if (it != values.end())
                v = {it->second.text, it->second.numeric};
        }
        return e;
    });
}

Session::~Session() = default;

void Session::out(const std::string& text)
{
    console_.write(text, terminal());
}

// Output shows when TERMOUT is on or when the line came from the keyboard level (depth_ 0), so SET
// TERMOUT OFF silences only scripts.
bool Session::terminal() const
{
    return settings_.termout || depth_ == 0;
}

// ---------------------------------------------------------------- start-up and logon

int Session::main(const std::vector<std::string>& argv)
{
    // The caller may hand "user/pw@svc @script" as one argument or as several.
    std::vector<std::string> tokens;
    // Blank arguments are dropped, and an argument without blanks is taken whole. "@file" naming
    // an existing file whose name has blanks is wrapped in quotes so startScript keeps it as one
    // path.
    for (const auto& a : argv) {
        std::string t = TextUtil::trim(a);
        if (t.empty())
            continue;
        bool blank = t.find_first_of(" \t") != std::string::npos;
        if (!blank)
            tokens.push_back(t);
        else if (t[0] == '@' && fileExists(t.substr(1)))
            tokens.push_back("@\"" + t.substr(1) + "\""); // a whole argument naming a file with blanks
        else
            // Quotes stay on the words: the start command needs them to keep "/with blank/x.sql" whole.
            for (const auto& w : splitKeepingQuotes(t))
                tokens.push_back(w);
    }
    size_t i = 0;
    // Options come first: any token longer than one character that starts with '-'. Unknown
    // options are skipped silently, while -R, -M and -C consume the following token.
    for (; i < tokens.size() && tokens[i].size() > 1 && tokens[i][0] == '-'; ++i) {
        std::string opt = TextUtil::upper(tokens[i]);
        if (opt == "-S" || opt == "-SILENT") {
            silent_ = true;
        } else if (opt == "-L" || opt == "-LOGON") {
            logonOnce_ = true;
        } else if (opt == "-V" || opt == "-VERSION") {
            console_.write(std::string("\n") + kClientRelease + "\n" + kClientVersion + "\n\n");
            return 0;
        } else if (opt == "-H" || opt == "-HELP") {
            console_.write(
                std::string("\n") + kClientRelease +
                "\n\nUsage 1: sqlplus -H | -V\n\n"
                "Usage 2: sqlplus [ [<option>] [{logon | /nolog}] [<start>] ]\n\n"
                "  <option> is: [-L] [-S]\n  <logon> is: {<username>[/<password>][@<connect_identifier>]}\n"
                "  <start> is: @<URL>|<filename>[.<ext>] [<parameter> ...]\n");
            return 0;
        } else if ((opt == "-R" || opt == "-RESTRICT") && i + 1 < tokens.size()) {
            // The level gates commands below: 1 refuses HOST, 2 also SPOOL, and 3 also START, @
            // and @@ inside a script.
            restriction_ = std::atoi(tokens[++i].c_str());
        } else if ((opt == "-M" || opt == "-MARKUP" || opt == "-C" || opt == "-COMPATIBILITY") &&
                   i + 1 < tokens.size()) {
            ++i;
        }
    }
    std::string logon;
    bool hasLogon = false;
    // The first remaining token not starting with '@' is the logon. An "AS word" pair after it is
    // skipped, unless the second word starts with '@'.
    if (i < tokens.size() && tokens[i][0] != '@') {
        logon = tokens[i++];
        hasLogon = true;
        if (i + 1 < tokens.size() && TextUtil::iequals(tokens[i], "AS") && tokens[i + 1][0] != '@')
            i += 2;
    }
    std::string script;
    // Everything left is rejoined with single spaces, so "@x.sql a b" reaches startScript with its
    // parameters.
    for (; i < tokens.size(); ++i)
        script += (script.empty() ? "" : " ") + tokens[i];

    // The day of month comes from tm_mday rather than strftime, so a single-digit day prints
    // without a leading zero.
    if (!silent_) {
        std::time_t now = std::time(nullptr);
        char date[64];
        std::tm tm = *std::localtime(&now);
        std::strftime(date, sizeof date, "%a %b ", &tm);
        std::string when = date + std::to_string(tm.tm_mday);
        std::strftime(date, sizeof date, " %H:%M:%S %Y", &tm);
        when += date;
        console_.write(std::string("\n") + kClientRelease + " on " + when + "\n" + kClientVersion +
                       "\n\nCopyright (c) 1982, 2024, Oracle.  All rights reserved.\n\n");
    }
    // logonAtStart prints its own message and sets exitCode_ before returning false.
    if (!logonAtStart(logon, hasLogon))
        return exitCode_;

    // Only a leftover starting with '@' is run as a script. The same Source-less call then leaves
    // the keyboard loop to run if the script did not exit.
    if (!script.empty() && script[0] == '@') {
        Source none;
        startScript(script.substr(1), false, none);
    }
    // Standard input is read until end of input unless a script ran EXIT. Reaching the end without
    // EXIT exits with SUCCESS and commits.
    if (!exiting_) {
        Source in;
        in.interactive = true;
        runSource(in);
    }
    if (!exiting_)
        exitWith("SUCCESS", "COMMIT");
    console_.flush();
    return exitCode_;
}

std::optional<OraError> Session::attempt(const std::string& logon)
{
    // Without a password in the logon, one is prompted for. End of input counts as an empty
    // password and gets a newline so the next message starts on its own line.
    ConnectString c = ConnectString::parse(logon);
    if (!c.hasPassword) {
        console_.write("Enter password: ");
        auto pw = console_.readLine();
        c.password = pw ? *pw : "";
        if (!pw)
            console_.write("\n");
    }
    // Checks run in this order: empty user and password give 1017, empty password 1005, no service
    // 12162, unknown service 12154. A logon without "@service" therefore always fails.
    if (c.user.empty() && c.password.empty())
        return OraError::make(1017, "invalid username/password; logon denied");
    if (c.password.empty())
        return OraError::make(1005, "null password given; logon denied");
    if (c.service.empty())
        return OraError::make(12162, "TNS:net service name is incorrectly specified");
    if (!home_.hasService(c.service))
        return OraError::make(12154, "TNS:could not resolve the connect identifier specified");
    return db_.logon(home_.serviceFile(c.service), c.user, c.password);
}

void Session::printLogonError(const OraError& e)
{
    console_.write("ERROR:\n" + e.text + "\n\n\n");
}

bool Session::logonAtStart(const std::string& logon, bool hasLogon)
{
    // /NOLOG skips the logon, and the session starts unconnected.
    if (hasLogon && ConnectString::parse(logon).nolog)
        return true;
    std::string next = logon;
    bool have = hasLogon;
    // Three tries in all, and a command-line logon counts as the first. Later tries prompt for a
    // user name, and end of input at that prompt exits at once with code 1.
    for (int tries = 0; tries < 3; ++tries) {
        if (!have) {
            console_.write("Enter user-name: ");
            auto line = console_.readLine();
            if (!line) {
                console_.write(
                    "\nSP2-0157: unable to CONNECT to ORACLE after 3 attempts, exiting SQL*Plus\n");
                exitCode_ = 1;
                return false;
            }
            next = *line;
        }
        have = false;
        auto err = attempt(next);
        if (!err) {
            if (!silent_)
                console_.write(std::string("Connected to:\n") + kProduct + "\n");
            return true;
        }
        printLogonError(*err);
        // With -L a single failure ends the session, with its own message and code 1.
        if (logonOnce_) {
            console_.write("SP2-0751: Unable to connect to Oracle.  Exiting SQL*Plus\n");
            exitCode_ = 1;
            return false;
        }
    }
    console_.write("SP2-0157: unable to CONNECT to ORACLE after 3 attempts, exiting SQL*Plus\n");
    exitCode_ = 1;
    return false;
}

// The old connection is committed and closed before the new attempt, so a failed CONNECT leaves
// the session unconnected.
void Session::connectCommand(const std::string& args)
{
    std::string logon = TextUtil::trim(args);
    if (logon.empty()) {
        console_.write("Enter user-name: ");
        auto line = console_.readLine();
        logon = line ? *line : "";
    }
    disconnect(false);
    if (auto err = attempt(logon)) {
        out("ERROR:\n" + err->text + "\n\n\n");
        return;
    }
    out("Connected.\n");
}

void Session::disconnect(bool message)
{
    // Nothing is printed when there is no connection, so a second DISCONNECT is quiet.
    if (!db_.isOpen())
        return;
    db_.commit();
    db_.close();
    if (message && !silent_)
        out(std::string("Disconnected from ") + kProduct);
}

// ---------------------------------------------------------------- input

std::optional<std::string> Session::nextLine(Source& source, size_t pending)
{
    // The prompt is "SQL> " for a new statement and otherwise the next line number right-aligned
    // in three columns. With two lines pending the prompt is "  3  ".
    if (source.interactive) {
        if (!silent_) {
            char prompt[32];
            if (pending == 0)
                std::snprintf(prompt, sizeof prompt, "SQL> ");
            else
                std::snprintf(prompt, sizeof prompt, "%3zu  ", pending + 1);
            console_.write(prompt);
        }
        return console_.readLine();
    }
    if (source.next >= source.lines.size())
        return std::nullopt;
    std::string line = source.lines[source.next++];
    // With ECHO on, a script line is shown after the same prompt the keyboard would show. It goes
    // through out, so TERMOUT OFF hides it inside scripts.
    if (settings_.echo) {
        std::string prompt;
        if (!silent_) {
            char buf[32];
            if (pending == 0)
                std::snprintf(buf, sizeof buf, "SQL> ");
            else
                std::snprintf(buf, sizeof buf, "%3zu  ", pending + 1);
            prompt = buf;
        }
        out(prompt + line + "\n");
    }
    return line;
}

// &name takes its value from defines_ or prompts for it; &&name also stores a prompted value. A
// '.' right after the name is consumed: with X defined as "t", "&X.1" gives "t1". Names are
// matched upper-cased.
std::string Session::substitute(const std::string& line)
{
    // A line without the define character, or with DEFINE off, is returned as is, with no copy
    // made.
    if (!settings_.defineOn || line.find(settings_.defineChar) == std::string::npos)
        return line;
    std::string r;
    const char dc = settings_.defineChar;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] != dc) {
            r += line[i++];
            continue;
        }
        size_t j = i + 1;
        bool twice = j < line.size() && line[j] == dc;
        if (twice)
            ++j;
        size_t nameStart = j;
        while (j < line.size() && TextUtil::isIdentChar(static_cast<unsigned char>(line[j])))
            ++j;
        // With no name after it, the define character is copied unchanged, so "a & b" and a lone
        // "&&" stay as they are.
        if (j == nameStart) {
            r += line.substr(i, j - i);
            i = j;
            continue;
        }
        std::string name = line.substr(nameStart, j - nameStart);
        std::string key = TextUtil::upper(name);
        std::string value;
        auto it = defines_.find(key);
        if (it != defines_.end()) {
            value = it->second;
        } else {
            // The prompt and answer bypass out, so they appear even with TERMOUT OFF; end of input
            // gives an empty value.
            console_.write("Enter value for " + name + ": ");
            auto v = console_.readLine();
            if (!v)
                console_.write("\n");
            value = v ? *v : "";
            // Only the && form stores the prompted value; a single & asks again the next time the
            // name appears.
            if (twice)
                defines_[key] = value;
        }
        if (j < line.size() && line[j] == '.')
            ++j; // the concatenation character ends the name
        r += value;
        i = j;
    }
    return r;
}

// Reads lines until the source ends, EXIT runs, or a cancel stops a script. lines holds the
// substituted text and original the raw text for VERIFY. kind tells whether a SQL statement or a
// PL/SQL block is being collected; None means between statements, where client commands are
// recognised.
void Session::runSource(Source& source)
{
    std::vector<std::string> lines, original;
    Kind kind = Kind::None;
    bool inComment = false;
    StatementScanner scanner;
    bool unitDecided = false;
    // Moves the collected lines into the SQL buffer, where '/' or RUN can run them again. It
    // resets all collection state and runs the buffer when asked.
    auto finish = [&](bool run) {
        buffer_ = lines;
        bufferSource_ = original;
        bufferKind_ = kind;
        lines.clear();
        original.clear();
        kind = Kind::None;
        scanner.reset();
        unitDecided = false;
        if (run)
            runBuffer(false);
    };
    // A line of a SQL statement ending in "-" goes on with the next line, the hyphen dropped (a "--"
    // comment line keeps its hyphens).
    auto continued = [&](std::string& line, std::string& raw) {
        // A trailing "--", or a line whose trimmed text starts with "--", is left alone. Example:
        // "select 1 -" then "from dual" gives "select 1 from dual". Both the substituted and the
        // raw copy drop the hyphen.
        for (;;) {
            std::string t = TextUtil::trimRight(line);
            if (t.empty() || t.back() != '-' || (t.size() > 1 && t[t.size() - 2] == '-') ||
                TextUtil::trim(t).rfind("--", 0) == 0)
                return;
            line = t.substr(0, t.size() - 1);
            std::string r = TextUtil::trimRight(raw);
            raw = r.empty() || r.back() != '-' ? r : r.substr(0, r.size() - 1);
            // The line number shown stays at lines.size(), because the continued line has not yet
            // been pushed.
            auto more = nextLine(source, lines.size());
            if (!more)
                return;
            line += substitute(*more);
            raw += *more;
        }
    };
    // The loop tests cancelled_ before each line, so after a cancel every nested script's
    // runSource returns in turn.
    while (!exiting_ && !(cancelled_ && !source.interactive)) {
        if (source.interactive)
            cancelled_ = false; // a cancel ends the scripts; standard input goes on
        auto read = nextLine(source, lines.size());
        if (!read)
            break;
        std::string raw = *read;
        if (inComment) {
            if (raw.find("*/") != std::string::npos)
                inComment = false;
            continue;
        }
        std::string trimmed = TextUtil::trim(raw);
        std::string line;
        if (kind == Kind::None) {
            if (trimmed.empty() || trimmed.rfind("--", 0) == 0)
                continue;
            if (trimmed.rfind("/*", 0) == 0) {
                if (trimmed.find("*/", 2) == std::string::npos)
                    inComment = true;
                continue;
            }
            std::string first = leadingWord(trimmed);
            if (TextUtil::abbrev(first, "REMARK", 3) &&
                (trimmed.size() == first.size() ||
                 std::isspace(static_cast<unsigned char>(trimmed[first.size()]))))
                continue;
            // Between statements, a lone '/' reruns whatever is in the buffer and a lone '.' does
            // nothing.
            line = substitute(raw);
            std::string t = TextUtil::trim(line);
            if (t == "/") {
                runBuffer(true);
                continue;
            }
            if (t == ".")
                continue;
            std::string word = leadingWord(t);
            Kind start = Kind::None;
            // The first word sets the kind. SQL words or '(' start SQL; DECLARE, BEGIN or a
            // leading '<' start PL/SQL; SET TRANSACTION and SET ROLE are SQL; anything else is a
            // client command.
            if (t[0] == '(' || kSqlWords.count(word))
                start = Kind::Sql;
            else if (word == "DECLARE" || word == "BEGIN" || t[0] == '<')
                start = Kind::Plsql;
            else if (word == "SET") {
                auto w = TextUtil::splitWords(t);
                if (w.size() > 1 &&
                    (TextUtil::iequals(w[1], "TRANSACTION") || TextUtil::iequals(w[1], "ROLE")))
                    start = Kind::Sql;
            }
            if (start == Kind::None) {
                // SQL*Plus command; a trailing "-" continues it on the next line.
                while (t.size() > 1 && t.back() == '-' &&
                       std::isspace(static_cast<unsigned char>(t[t.size() - 2]))) {
                    auto more = nextLine(source, 0);
                    if (!more)
                        break;
                    t = TextUtil::trim(t.substr(0, t.size() - 1)) + " " + TextUtil::trim(substitute(*more));
                }
                // Commands run at once and never enter the buffer, so '/' afterwards reruns the
                // last statement, not the command.
                command(t, source);
                continue;
            }
            kind = start;
        } else {
            // Inside a statement every line is substituted. '/' ends and runs it, '.' ends it
            // without running, and a blank line ends SQL (not PL/SQL) unless SQLBLANKLINES is on.
            line = substitute(raw);
            std::string t = TextUtil::trim(line);
            if (t == "/") {
                finish(true);
                continue;
            }
            if (t == ".") {
                finish(false);
                continue;
            }
            if (t.empty() && kind == Kind::Sql && !settings_.sqlblanklines) {
                finish(false);
                continue;
            }
        }
        // Only SQL lines continue with '-'; PL/SQL lines are kept literally, because a trailing
        // '-' can be part of the code.
        if (kind == Kind::Sql)
            continued(line, raw);
        lines.push_back(line);
        original.push_back(raw);
        // A PL/SQL block ends only at '/' or '.'; its ';' characters are never terminators.
        if (kind != Kind::Sql)
            continue;
        // The scanner carries its state from line to line, which is why finish resets it. It
        // returns the offset of a ';' ending this line, or npos.
        const size_t semicolon = scanner.addLine(line);
        // A CREATE statement becomes PL/SQL collection as soon as unitType names a stored unit, so
        // the unit's inner ';' no longer end it. The continue skips the terminator check for that
        // line.
        if (!unitDecided && leadingWord(TextUtil::trim(lines[0])) == "CREATE") {
            // The unit keyword comes within the first few words; after them the question is settled.
            if (!PlsqlCompiler::unitType(TextUtil::join(lines, "\n")).empty()) {
                kind = Kind::Plsql;
                continue;
            }
            unitDecided = scanner.tokens() > 12;
        }
        // A ";" ending the last line ends the statement.
        if (semicolon == std::string::npos)
            continue;
        // The ';' and what follows are cut from both copies, so the buffer holds the statement
        // without its terminator. The raw line is cut at its own last ';', because substitution
        // can shift offsets.
        std::string& last = lines.back();
        last = TextUtil::trimRight(last.substr(0, semicolon));
        std::string& lastOriginal = original.back();
        auto semi = lastOriginal.rfind(';');
        if (semi != std::string::npos)
            lastOriginal = TextUtil::trimRight(lastOriginal.substr(0, semi));
        finish(true);
    }
    if (kind != Kind::None)
        finish(false); // a statement left open at the end of a file stays in the buffer
}

// The path is the quoted run or the first word, and the remaining words become &1, &2, and so on.
// A path without an extension gets ".sql". Example: "@@sub/x a" run from a script in "/s" reads
// "/s/sub/x.sql" with &1 = "a".
bool Session::startScript(const std::string& args, bool relative, const Source& from)
{
    // Restriction level 3 refuses nested scripts only, so the script given on the command line
    // still runs.
    if (restriction_ >= 3 && depth_ > 0) {
        out("SP2-0738: Restricted command \"" + std::string(relative ? "@@" : "@") + "\" not available\n");
        return false;
    }
    std::string rest = TextUtil::trim(args);
    std::string path;
    size_t i = 0;
    if (!rest.empty() && (rest[0] == '"' || rest[0] == '\'')) {
        char q = rest[0];
        size_t close = rest.find(q, 1);
        path = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        i = close == std::string::npos ? rest.size() : close + 1;
    } else {
        while (i < rest.size() && !std::isspace(static_cast<unsigned char>(rest[i])))
            ++i;
        path = rest.substr(0, i);
    }
    auto params = TextUtil::splitWords(rest.substr(std::min(i, rest.size())));
    if (path.empty()) {
        out("SP2-1506: START, @ or @@ command has no arguments\n");
        return false;
    }
    // Only @@ inside a script with a known folder joins a relative path to that folder; otherwise
    // the path is opened as given, relative to the process's working folder.
    if (relative && !from.interactive && !from.dir.empty() && !ScriptPath::isAbsolute(path))
        path = ScriptPath::join(from.dir, path);
    if (!ScriptPath::hasExtension(path))
        path += ".sql";
    // The depth is checked before the file is opened: with 20 scripts open, a 21st is refused.
    if (depth_ >= 20) {
        out("SP2-0309: SQL*Plus command procedures may only be nested to a depth of 20.\n");
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    struct stat st;
    // The stream must open and stat must find a regular file. errno, or 2 when errno is zero,
    // becomes the OSCODE for EXIT OSCODE, and osError applies WHENEVER OSERROR.
    if (!in || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        lastOsCode_ = errno ? errno : 2;
        out("SP2-0310: unable to open file \"" + path + "\"\n");
        osError();
        return false;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string content = ss.str(); // the bytes as written: the client's character set applies
    Source script;
    size_t pos = 0;
    // Lines split on '\n' with a trailing '\r' dropped, so CRLF files read like LF ones. A final
    // newline adds no empty line, and an empty file gives no lines.
    while (pos < content.size()) {
        size_t nl = content.find('\n', pos);
        std::string l = content.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        script.lines.push_back(l);
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    script.dir = ScriptPath::folderOf(path);
    // Parameters overwrite &1, &2, ... for the whole session and are not restored afterwards.
    // Higher-numbered ones left by an earlier script stay defined.
    for (size_t k = 0; k < params.size(); ++k)
        defines_[std::to_string(k + 1)] = params[k];
    // depth_ is raised only for the nested run; it controls TERMOUT, the nesting limit and the
    // level-3 restriction.
    ++depth_;
    runSource(script);
    --depth_;
    return true;
}

// ---------------------------------------------------------------- SQL*Plus commands

bool Session::command(const std::string& line, Source& source)
{
    // "@@" must be tested before "@", since both start with '@'. Neither needs a blank before its
    // path.
    std::string t = line;
    if (t.rfind("@@", 0) == 0)
        return startScript(t.substr(2), true, source);
    if (t[0] == '@')
        return startScript(t.substr(1), false, source);
    std::string word = TextUtil::firstWord(t);
    // args is the text after the first occurrence of the word; find locates it past any leading
    // blanks.
    std::string args = TextUtil::trim(t.substr(std::min(t.size(), t.find(word) + word.size())));
    std::string w = TextUtil::upper(word);
    // A trailing ";" is allowed after most SQL*Plus commands.
    std::string argsNoSemi = args;
    // PROMPT, DEFINE, ACCEPT and START get args with any ';' kept, because for them it can be part
    // of the text.
    if (!argsNoSemi.empty() && argsNoSemi.back() == ';')
        argsNoSemi = TextUtil::trimRight(argsNoSemi.substr(0, argsNoSemi.size() - 1));
    if (!w.empty() && w.back() == ';')
        w.pop_back();

    if (TextUtil::abbrev(w, "START", 3))
        return startScript(args, false, source);
    if (w == "EXIT" || w == "QUIT") {
        exitCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "PROMPT", 3)) {
        out(args + "\n");
        return true;
    }
    if (TextUtil::abbrev(w, "SET", 3)) {
        setCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "DEFINE", 3)) {
        defineCommand(args);
        return true;
    }
    if (TextUtil::abbrev(w, "UNDEFINE", 5)) {
        for (const auto& n : TextUtil::splitWords(argsNoSemi))
            defines_.erase(TextUtil::upper(n));
        return true;
    }
    if (TextUtil::abbrev(w, "CONNECT", 4)) {
        connectCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "DISCONNECT", 4)) {
        disconnect(true);
        return true;
    }
    if (TextUtil::abbrev(w, "SHOW", 3)) {
        showCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "SPOOL", 3)) {
        if (restriction_ >= 2) {
            out("SP2-0738: Restricted command \"" + word + "\" not available\n");
            return true;
        }
        spoolCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "WHENEVER", 5)) {
        wheneverCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "ACCEPT", 3)) {
        acceptCommand(args);
        return true;
    }
    if (TextUtil::abbrev(w, "DESCRIBE", 4)) {
        describeCommand(argsNoSemi);
        return true;
    }
    // EXECUTE wraps its text as an anonymous block, so "EXEC p(1)" runs "BEGIN p(1); END;". It
    // also replaces the buffer, so a later '/' runs the block again.
    if (TextUtil::abbrev(w, "EXECUTE", 4)) {
        std::string stmt = TextUtil::trim(args);
        if (stmt.empty() || stmt.back() != ';')
            stmt += ";";
        buffer_ = {"BEGIN " + stmt + " END;"};
        bufferSource_ = buffer_;
        bufferKind_ = Kind::Plsql;
        runBuffer(true);
        return true;
    }
    // RUN accepts only R, RU or RUN. It lists the buffer with a '*' after the last line number and
    // then runs it.
    if (TextUtil::abbrev(w, "RUN", 1) && w.size() <= 3 && std::string("RUN").rfind(w, 0) == 0) {
        for (size_t k = 0; k < buffer_.size(); ++k) {
            char num[32];
            std::snprintf(num, sizeof num, "%3zu%c ", k + 1, k + 1 == buffer_.size() ? '*' : ' ');
            out(num + buffer_[k] + "\n");
        }
        runBuffer(true);
        return true;
    }
    if (TextUtil::abbrev(w, "COLUMN", 3)) {
        columnCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "VARIABLE", 3)) {
        variableCommand(argsNoSemi);
        return true;
    }
    if (TextUtil::abbrev(w, "PRINT", 3)) {
        printCommand(argsNoSemi);
        return true;
    }
    // "!cmd" runs like HOST; the restriction message then names "!".
    if (TextUtil::abbrev(w, "HOST", 2) || t[0] == '!') {
        hostCommand(t[0] == '!' ? std::string("!") : word, t[0] == '!' ? TextUtil::trim(t.substr(1)) : args);
        return true;
    }
    // Only CLEAR COLUMNS has an effect; other CLEAR targets are accepted silently.
    if (TextUtil::abbrev(w, "CLEAR", 2)) {
        if (TextUtil::abbrev(TextUtil::upper(argsNoSemi), "COLUMNS", 3))
            settings_.columns.clear();
        return true;
    }
    // Commands in this table are accepted and do nothing, so scripts that use them run without
    // errors.
    static const std::pair<const char*, size_t> ignored[] = {
        {"BREAK", 3},    {"COMPUTE", 4},   {"TTITLE", 3},    {"BTITLE", 3},  {"PAUSE", 3},     {"TIMING", 4},
        {"PASSWORD", 4}, {"REPHEADER", 4}, {"REPFOOTER", 4}, {"ARCHIVE", 4}, {"ATTRIBUTE", 4}, {"STORE", 3},
        {"HISTORY", 4},  {"RECOVER", 7},   {"SHUTDOWN", 8},  {"STARTUP", 7}, {"COPY", 4}};
    for (const auto& [name, len] : ignored)
        if (TextUtil::abbrev(w, name, len))
            return true;
    if (w == "$")
        return true;
    // The message quotes the first 10 display columns of the line.
    std::string start = TextUtil::takeColumns(t, 10);
    out("SP2-0734: unknown command beginning \"" + start + "...\" - rest of line ignored.\n");
    return false;
}

// Reads name/value pairs, each option taking two words. SERVEROUTPUT also skips its SIZE, FORMAT
// and wrap clauses. An unknown name stops the rest with SP2-0158; names in the known table are
// accepted and ignored.
void Session::setCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    size_t i = 0;
    while (i < w.size()) {
        std::string name = TextUtil::upper(w[i]);
        std::string value = i + 1 < w.size() ? w[i + 1] : "";
        std::string v = TextUtil::upper(value);
        bool on = v == "ON";
        auto number = [&](int& target) {
            if (TextUtil::isInteger(value))
                target = std::atoi(value.c_str());
        };
        // The index moves past the pair before matching, so for an unknown option w[i - 2] is its
        // name.
        i += 2;
        if (TextUtil::abbrev(name, "ECHO", 3)) {
            settings_.echo = on;
        } else if (TextUtil::abbrev(name, "FEEDBACK", 4)) {
            // ON means feedback from 1 row on, and n > 0 sets that threshold. 0 turns feedback off
            // but keeps the old threshold for a later ON.
            if (on) {
                settings_.feedbackOn = true;
                settings_.feedbackRows = 1;
            } else if (v == "OFF") {
                settings_.feedbackOn = false;
            } else if (TextUtil::isInteger(value)) {
                int n = std::atoi(value.c_str());
                settings_.feedbackOn = n > 0;
                settings_.feedbackRows = n > 0 ? n : settings_.feedbackRows;
            }
        } else if (TextUtil::abbrev(name, "DEFINE", 3) || TextUtil::abbrev(name, "SCAN", 3)) {
            // SET DEFINE ON restores '&', while SET SCAN ON keeps the current character. A
            // single-character value switches substitution on with that character.
            if (on || v == "OFF") {
                settings_.defineOn = on;
                if (on && name[0] == 'D')
                    settings_.defineChar = '&';
            } else if (value.size() == 1) {
                settings_.defineOn = true;
                settings_.defineChar = value[0];
            }
        } else if (TextUtil::abbrev(name, "SERVEROUTPUT", 9)) {
            settings_.serveroutput = on;
            while (i < w.size()) {
                std::string o = TextUtil::upper(w[i]);
                if (o == "SIZE" || TextUtil::abbrev(o, "FORMAT", 3))
                    i += 2;
                else if (o == "UNLIMITED" || o == "WRAPPED" || o == "TRUNCATED" || o == "WORD_WRAPPED")
                    i += 1;
                else
                    break;
            }
        } else if (TextUtil::abbrev(name, "HEADING", 3)) {
            settings_.heading = on;
        } else if (TextUtil::abbrev(name, "PAGESIZE", 5)) {
            // A value that is not an integer leaves the setting unchanged, without a message.
            number(settings_.pagesize);
        } else if (TextUtil::abbrev(name, "LINESIZE", 3)) {
            number(settings_.linesize);
        } else if (TextUtil::abbrev(name, "NUMWIDTH", 3)) {
            number(settings_.numwidth);
        } else if (TextUtil::abbrev(name, "VERIFY", 3)) {
            settings_.verify = on;
        } else if (TextUtil::abbrev(name, "TERMOUT", 4)) {
            settings_.termout = on;
        } else if (TextUtil::abbrev(name, "SQLBLANKLINES", 5)) {
            settings_.sqlblanklines = on;
        } else if (TextUtil::abbrev(name, "COLSEP", 4)) {
            settings_.colsep = value;
        } else {
            static const std::pair<const char*, size_t> known[] = {{"AUTOCOMMIT", 4},
                                                                   {"TIMING", 3},
                                                                   {"TIME", 2},
                                                                   {"TRIMSPOOL", 5},
                                                                   {"TRIMOUT", 5},
                                                                   {"TAB", 3},
                                                                   {"WRAP", 3},
                                                                   {"NEWPAGE", 3},
                                                                   {"LONG", 4},
                                                                   {"LONGCHUNKSIZE", 5},
                                                                   {"SQLPROMPT", 4},
                                                                   {"ESCAPE", 3},
                                                                   {"CONCAT", 3},
                                                                   {"ARRAYSIZE", 4},
                                                                   {"EMBEDDED", 3},
                                                                   {"UNDERLINE", 3},
                                                                   {"HEADSEP", 5},
                                                                   {"APPINFO", 2},
                                                                   {"SHOWMODE", 4},
                                                                   {"NULL", 4},
                                                                   {"MARKUP", 4},
                                                                   {"SQLTERMINATOR", 6},
                                                                   {"NUMFORMAT", 4},
                                                                   {"FLUSH", 3},
                                                                   {"PAUSE", 3},
                                                                   {"RECSEP", 4},
                                                                   {"RECSEPCHAR", 7},
                                                                   {"SUFFIX", 3},
                                                                   {"SQLCASE", 4},
                                                                   {"SQLCONTINUE", 5},
                                                                   {"SQLNUMBER", 4},
                                                                   {"SQLPREFIX", 6},
                                                                   {"DESCRIBE", 4},
                                                                   {"AUTOPRINT", 5},
                                                                   {"BLOCKTERMINATOR", 3},
                                                                   {"CMDSEP", 4},
                                                                   {"COPYCOMMIT", 5},
                                                                   {"DOCUMENT", 3},
                                                                   {"EDITFILE", 5},
                                                                   {"EXITCOMMIT", 5},
                                                                   {"FLAGGER", 4},
                                                                   {"LOBOFFSET", 4},
                                                                   {"LOGSOURCE", 4},
                                                                   {"MAXDATA", 4},
                                                                   {"SQLPLUSCOMPATIBILITY", 5},
                                                                   {"ERRORLOGGING", 9},
                                                                   {"HISTORY", 4},
                                                                   {"LOBPREFETCH", 7},
                                                                   {"ROWPREFETCH", 7},
                                                                   {"STATEMENTCACHE", 7},
                                                                   {"COLINVISIBLE", 6},
                                                                   {"SECUREDCOL", 6},
                                                                   {"XQUERY", 6},
                                                                   {"SHIFTINOUT", 5},
                                                                   {"VERIFY", 3}};
            bool found = false;
            for (const auto& [k, len] : known)
                found = found || TextUtil::abbrev(name, k, len);
            if (!found) {
                out("SP2-0158: unknown SET option \"" + w[i - 2] + "\"\n");
                return;
            }
            if (TextUtil::abbrev(name, "AUTOTRACE", 5))
                return;
        }
    }
}

void Session::showCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    std::string what = w.empty() ? "" : TextUtil::upper(w[0]);
    // The rest of args after its first blank or tab names the unit. With nothing after SHOW
    // ERRORS, the last compiled unit is used.
    if (TextUtil::abbrev(what, "ERRORS", 3)) {
        showErrors(TextUtil::trim(args.substr(std::min(
            args.size(),
            args.find_first_of(" \t") == std::string::npos ? args.size() : args.find_first_of(" \t")))));
        return;
    }
    if (what == "USER") {
        out(db_.isOpen() ? "USER is \"" + db_.user() + "\"\n" : "USER is \"\"\n");
        return;
    }
    auto onOff = [](bool b) { return b ? std::string("ON") : std::string("OFF"); };
    if (TextUtil::abbrev(what, "ECHO", 3))
        out("echo " + onOff(settings_.echo) + "\n");
    else if (TextUtil::abbrev(what, "FEEDBACK", 4))
        out(settings_.feedbackOn
                ? "FEEDBACK ON for " + std::to_string(settings_.feedbackRows) + " or more rows\n"
                : std::string("feedback OFF\n"));
    else if (TextUtil::abbrev(what, "SERVEROUTPUT", 9))
        out("serveroutput " + onOff(settings_.serveroutput) + "\n");
    else if (TextUtil::abbrev(what, "PAGESIZE", 5))
        out("pagesize " + std::to_string(settings_.pagesize) + "\n");
    else if (TextUtil::abbrev(what, "LINESIZE", 3))
        out("linesize " + std::to_string(settings_.linesize) + "\n");
    else if (TextUtil::abbrev(what, "VERIFY", 3))
        out("verify " + onOff(settings_.verify) + "\n");
    else if (TextUtil::abbrev(what, "DEFINE", 3))
        out(settings_.defineOn ? std::string("define \"") + settings_.defineChar + "\"\n"
                               : std::string("define OFF\n"));
    else if (TextUtil::abbrev(what, "HEADING", 3))
        out("heading " + onOff(settings_.heading) + "\n");
    else
        out("SP2-0158: unknown SHOW option \"" + (w.empty() ? std::string() : w[0]) + "\"\n");
}

// With an argument of the form [type] [owner.]name, that unit is reported. Without a type, the
// first type the catalog holds the name under is used, in the listed order, so PACKAGE BODY is
// tried before PACKAGE.
void Session::showErrors(const std::string& args)
{
    if (!db_.isOpen()) {
        out("SP2-0640: Not connected\n");
        return;
    }
    auto w = TextUtil::splitWords(args);
    std::string owner = lastUnitOwner_.empty() ? db_.schema() : lastUnitOwner_;
    std::string name = lastUnitName_, type = lastUnitType_;
    ObjectCatalog catalog(db_);
    if (!w.empty()) {
        name = TextUtil::upper(w.back());
        owner = db_.schema();
        auto dot = name.find('.');
        if (dot != std::string::npos) {
            owner = name.substr(0, dot);
            name = name.substr(dot + 1);
        }
        type.clear();
        for (size_t k = 0; k + 1 < w.size(); ++k)
            type += (type.empty() ? "" : " ") + TextUtil::upper(w[k]);
        // An explicit type is the words before the name joined with single spaces, so "PACKAGE
        // BODY p" gives type "PACKAGE BODY".
        if (type.empty())
            for (const char* t :
                 {"PROCEDURE", "FUNCTION", "PACKAGE BODY", "PACKAGE", "TRIGGER", "TYPE BODY", "TYPE"})
                if (catalog.find(owner, name, t)) {
                    type = t;
                    break;
                }
    }
    auto errors = name.empty() ? std::vector<ObjectCatalog::Error>{} : catalog.errors(owner, name, type);
    if (errors.empty()) {
        out("No errors.\n");
        return;
    }
    // The owner is shown only when it differs from the logged-on user.
    std::string text = "Errors for " + type + " " + (owner == db_.user() ? "" : owner + ".") + name +
                       ":\n\nLINE/COL ERROR\n-------- " + std::string(65, '-') + "\n";
    for (const auto& e : errors) {
        // LINE/COL is padded to 8 columns, or gets one space when wider. Text wraps at 65 columns
        // to match the dashes, with later lines indented 9 to sit under it.
        std::string where = std::to_string(e.line) + "/" + std::to_string(e.col);
        where += std::string(where.size() < 8 ? 8 - where.size() : 1, ' ');
        auto lines = wrapWords(e.text, 65);
        for (size_t k = 0; k < lines.size(); ++k)
            text += (k == 0 ? where + " " : std::string(9, ' ')) + lines[k] + "\n";
    }
    out(charset_.toClient(text));
}

// Settings are keyed by the bare upper-cased name, so "t.col" and "col" share one entry.
void Session::columnCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    if (w.empty())
        return;
    std::string name = TextUtil::upper(w[0]);
    auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name = name.substr(dot + 1);
    // operator[] creates the entry on first mention, so a COLUMN command that later fails on an
    // unknown option still leaves it.
    Settings::Column& c = settings_.columns[name];
    for (size_t k = 1; k < w.size(); ++k) {
        std::string o = TextUtil::upper(w[k]);
        auto value = [&]() { return k + 1 < w.size() ? w[++k] : std::string(); };
        if (TextUtil::abbrev(o, "NEW_VALUE", 5)) {
            c.newValue = TextUtil::upper(value());
        } else if (TextUtil::abbrev(o, "OLD_VALUE", 5)) {
            c.oldValue = TextUtil::upper(value());
        } else if (TextUtil::abbrev(o, "NOPRINT", 5)) {
            c.noprint = true;
        } else if (TextUtil::abbrev(o, "PRINT", 5)) {
            c.noprint = false;
        } else if (TextUtil::abbrev(o, "HEADING", 3)) {
            c.heading = value();
        } else if (TextUtil::abbrev(o, "FORMAT", 3)) {
            std::string f = TextUtil::upper(value());
            // FORMAT Annn sets a text width and drops any number mask; any other format is stored
            // upper-cased as a number mask.
            if (!f.empty() && f[0] == 'A') {
                c.width = std::atoi(f.c_str() + 1);
                c.numberMask.clear();
            } else {
                c.numberMask = f;
            }
        } else if (o == "CLEAR") {
            settings_.columns.erase(name);
            return;
        } else if (o == "ON" || o == "OFF" || TextUtil::abbrev(o, "WRAPPED", 3) ||
                   TextUtil::abbrev(o, "WORD_WRAPPED", 3) || TextUtil::abbrev(o, "TRUNCATED", 3) ||
                   TextUtil::abbrev(o, "NULL", 2) || TextUtil::abbrev(o, "JUSTIFY", 2) ||
                   TextUtil::abbrev(o, "FOLD_AFTER", 6) || TextUtil::abbrev(o, "FOLD_BEFORE", 6) ||
                   TextUtil::abbrev(o, "ENTMAP", 3) || TextUtil::abbrev(o, "LIKE", 3) ||
                   TextUtil::abbrev(o, "ALIAS", 3)) {
            // Of the accepted-but-ignored options, these take a value, which is skipped too.
            if (TextUtil::abbrev(o, "NULL", 2) || TextUtil::abbrev(o, "JUSTIFY", 2) ||
                TextUtil::abbrev(o, "LIKE", 3) || TextUtil::abbrev(o, "ALIAS", 3) ||
                TextUtil::abbrev(o, "ENTMAP", 3))
                ++k;
        } else {
            out("SP2-0158: unknown COLUMN option \"" + w[k] + "\"\n");
            return;
        }
    }
}

// With no words, every bind is listed; with one word, that bind is shown or reported as
// undeclared.
void Session::variableCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    if (w.empty()) {
        for (const auto& [name, b] : binds_)
            out("\nvariable   " + name + "\ndatatype   " + b.type + "\n");
        return;
    }
    std::string name = TextUtil::upper(w[0]);
    if (w.size() == 1) {
        auto it = binds_.find(name);
        if (it == binds_.end())
            out("SP2-0559: Bind variable \"" + w[0] + "\" not declared.\n");
        else
            out("variable   " + name + "\ndatatype   " + it->second.type + "\n");
        return;
    }
    // VARIABLE name type [= value]
    std::string rest = TextUtil::trim(args.substr(args.find(w[0]) + w[0].size()));
    std::string type = rest, init;
    auto eq = rest.find('=');
    if (eq != std::string::npos) {
        type = TextUtil::trim(rest.substr(0, eq));
        init = TextUtil::trim(rest.substr(eq + 1));
    }
    std::string t = TextUtil::upper(type);
    // The base type is the text before '(' or a blank, so "VARCHAR2(20)" is checked as VARCHAR2
    // while b.type keeps the whole text.
    std::string base = t.substr(0, t.find_first_of("( "));
    static const char* known[] = {"NUMBER",       "CHAR",          "NCHAR", "VARCHAR2",
                                  "NVARCHAR2",    "CLOB",          "NCLOB", "REFCURSOR",
                                  "BINARY_FLOAT", "BINARY_DOUBLE", "BLOB",  "BOOLEAN"};
    bool ok = false;
    for (const char* k : known)
        ok = ok || base == k;
    if (!ok) {
        out("Usage: VAR[IABLE] [ <variable> [ NUMBER | CHAR | CHAR (n [CHAR|BYTE]) |\n"
            "                    VARCHAR2 (n [CHAR|BYTE]) | NCHAR | NCHAR (n) |\n"
            "                    NVARCHAR2 (n) | CLOB | NCLOB | BLOB | BFILE\n"
            "                    REFCURSOR | BINARY_FLOAT | BINARY_DOUBLE | BOOLEAN ] ]\n");
        return;
    }
    Bind b;
    b.type = t;
    // NUMBER, BINARY_FLOAT and BINARY_DOUBLE values are later inlined into SQL unquoted.
    b.numeric = base == "NUMBER" || base == "BINARY_FLOAT" || base == "BINARY_DOUBLE";
    if (!init.empty()) {
        // A quoted initial value is unquoted with TextUtil::literalValue; other text is stored as
        // written.
        if (init.size() >= 2 && init.front() == '\'' && init.back() == '\'')
            init = TextUtil::literalValue(init);
        b.value = init;
    }
    binds_[name] = b;
}

// Names may be given with or without ':'. The first undeclared name stops the command before
// anything prints, and with no names every bind prints.
void Session::printCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    std::vector<std::string> names;
    if (w.empty())
        for (const auto& [name, b] : binds_)
            names.push_back(name);
    for (const auto& n : w) {
        std::string name = TextUtil::upper(n[0] == ':' ? n.substr(1) : n);
        if (!binds_.count(name)) {
            out("SP2-0552: Bind variable \"" + name + "\" not declared.\n");
            return;
        }
        names.push_back(name);
    }
    for (const auto& name : names) {
        const Bind& b = binds_[name];
        std::string decl = b.numeric ? "NUMBER" : b.type;
        ResultPrinter printer(settings_, {{name, decl, false}});
        ResultPrinter::Cell cell;
        cell.text = b.value;
        // A value counts as numeric only when strtod consumes the whole text. "12abc" is printed
        // as text even in a NUMBER variable.
        cell.numeric = b.numeric && b.value && TextUtil::isInteger(*b.value);
        if (b.numeric && b.value) {
            char* end = nullptr;
            cell.number = std::strtod(b.value->c_str(), &end);
            cell.numeric = end && *end == '\0';
            cell.integer = TextUtil::isInteger(*b.value);
        }
        printer.addRow({cell});
        // PRINT shows the value without the query feedback.
        Settings quiet = settings_;
        quiet.feedbackOn = false;
        ResultPrinter shown(quiet, {{name, decl, false}});
        shown.addRow({cell});
        out(charset_.toClient(shown.render()));
    }
}

// HOST is refused at restriction level 1 or higher. A trailing ';' is dropped, and an empty
// command does nothing.
void Session::hostCommand(const std::string& word, const std::string& args)
{
    if (restriction_ >= 1) {
        out("SP2-0738: Restricted command \"" + word + "\" not available\n");
        return;
    }
    std::string cmd = TextUtil::trim(args);
    if (!cmd.empty() && cmd.back() == ';')
        cmd.pop_back();
    if (cmd.empty())
        return; // an interactive shell has no input to read here
    // Output so far is flushed first, so it appears before anything the child writes.
    console_.flush();
#ifdef _WIN32
    // Through the command interpreter, as the client on Windows runs it; standard input is the
    // null device, so the command cannot take the script's input.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE null = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                              OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = null;
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process = {};
    std::string line = "cmd.exe /c " + cmd;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                       &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        out("SP2-0425: Unable to execute the HOST command\n");
    }
    if (null != INVALID_HANDLE_VALUE)
        CloseHandle(null);
#else
    // The child reads /dev/null as standard input, so it cannot consume the script's lines, and
    // exits with 127 if sh cannot start. The parent waits, retrying when a signal interrupts
    // waitpid; the exit status is not used.
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    } else {
        out("SP2-0425: Unable to execute the HOST command\n");
    }
#endif
}

// Returns the first ":name" whose name is not declared. A ':' directly after a word other than IN
// is skipped, and NEW and OLD are left for triggers.
std::optional<std::string> Session::undeclaredBind(const std::string& text) const
{
    auto toks = SqlLexer(text).significant();
    for (size_t k = 0; k + 1 < toks.size(); ++k)
        if (toks[k].isSymbol(":") && toks[k + 1].kind == SqlToken::Word &&
            !(k > 0 && toks[k - 1].kind == SqlToken::Word && toks[k - 1].isWord("IN") == false &&
              toks[k - 1].offset + toks[k - 1].text.size() == toks[k].offset) &&
            !binds_.count(toks[k + 1].upper) && toks[k + 1].upper != "NEW" && toks[k + 1].upper != "OLD")
            return toks[k + 1].upper;
    return std::nullopt;
}

// Inlines declared binds as literals: NULL when unset, numbers as written, text quoted by
// quoteLiteral. Example: with :n = 5, "select :n from dual" becomes "select 5 from dual".
// Undeclared names stay as written.
std::string Session::withBinds(const std::string& text) const
{
    if (text.find(':') == std::string::npos || binds_.empty())
        return text;
    SqlLexer lexer(text);
    std::string r;
    const auto& all = lexer.all();
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i].isSymbol(":") && i + 1 < all.size() && all[i + 1].kind == SqlToken::Word &&
            binds_.count(all[i + 1].upper)) {
            const Bind& b = binds_.at(all[i + 1].upper);
            r += !b.value ? "NULL" : b.numeric ? *b.value : TextUtil::quoteLiteral(*b.value);
            ++i;
            continue;
        }
        r += all[i].text;
    }
    return r;
}

// Without '=', one variable is shown, its name padded to 15 characters. With '=', a quoted value
// keeps its blanks without the quotes; otherwise only the first word is kept, so "DEFINE x = a b"
// stores "a".
void Session::defineCommand(const std::string& args)
{
    std::string a = TextUtil::trim(args);
    auto show = [&](const std::string& key) {
        std::string n = key;
        n += std::string(n.size() < 15 ? 15 - n.size() : 0, ' ');
        out("DEFINE " + n + " = \"" + defines_[key] + "\" (CHAR)\n");
    };
    if (a.empty()) {
        for (const auto& [k, v] : defines_)
            show(k);
        return;
    }
    auto eq = a.find('=');
    if (eq == std::string::npos) {
        std::string key = TextUtil::upper(TextUtil::trim(a));
        if (defines_.count(key))
            show(key);
        else
            out("SP2-0135: symbol " + TextUtil::lower(key) + " is UNDEFINED\n");
        return;
    }
    std::string key = TextUtil::upper(TextUtil::trim(a.substr(0, eq)));
    std::string value = TextUtil::trim(a.substr(eq + 1));
    if (value.size() >= 2 && (value[0] == '\'' || value[0] == '"') && value.back() == value[0])
        value = value.substr(1, value.size() - 2);
    else
        value = TextUtil::firstWord(value);
    defines_[key] = value;
}

// Without arguments it reports whether spooling is on. OFF and OUT stop it, and a name without an
// extension gets ".lst".
void Session::spoolCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    if (w.empty()) {
        out(console_.spooling() ? "currently spooling\n" : "not spooling currently\n");
        return;
    }
    std::string target = w[0];
    if (TextUtil::iequals(target, "OFF") || TextUtil::iequals(target, "OUT")) {
        if (!console_.spooling())
            out("not spooling currently\n");
        console_.stopSpool();
        return;
    }
    // A second word that abbreviates APPEND adds to an existing file instead of replacing it.
    bool append = w.size() > 1 && TextUtil::abbrev(w[1], "APPEND", 3);
    if (!ScriptPath::hasExtension(target))
        target += ".lst";
    if (!console_.spool(target, append)) {
        out("SP2-0606: Cannot create SPOOL file \"" + target + "\"\n");
        osError();
    }
}

// Form: WHENEVER SQLERROR|OSERROR EXIT [code] [COMMIT|ROLLBACK|NONE], or CONTINUE with an optional
// transaction word. EXIT without a transaction word defaults to COMMIT.
void Session::wheneverCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    if (w.size() < 2) {
        out("SP2-0591: WHENEVER command needs SQLERROR or OSERROR\n");
        return;
    }
    std::string which = TextUtil::upper(w[0]);
    ErrorAction a;
    std::string action = TextUtil::upper(w[1]);
    size_t k = 2;
    if (action == "EXIT") {
        a.exit = true;
        if (k < w.size() && TextUtil::upper(w[k]) != "COMMIT" && TextUtil::upper(w[k]) != "ROLLBACK")
            a.code = w[k++];
    } else if (action != "CONTINUE") {
        out("SP2-0591: Unable to allocate dynamic space needed (" + w[1] + ")\n");
        return;
    }
    // NONE is stored as an empty transaction, which onSqlError and osError treat as doing nothing.
    if (k < w.size()) {
        std::string txn = TextUtil::upper(w[k]);
        a.txn = txn == "NONE" ? "" : txn;
    } else if (a.exit) {
        a.txn = "COMMIT";
    }
    if (which == "SQLERROR")
        sqlError_ = a;
    else if (which == "OSERROR")
        osError_ = a;
}

// The words COMMIT and ROLLBACK choose the transaction, and any other word is the code. When words
// repeat, the last of each kind wins.
void Session::exitCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    std::string code = "SUCCESS", txn = "COMMIT";
    for (const auto& word : w) {
        std::string u = TextUtil::upper(word);
        if (u == "COMMIT" || u == "ROLLBACK")
            txn = u;
        else
            code = word;
    }
    exitWith(code, txn);
}

// Codes resolve in this order: SUCCESS, FAILURE, WARNING, SQL.SQLCODE, OSCODE, :bind, integer,
// then a substitution variable. Anything else gives 0.
void Session::exitWith(const std::string& codeText, const std::string& txn)
{
    std::string c = TextUtil::upper(codeText);
    int code = 0;
    if (c == "SUCCESS")
        code = 0;
    else if (c == "FAILURE")
        code = 1;
    else if (c == "WARNING")
        code = 2;
    else if (c == "SQL.SQLCODE")
        code = lastSqlCode_;
    else if (c == "OSCODE")
        code = lastOsCode_;
    else if (c.size() > 1 && c[0] == ':' && binds_.count(c.substr(1)) && binds_[c.substr(1)].value &&
             TextUtil::isInteger(*binds_[c.substr(1)].value))
        code = std::atoi(binds_[c.substr(1)].value->c_str());
    else if (TextUtil::isInteger(c))
        code = std::atoi(c.c_str());
    else if (defines_.count(c) && TextUtil::isInteger(defines_[c]))
        code = std::atoi(defines_[c].c_str());
    // Only ROLLBACK is acted on here; otherwise disconnect commits.
    if (db_.isOpen()) {
        if (txn == "ROLLBACK")
            db_.rollback();
        disconnect(true);
    }
    exiting_ = true;
    // The code is kept to 8 bits, so 256 gives 0 and -1 gives 255.
    exitCode_ = code & 255;
}

// The value goes into defines_ under the upper-cased name. FORMAT and its value are skipped, and
// an empty answer takes DEFAULT when one was given.
void Session::acceptCommand(const std::string& args)
{
    auto w = TextUtil::splitWords(args);
    if (w.empty())
        return;
    std::string var = TextUtil::upper(w[0]), prompt, def;
    bool hasDefault = false;
    for (size_t k = 1; k < w.size(); ++k) {
        std::string u = TextUtil::upper(w[k]);
        if (TextUtil::abbrev(u, "PROMPT", 3) && k + 1 < w.size())
            prompt = w[++k];
        else if (TextUtil::abbrev(u, "DEFAULT", 3) && k + 1 < w.size()) {
            def = w[++k];
            hasDefault = true;
        } else if (TextUtil::abbrev(u, "FORMAT", 3) && k + 1 < w.size())
            ++k;
    }
    // The prompt and answer bypass out, so ACCEPT still asks with TERMOUT OFF; end of input gives
    // an empty value.
    console_.write(prompt);
    auto v = console_.readLine();
    if (!v)
        console_.write("\n");
    std::string value = v ? *v : "";
    if (value.empty() && hasDefault)
        value = def;
    defines_[var] = value;
}

void Session::describeCommand(const std::string& args)
{
    if (!db_.isOpen()) {
        out("SP2-0640: Not connected\n");
        return;
    }
    std::string name = TextUtil::upper(charset_.toDatabase(TextUtil::trim(args)));
    std::string schema;
    auto dot = name.find('.');
    if (dot != std::string::npos) {
        schema = name.substr(0, dot);
        name = name.substr(dot + 1);
    }
    // Without a catalog entry the upper-cased name itself is looked up as a table.
    if (auto physical = ObjectCatalog(db_).table(schema, name))
        name = *physical;
    sqlite3_stmt* st = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db_.handle(), "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", -1,
                           &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            std::string col = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            const unsigned char* type = sqlite3_column_text(st, 1);
            bool notNull = sqlite3_column_int(st, 2) != 0 || sqlite3_column_int(st, 3) != 0;
            std::string row = " " + col;
            // Names shorter than 41 characters are padded so that NOT NULL starts under "Null?" in
            // the heading; longer names get one space.
            row += std::string(col.size() < 41 ? 42 - col.size() : 1, ' ');
            row += notNull ? "NOT NULL " : std::string(9, ' ');
            row += TextUtil::upper(type ? reinterpret_cast<const char*>(type) : "");
            text += TextUtil::trimRight(row) + "\n";
        }
    }
    sqlite3_finalize(st);
    if (text.empty()) {
        out("ERROR:\nORA-04043: object " + TextUtil::trim(args) + " does not exist\n\n\n");
        return;
    }
    out(" Name" + std::string(38, ' ') + "Null?    Type\n " + std::string(41, '-') + " -------- " +
        std::string(28, '-') + "\n" + charset_.toClient(text));
}

// ---------------------------------------------------------------- statements

void Session::feedback(const std::string& text)
{
    // An empty feedback text prints nothing, even with FEEDBACK on.
    if (settings_.feedbackOn && !text.empty())
        out("\n" + text + "\n\n");
}

// Prints the offending line with a '*' under the error column, then "ERROR at line n".
void Session::reportError(const OraError& e, const std::vector<std::string>& lines)
{
    // For ORA-06550 the line and column are read from the message. A line outside the buffer falls
    // back to 1, and a column below 1 to 1.
    int line = e.line, col = e.col;
    // SQL*Plus points at the place a PL/SQL compilation error names.
    if (e.text.rfind("ORA-06550: line ", 0) == 0)
        std::sscanf(e.text.c_str(), "ORA-06550: line %d, column %d", &line, &col);
    // The fallback keeps the lines[] index in range for any line number the error carries.
    if (line < 1 || size_t(line) > lines.size())
        line = 1;
    if (col < 1)
        col = 1;
    std::string text;
    if (!lines.empty())
        text += lines[size_t(line - 1)] + "\n" + std::string(size_t(col - 1), ' ') + "*\n";
    text += "ERROR at line " + std::to_string(line) + ":\n" + charset_.toClient(e.text) + "\n\n\n";
    out(text);
}

// Records the code for EXIT SQL.SQLCODE and then applies WHENEVER SQLERROR. Without EXIT, its
// transaction word commits or rolls back and the session goes on.
void Session::onSqlError(int code)
{
    lastSqlCode_ = code;
    // ORA-01013 here stands for a user cancel.
    if (code == 1013) {
        // The cancel is spent; the scripts stop and standard input is read on.
        Interrupt::clear();
        cancelled_ = true;
    }
    if (sqlError_.exit) {
        exitWith(sqlError_.code, sqlError_.txn);
        return;
    }
    // An empty transaction word, from NONE or the default, leaves the transaction as it is.
    if (sqlError_.txn == "ROLLBACK")
        db_.rollback();
    else if (sqlError_.txn == "COMMIT")
        db_.commit();
}

void Session::osError()
{
    if (osError_.exit)
        exitWith(osError_.code, osError_.txn);
    else if (osError_.txn == "ROLLBACK")
        db_.rollback();
}

// The buffer must be non-empty and the session connected. Pending output is flushed before a call
// that may take long.
void Session::runBuffer(bool)
{
    if (buffer_.empty()) {
        out("SP2-0103: Nothing in SQL buffer to run.\n");
        return;
    }
    if (!db_.isOpen()) {
        out("SP2-0640: Not connected\n");
        return;
    }
    // What came before is out before a call that may take long.
    console_.flush();
    if (Interrupt::pending()) {
        // Asked to cancel before the call began: it is the one cancelled.
        reportError(OraError::make(1013, "user requested cancel of current operation"), buffer_);
        onSqlError(1013);
        return;
    }
    // VERIFY lists old and new for each changed line, but only when substitution kept the line
    // count the same.
    if (settings_.verify && bufferSource_.size() == buffer_.size()) {
        std::string verify;
        for (size_t k = 0; k < buffer_.size(); ++k) {
            if (buffer_[k] == bufferSource_[k])
                continue;
            char num[32];
            std::snprintf(num, sizeof num, "%4zu: ", k + 1);
            verify += "old" + std::string(num) + bufferSource_[k] + "\nnew" + num + buffer_[k] + "\n";
        }
        out(verify);
    }
    // The call carries the statement to the database, in the database's character set.
    const std::string text = charset_.toDatabase(TextUtil::join(buffer_, "\n"));
    // PL/SQL text that unitType recognises is compiled as a stored unit; its owner, name and type
    // are kept for a later SHOW ERRORS.
    if (bufferKind_ == Kind::Plsql) {
        // Compiler warnings are printed even with FEEDBACK off; plain success text goes through
        // feedback.
        if (!PlsqlCompiler::unitType(text).empty()) {
            PlsqlCompiler compiler(db_, *runner_);
            auto r = compiler.compile(text);
            if (r.error) {
                reportError(*r.error, buffer_);
                onSqlError(r.error->code);
                return;
            }
            lastUnitOwner_ = r.owner;
            lastUnitName_ = r.name;
            lastUnitType_ = r.type;
            lastSqlCode_ = 0;
            if (r.feedback.rfind("Warning", 0) == 0)
                out("\n" + r.feedback + "\n\n");
            else
                feedback(r.feedback);
            return;
        }
        // Conditional compilation first: the block is checked as the compiler sees it.
        auto pre = Preprocessor::run(text, "", db_.ccflags(), *runner_);
        // Only the first problem the checker finds is reported, as an ORA-06550 naming its line
        // and column.
        auto problems = PlsqlChecker::check(pre.text, "ANONYMOUS");
        if (!problems.empty()) {
            OraError e;
            e.code = 6550;
            e.text = "ORA-06550: line " + std::to_string(problems[0].line) + ", column " +
                     std::to_string(problems[0].col) + ":\n" + problems[0].text;
            reportError(e, buffer_);
            onSqlError(e.code);
            return;
        }
        PlsqlRunner plsql(db_, *runner_, settings_, *plsqlState_);
        PlsqlRunner::Binds binds;
        // Declared binds go in with their values; only non-null values are marked numeric.
        for (const auto& [name, b] : binds_)
            binds[name] = {b.value, b.numeric && b.value};
        auto e = plsql.run(text, &binds);
        auto output = plsql.takeOutput();
        for (auto& [name, b] : binds_) {
            // Values come back in the variable's type: numbers as numbers, text as text.
            auto it = binds.find(name);
            if (it == binds.end())
                continue;
            b.value = it->second.text;
            // An empty string coming back from the block is stored as NULL.
            if (b.value && b.value->empty())
                b.value.reset();
        }
        if (e) {
            reportError(*e, buffer_);
            onSqlError(e->code);
            return;
        }
        lastSqlCode_ = 0;
        std::string lines;
        for (const auto& l : output)
            lines += l + "\n";
        out(charset_.toClient(lines));
        feedback("PL/SQL procedure successfully completed.");
        return;
    }
    // An undeclared bind is refused before any SQL runs. It does not count as a SQL error, so
    // WHENEVER SQLERROR is not applied.
    if (auto bind = undeclaredBind(text)) {
        out("SP2-0552: Bind variable \"" + *bind + "\" not declared.\n");
        return;
    }
    auto outcome = runner_->run(withBinds(text));
    if (outcome.error) {
        reportError(*outcome.error, buffer_);
        onSqlError(outcome.error->code);
        return;
    }
    lastSqlCode_ = 0;
    // COLUMN ... NEW_VALUE: substitution variables from the last row.
    for (const auto& [column, value] : outcome.lastRow) {
        auto it = settings_.columns.find(column);
        // The value is converted to the client character set, and NULL gives an empty string.
        if (it != settings_.columns.end() && !it->second.newValue.empty())
            defines_[it->second.newValue] = value ? charset_.toClient(*value) : "";
    }
    out(charset_.toClient(outcome.output));
    // What triggers and functions the statement ran put out (SERVEROUTPUT).
    std::string lines;
    // A new PlsqlRunner over the shared state collects the output left by triggers and functions
    // the statement fired.
    for (const auto& l : PlsqlRunner(db_, *runner_, settings_, *plsqlState_).takeOutput())
        lines += l + "\n";
    out(charset_.toClient(lines));
    // Warnings are printed even with FEEDBACK off; other feedback obeys it.
    if (outcome.feedback.rfind("Warning", 0) == 0)
        out("\n" + outcome.feedback + "\n\n");
    else
        feedback(outcome.feedback);
}
