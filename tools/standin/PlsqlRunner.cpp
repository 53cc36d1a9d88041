/*
 * Interprets PL/SQL directly over its token stream and runs its SQL through SQLite. run()
 * preprocesses an anonymous block into a Unit held in the shared State and rejects calls to
 * unknown or invalid units with resolveCalls(). It then runs the block: block() separates
 * declarations, body and handlers, declare() creates Vars and Subs in scopes, and
 * statements()/statement() dispatch each statement that statementEnd() delimits. Expressions and
 * SQL become SQLite text through substitute(), which writes variable values in as literals. EXIT,
 * CONTINUE, RETURN and exceptions travel back as Flow values, and each run is wrapped in savepoint
 * standin_block, which an unhandled exception rolls back. State outlives single calls and holds
 * loaded stored units, package state, DBMS_OUTPUT lines, SQL% attributes and cached column lists.
 */
#include "PlsqlRunner.h"

#include "DateFormat.h"
#include "Interrupt.h"
#include "ObjectCatalog.h"
#include "PlsqlCompiler.h"
#include "Preprocessor.h"
#include "ServiceDb.h"
#include "Settings.h"
#include "SqlLexer.h"
#include "StatementRunner.h"
#include "TextUtil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <set>
#include <sqlite3.h>

namespace {

using Tokens = std::vector<SqlToken>;

// resolveCalls() never looks up a call whose dotted name starts with one of these prefixes in the
// dictionary.
const char* kBuiltinPackages[] = {"DBMS_", "UTL_", "SYS.", "OWA", "APEX_", "HTP", "HTF", "CTX_", "STANDARD"};

// Returns 0 for names that are not predefined exceptions; handlers and RAISE compare the result
// with Failure::code.
int predefinedCode(const std::string& name)
{
    static const std::map<std::string, int> codes = {{"NO_DATA_FOUND", 1403},
                                                     {"TOO_MANY_ROWS", 1422},
                                                     {"DUP_VAL_ON_INDEX", 1},
                                                     {"ZERO_DIVIDE", 1476},
                                                     {"VALUE_ERROR", 6502},
                                                     {"INVALID_NUMBER", 1722},
                                                     {"INVALID_CURSOR", 1001},
                                                     {"CURSOR_ALREADY_OPEN", 6511},
                                                     {"CASE_NOT_FOUND", 6592},
                                                     {"TIMEOUT_ON_RESOURCE", 51},
                                                     {"SUBSCRIPT_BEYOND_COUNT", 6533},
                                                     {"SUBSCRIPT_OUTSIDE_LIMIT", 6532},
                                                     {"COLLECTION_IS_NULL", 6531},
                                                     {"ACCESS_INTO_NULL", 6530},
                                                     {"ROWTYPE_MISMATCH", 6504},
                                                     {"LOGIN_DENIED", 1017},
                                                     {"NOT_LOGGED_ON", 1012},
                                                     {"PROGRAM_ERROR", 6501},
                                                     {"STORAGE_ERROR", 6500},
                                                     {"SYS_INVALID_ROWID", 1410}};
    auto it = codes.find(name);
    return it == codes.end() ? 0 : it->second;
}

// The code is zero-padded to five digits and an unknown code gets the prefix alone; e.g. 1403
// gives "ORA-01403: no data found".
std::string standardMessage(int code)
{
    static const std::map<int, std::string> messages = {
        {1403, "no data found"},
        {1422, "exact fetch returns more than requested number of rows"},
        {1, "unique constraint violated"},
        {1476, "divisor is equal to zero"},
        {6502, "PL/SQL: numeric or value error"},
        {1722, "invalid number"},
        {1001, "invalid cursor"},
        {6511, "PL/SQL: cursor already open"},
        {6592, "CASE not found while executing CASE statement"},
        {942, "table or view does not exist"},
        {955, "name is already used by an existing object"},
        {1013, "user requested cancel of current operation"},
        {6533, "Subscript beyond count"},
        {6532, "Subscript outside of limit"},
        {6531, "Reference to uninitialized collection"},
        {54, "resource busy and acquire with NOWAIT specified or timeout expired"}};
    char buf[16];
    std::snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    auto it = messages.find(code);
    return std::string(buf) + (it == messages.end() ? "" : it->second);
}

// Oracle writes numbers without a leading zero and without trailing zeros: .5, 2.25, 10.
std::string numberText(const std::string& s)
{
    // Only decimal text without an exponent is changed. Traces: "0.500" gives "0.5" and then ".5";
    // "-0.25" gives "-.25"; "10.00" gives "10"; ".0" strips to an empty string, which becomes "0".
    if (s.find('.') == std::string::npos || s.find_first_of("eE") != std::string::npos)
        return s;
    std::string r = s;
    while (!r.empty() && r.back() == '0')
        r.pop_back();
    if (!r.empty() && r.back() == '.')
        r.pop_back();
    if (r.rfind("0.", 0) == 0)
        r.erase(0, 1);
    else if (r.rfind("-0.", 0) == 0)
        r.erase(1, 1);
    return r.empty() || r == "-" ? "0" : r;
}

bool isNumericType(const std::string& t)
{
    static const char* types[] = {"NUMBER",         "INTEGER",  "INT",      "PLS_INTEGER", "BINARY_INTEGER",
                                  "NATURAL",        "NATURALN", "POSITIVE", "POSITIVEN",   "SIGNTYPE",
                                  "SIMPLE_INTEGER", "FLOAT",    "REAL",     "DOUBLE",      "BINARY_FLOAT",
                                  "BINARY_DOUBLE",  "DECIMAL",  "NUMERIC",  "SMALLINT",    "DEC"};
    // The base name ends at "(" or a space, so "NUMBER(10,2)", as declare() builds it from
    // concatenated tokens, matches NUMBER.
    std::string base = t.substr(0, t.find_first_of("( "));
    for (const char* x : types)
        if (base == x)
            return true;
    return false;
}

std::string nameOf(const SqlToken& t)
{
    return t.kind == SqlToken::QuotedIdent ? t.text.substr(1, t.text.size() - 2) : t.upper;
}

bool isName(const SqlToken& t)
{
    return t.kind == SqlToken::Word || t.kind == SqlToken::QuotedIdent;
}

} // namespace

// One parsed source. Vars, Subs and Ctx keep pointers to it and token indices into toks; State
// keeps Units in a deque, and push_back there leaves references to existing elements valid.
struct PlsqlRunner::Unit
{
    std::string text;
    Tokens toks;
    std::string where; // "line" or "\"OWNER.NAME\", line"
    std::string owner;
    std::string name; // of a stored unit
};

// One declared name. The flags decide which members apply: value for a scalar; fields in
// fieldOrder for a record; items (integer keys) or keyed (string keys when byString) for a
// collection, with itemFields for collections of records; code for an exception; and for a cursor,
// its query's token range in cursorUnit, its parameter names and, once open, the fetched rows.
struct PlsqlRunner::Var
{
    std::string type; // declared type, upper-cased
    Value value;
    bool constant = false;
    bool numeric = false;
    bool boolean = false;
    // Taken from a CHAR-family type's "(n)"; convert() compares it with the display width of
    // assigned text.
    size_t maxLength = 0;
    bool record = false;
    std::vector<std::string> fieldOrder;
    std::map<std::string, Value> fields;
    bool collection = false;
    bool byString = false;
    std::map<long long, Value> items;
    std::map<std::string, Value> keyed;
    std::map<long long, std::map<std::string, Value>> itemFields; // collections of records
    bool exception = false;
    int code = 0;
    bool cursor = false;
    const Unit* cursorUnit = nullptr;
    size_t queryFrom = 0, queryTo = 0;
    std::vector<std::string> cursorParams;
    bool open = false;
    std::vector<std::string> names;
    std::vector<std::vector<Value>> rows;
    // Number of rows fetched so far; it is also the cursor's %ROWCOUNT.
    size_t pos = 0;
    bool found = false;
    bool fetchedAny = false;
};

// A callable subprogram given by token positions in its unit; invoke() runs block() from after
// isAt up to end.
struct PlsqlRunner::Sub
{
    const Unit* unit = nullptr;
    size_t keyword = 0; // PROCEDURE / FUNCTION
    bool function = false;
    struct Param
    {
        std::string name;
        bool in = true, out = false;
        std::string type;
        // Both stay 0 without a DEFAULT; findSub() counts such parameters as required.
        size_t defFrom = 0, defTo = 0; // DEFAULT expression
    };
    std::vector<Param> params;
    size_t isAt = 0;     // IS / AS
    size_t end = 0;      // the END of its body
    std::string where;   // for ORA-06512 lines
    std::string package; // OWNER.PACKAGE for a package's subprogram
};

// One level of names. types holds TYPE templates, which are copied into each variable declared
// with that type.
struct PlsqlRunner::Scope
{
    std::map<std::string, Var> vars;
    std::map<std::string, Var> types; // TYPE name IS ...: a template variable
    std::map<std::string, std::vector<Sub>> subs;
};

namespace {
struct Package;
}

// Shared by every PlsqlRunner built over it, so loaded units, package state and output survive
// across calls.
struct PlsqlRunner::State
{
    std::deque<Unit> units;
    struct Package
    {
        const Unit* spec = nullptr;
        const Unit* body = nullptr;
        Scope scope;
        bool initialized = false;
    };
    std::map<std::string, Package> packages;
    std::vector<std::string> output;
    // Text from PUT not yet ended by PUT_LINE, NEW_LINE or takeOutput().
    std::string partial;
    long long sqlRowcount = 0;
    bool sqlFound = false;
    // False until some SQL statement has run, so SQL%ROWCOUNT, %FOUND and %NOTFOUND read NULL
    // before that.
    bool sqlUsed = false;
    // Columns of the tables a statement names, by unit and statement: loops ask again and again.
    std::map<std::pair<const Unit*, size_t>, std::vector<std::string>> columns;
    // Stored units read once per version: OWNER.NAME:TYPE -> (source, unit).
    std::map<std::string, std::pair<std::string, const Unit*>> loaded;
    Unit caller; // the empty unit calls from SQL start in
};

// One activation: the unit being run, its scope stack with the innermost last, the package whose
// state is visible, and current, the exception a handler is running for (read by SQLCODE, SQLERRM
// and a bare RAISE).
struct PlsqlRunner::Ctx
{
    const Unit* unit = nullptr;
    std::vector<Scope> scopes;
    State::Package* package = nullptr;
    std::string packageName; // OWNER.PACKAGE
    const Failure* current = nullptr;
};

// How a statement ended. Exit and Next may carry a loop or block label, Return an optional value,
// and Raise the failure.
struct PlsqlRunner::Flow
{
    enum Kind
    {
        Normal,
        Exit,
        Next,
        Return,
        Raise
    } kind = Normal;
    std::string label;
    std::optional<Value> value;
    Failure failure;

    static Flow raise(Failure f)
    {
        Flow r;
        r.kind = Raise;
        r.failure = std::move(f);
        return r;
    }
};

std::unique_ptr<PlsqlRunner::State, void (*)(PlsqlRunner::State*)> PlsqlRunner::newState()
{
    // The unique_ptr carries its own deleter function.
    return {new State, [](State* s) { delete s; }};
}

PlsqlRunner::PlsqlRunner(ServiceDb& db, StatementRunner& sql, const Settings& settings, State& state)
    : db_(db), sql_(sql), settings_(settings), state_(state)
{
}

PlsqlRunner::~PlsqlRunner() = default;

std::vector<std::string> PlsqlRunner::takeOutput()
{
    // An unfinished PUT line is flushed as the last line, then the buffer is handed over and left
    // empty.
    if (!state_.partial.empty()) {
        state_.output.push_back(state_.partial);
        state_.partial.clear();
    }
    std::vector<std::string> r;
    r.swap(state_.output);
    return r;
}

PlsqlRunner::Failure PlsqlRunner::failure(int code, const std::string& message) const
{
    Failure f;
    f.code = code;
    char buf[16];
    // The code is written zero-padded, e.g. 6502 gives "ORA-06502: " before the message.
    std::snprintf(buf, sizeof buf, "ORA-%05d: ", code);
    f.message = buf + message;
    return f;
}

PlsqlRunner::Failure PlsqlRunner::fromOra(const OraError& e) const
{
    Failure f;
    f.code = e.code;
    // The first line of the error text becomes the message, and each further line becomes one
    // stack entry.
    auto nl = e.text.find('\n');
    f.message = e.text.substr(0, nl);
    if (nl != std::string::npos) {
        std::string rest = e.text.substr(nl + 1);
        size_t pos = 0;
        while (pos < rest.size()) {
            auto next = rest.find('\n', pos);
            f.stack.push_back(rest.substr(pos, next == std::string::npos ? std::string::npos : next - pos));
            if (next == std::string::npos)
                break;
            pos = next + 1;
        }
    }
    return f;
}

void PlsqlRunner::trace(Failure& f, const Ctx& c, size_t at) const
{
    int line = at < c.unit->toks.size() ? c.unit->toks[at].line : 1;
    f.stack.push_back("ORA-06512: at " + c.unit->where + " " + std::to_string(line));
}

// Turns a Value into SQL text: NULL, numbers as they are, and text quoted. A negative number is
// wrapped in parentheses so that "a - x" with x = -1 becomes "a - (-1)" and not "a --1", where
// "--" would begin an SQL comment.
std::string PlsqlRunner::literal(const Value& v) const
{
    if (!v.text)
        return "NULL";
    if (v.numeric) {
        if (!v.text->empty() && (*v.text)[0] == '-')
            return "(" + *v.text + ")";
        return *v.text;
    }
    return TextUtil::quoteLiteral(*v.text);
}

// ---------------------------------------------------------------- structure

namespace {

// Constructs that END closes, as a statement is scanned.
struct Nesting
{
    std::vector<int> stack; // 0 BEGIN/IF/LOOP/CASE, 1 a DECLARE or subprogram waiting for its BEGIN
    // Returns true when the stack is empty after this token. END pops one entry and advances k
    // past a following IF/LOOP/CASE, so that keyword does not push again.
    bool step(const Tokens& t, size_t& k, size_t to)
    {
        const SqlToken& tok = t[k];
        if (tok.isWord("END")) {
            if (!stack.empty())
                stack.pop_back();
            if (k + 1 < to && (t[k + 1].isWord("IF") || t[k + 1].isWord("LOOP") || t[k + 1].isWord("CASE")))
                ++k;
        } else if (tok.isWord("DECLARE")) {
            stack.push_back(1);
        } else if (tok.isWord("BEGIN")) {
            if (!stack.empty() && stack.back() == 1)
                stack.back() = 0;
            else
                stack.push_back(0);
        } else if (tok.isWord("IF") || tok.isWord("LOOP") || tok.isWord("CASE")) {
            stack.push_back(0);
        } else if ((tok.isWord("PROCEDURE") || tok.isWord("FUNCTION")) && !stack.empty() &&
                   stack.back() == 1) {
            // A subprogram declared in a DECLARE section has a body of its own, unless only declared.
            int depth = 0;
            // Looks ahead at depth 0: a ";" first means a declaration only and nothing is pushed;
            // IS/AS pushes 1, so the subprogram's own BEGIN turns it into 0 and its END pops it.
            for (size_t j = k + 1; j < to; ++j) {
                depth += t[j].isSymbol("(") ? 1 : t[j].isSymbol(")") ? -1 : 0;
                if (depth == 0 && t[j].isSymbol(";"))
                    break;
                if (depth == 0 && (t[j].isWord("IS") || t[j].isWord("AS"))) {
                    stack.push_back(1);
                    break;
                }
            }
        }
        return stack.empty();
    }
};

} // namespace

// Finds the first ";" outside nested constructs. For "IF a THEN x := 1; END IF; y := 2;" it
// returns the ";" after END IF, because the inner ";" is seen while IF is still open. Returns to
// when no such ";" exists.
size_t PlsqlRunner::statementEnd(const Unit& u, size_t from, size_t to) const
{
    Nesting n;
    for (size_t k = from; k < to; ++k) {
        if (u.toks[k].isSymbol(";") && n.stack.empty())
            return k;
        n.step(u.toks, k, to);
    }
    return to;
}

// from must be at the opening token (BEGIN, LOOP, ...); returns the END that empties the stack, or
// to.
size_t PlsqlRunner::matchingEnd(const Unit& u, size_t from, size_t to) const
{
    Nesting n;
    for (size_t k = from; k < to; ++k) {
        const bool end = u.toks[k].isWord("END");
        size_t at = k;
        if (n.step(u.toks, k, to) && end)
            return at;
    }
    return to;
}

// ---------------------------------------------------------------- entry points

std::optional<OraError> PlsqlRunner::run(const std::string& text, Binds* binds)
{
    // substitute() and assign() read and write :name binds through binds_.
    binds_ = binds;
    auto pre = Preprocessor::run(text, "", db_.ccflags(), sql_);
    if (pre.error) {
        OraError e;
        e.code = 6550;
        e.text = "ORA-06550: line " + std::to_string(pre.line) + ", column " + std::to_string(pre.col) +
                 ":\n" + *pre.error;
        return e;
    }
    // An anonymous block's unit reports positions as "line n" and runs in the current schema.
    state_.units.push_back({pre.text, SqlLexer(pre.text).significant(), "line", db_.schema(), ""});
    const Unit& unit = state_.units.back();
    // Unresolvable calls are reported before a transaction or savepoint is opened.
    if (auto f = resolveCalls(unit)) {
        OraError e;
        e.code = f->code;
        e.text = f->message;
        return e;
    }
    if (auto e = db_.beginWrite())
        return e;
    // The savepoint lets an unhandled exception undo only this block's work; COMMIT and ROLLBACK
    // inside the block open it again.
    db_.exec("SAVEPOINT standin_block");
    Ctx c;
    c.unit = &unit;
    c.scopes.emplace_back();
    Flow flow = block(c, 0, unit.toks.size(), 0);
    if (flow.kind != Flow::Raise) {
        db_.exec("RELEASE standin_block");
        return std::nullopt;
    }
    // An unhandled exception undoes the whole call, as the server does.
    db_.exec("ROLLBACK TO standin_block");
    db_.exec("RELEASE standin_block");
    Failure& f = flow.failure;
    if (f.code == 1013)
        f.stack.clear(); // a cancel ends the call as a whole, wherever it was
    OraError e;
    e.code = f.code;
    // A user-defined exception without an EXCEPTION_INIT code has code 1 and a name; it is
    // reported as ORA-06510.
    e.text = f.code == 1 && !f.exceptionName.empty() ? "ORA-06510: PL/SQL: unhandled user-defined exception"
                                                     : f.message;
    if (f.code == 1 && !f.exceptionName.empty())
        e.code = 6510;
    for (const auto& s : f.stack)
        e.text += "\n" + s;
    return e;
}

std::optional<PlsqlRunner::Failure> PlsqlRunner::resolveCalls(const Unit& unit)
{
    // Calls of procedures that do not exist or do not compile stop the block before it runs.
    static const std::set<std::string> notCalls = {"END",       "IF",       "ELSIF",
                                                   "ELSE",      "WHEN",     "EXCEPTION",
                                                   "BEGIN",     "DECLARE",  "NULL",
                                                   "LOOP",      "FOR",      "WHILE",
                                                   "CASE",      "RETURN",   "EXIT",
                                                   "COMMIT",    "ROLLBACK", "RAISE",
                                                   "CLOSE",     "CONTINUE", "GOTO",
                                                   "OPEN",      "FETCH",    "PRAGMA",
                                                   "SAVEPOINT", "THEN",     "FORALL",
                                                   "SELECT",    "INSERT",   "UPDATE",
                                                   "DELETE",    "MERGE",    "EXECUTE",
                                                   "PIPE",      "LOCK",     "SET",
                                                   "WITH",      "CURSOR",   "RAISE_APPLICATION_ERROR",
                                                   "TYPE",      "SUBTYPE",  "PROCEDURE",
                                                   "FUNCTION",  "IS",       "AS",
                                                   "OTHERS"};
    // Names declared anywhere in the block: variables, parameters, cursors, local subprograms.
    std::set<std::string> locals;
    // Every word directly after one of these tokens is counted as declared in the block, and calls
    // to those names are not looked up.
    const auto& t = unit.toks;
    for (size_t k = 0; k + 1 < t.size(); ++k) {
        bool opens = t[k].isSymbol(";") || t[k].isSymbol("(") || t[k].isSymbol(",") ||
                     t[k].isWord("DECLARE") || t[k].isWord("IS") || t[k].isWord("AS") || t[k].isWord("FOR") ||
                     t[k].isWord("PROCEDURE") || t[k].isWord("FUNCTION") || t[k].isWord("CURSOR") ||
                     t[k].isWord("TYPE");
        if (opens && t[k + 1].kind == SqlToken::Word)
            locals.insert(t[k + 1].upper);
    }
    int parens = 0;
    for (size_t k = 0; k < t.size(); ++k) {
        parens += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
        // Only words outside parentheses and not listed in notCalls can be calls.
        if (parens != 0 || t[k].kind != SqlToken::Word || notCalls.count(t[k].upper))
            continue;
        const SqlToken* prev = k > 0 ? &t[k - 1] : nullptr;
        // A call must start a statement: it comes first in the unit, or follows ";", BEGIN, THEN,
        // ELSE, LOOP or a label's ">>".
        bool start = !prev || prev->isSymbol(";") || prev->isWord("BEGIN") || prev->isWord("THEN") ||
                     prev->isWord("ELSE") || prev->isWord("LOOP") || prev->isSymbol(">>");
        if (!start)
            continue;
        size_t j = k;
        // Gathers a dotted name a.b.c. It counts as a call only when "(" or ";" follows it.
        while (j + 2 < t.size() && t[j + 1].isSymbol(".") && t[j + 2].kind == SqlToken::Word)
            j += 2;
        if (j + 1 >= t.size() || !(t[j + 1].isSymbol("(") || t[j + 1].isSymbol(";")))
            continue;
        std::vector<std::string> parts;
        for (size_t p = k; p <= j; p += 2)
            parts.push_back(t[p].upper);
        bool builtin = false;
        std::string joined = TextUtil::join(parts, ".");
        for (const char* b : kBuiltinPackages)
            builtin = builtin || joined.rfind(b, 0) == 0;
        if (builtin || locals.count(parts[0]))
            continue;
        ObjectCatalog catalog(db_);
        std::string owner = db_.schema();
        // A first part that names a user, when the current schema has no package of that name, is
        // taken as the owner: "u.p(1)" looks up p in schema u.
        if (parts.size() > 1 && db_.queryText("SELECT 1 FROM standin_users WHERE name = ?1", parts[0]) &&
            !catalog.find(owner, parts[0], "PACKAGE")) {
            owner = parts[0];
            parts.erase(parts.begin());
        }
        std::string problem;
        auto resolved =
            catalog.resolve(parts.size() > 1 ? "" : "", parts[0], {"PROCEDURE", "FUNCTION", "PACKAGE"});
        // A unit in another owner's schema is looked up there.
        if (owner != db_.schema())
            resolved = catalog.resolve(owner, parts[0], {"PROCEDURE", "FUNCTION", "PACKAGE"});
        if (!resolved.object) {
            problem = "PLS-00201: identifier '" + TextUtil::join(parts, ".") + "' must be declared";
        } else if (resolved.object->status != "VALID") {
            // An invalid unit is compiled again before it is used; only one that still fails stops.
            problem =
                "PLS-00905: object " + resolved.object->owner + "." + resolved.object->name + " is invalid";
        }
        if (problem.empty())
            continue;
        // The message repeats the position line around the PLS text, followed by "Statement
        // ignored".
        std::string where =
            "ORA-06550: line " + std::to_string(t[k].line) + ", column " + std::to_string(t[k].col) + ":";
        Failure f;
        f.code = 6550;
        f.message = where + "\n" + problem + "\n" + where + "\nPL/SQL: Statement ignored";
        return f;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- blocks and declarations

PlsqlRunner::Flow PlsqlRunner::block(Ctx& c, size_t b, size_t end, size_t declFrom)
{
    // Runs one block from b (a label, DECLARE or BEGIN) to end. declFrom is non-zero when
    // declarations start there; a subprogram body passes the token after IS/AS. Without a BEGIN
    // the block does nothing and returns Normal.
    const auto& t = c.unit->toks;
    std::string label;
    // Each label takes three tokens ("<<", name, ">>"); with several labels, only the last one is
    // kept.
    while (b + 2 < end && t[b].isSymbol("<<")) {
        label = t[b + 1].upper;
        b += 3;
    }
    size_t begin = b;
    if (t[begin].isWord("DECLARE"))
        declFrom = begin + 1;
    // The declarations run up to the block's own BEGIN (subprograms declared there have theirs).
    if (declFrom) {
        size_t k = declFrom;
        // This first pass only finds the block's own BEGIN, skipping whole nested subprograms
        // whose BEGIN would otherwise stop the scan.
        while (k < end && !t[k].isWord("BEGIN")) {
            size_t e = k;
            if (t[k].isWord("PROCEDURE") || t[k].isWord("FUNCTION")) {
                Nesting n;
                n.stack.push_back(1);
                int depth = 0;
                bool body = false;
                for (e = k + 1; e < end; ++e) {
                    depth += t[e].isSymbol("(") ? 1 : t[e].isSymbol(")") ? -1 : 0;
                    // Before IS/AS, a ";" at depth 0 ends a forward declaration.
                    if (depth == 0 && t[e].isSymbol(";") && !body)
                        break;
                    if (depth == 0 && (t[e].isWord("IS") || t[e].isWord("AS")) && !body) {
                        body = true;
                        continue;
                    }
                    if (body) {
                        size_t at = e;
                        // After IS/AS, the Nesting seeded with 1 absorbs the body's BEGIN, and the
                        // END that empties it ends the subprogram; the scan then moves on to its
                        // ";".
                        if (n.step(t, e, end) && t[at].isWord("END"))
                            break;
                    }
                }
                while (e < end && !t[e].isSymbol(";"))
                    ++e;
            } else {
                int depth = 0;
                for (; e < end; ++e) {
                    depth += t[e].isSymbol("(") ? 1 : t[e].isSymbol(")") ? -1 : 0;
                    if (depth == 0 && t[e].isSymbol(";"))
                        break;
                }
            }
            k = e + 1;
        }
        begin = k;
        // The scope is pushed before declare() so the declarations go into it; every return below
        // pops it.
        c.scopes.emplace_back();
        if (auto f = declare(c, declFrom, begin)) {
            c.scopes.pop_back();
            return Flow::raise(*f);
        }
    } else {
        c.scopes.emplace_back();
    }
    if (begin >= end || !t[begin].isWord("BEGIN")) {
        c.scopes.pop_back();
        return {};
    }
    // close is this block's END. Its EXCEPTION is the one seen at nesting depth 1, i.e. directly
    // inside this BEGIN and not in a nested block.
    size_t close = matchingEnd(*c.unit, begin, end);
    // EXCEPTION at this block's level.
    size_t exception = close;
    {
        Nesting n;
        for (size_t k = begin; k < close; ++k) {
            if (t[k].isWord("EXCEPTION") && n.stack.size() == 1) {
                exception = k;
                break;
            }
            n.step(t, k, close);
        }
    }
    // The body runs up to EXCEPTION, or to END when the block has no handlers.
    Flow flow = statements(c, begin + 1, exception);
    if (flow.kind == Flow::Raise && exception < close) {
        // Handlers: WHEN a [OR b] THEN statements ...
        size_t k = exception + 1;
        // Each name between WHEN and THEN is tested; OR and "." are skipped, so a qualified name
        // is tested part by part. A name matches if it is OTHERS, a predefined exception with the
        // failure's code, or a declared exception matching by name or by its EXCEPTION_INIT code.
        while (k < close && t[k].isWord("WHEN")) {
            size_t then = k + 1;
            bool matches = false;
            for (; then < close && !t[then].isWord("THEN"); ++then) {
                const std::string& name = t[then].upper;
                if (t[then].isSymbol(".") || t[then].isWord("OR"))
                    continue;
                int code = predefinedCode(name);
                Var* v = lookup(c, name);
                if (name == "OTHERS" || (code != 0 && code == flow.failure.code) ||
                    (v && v->exception &&
                     ((!flow.failure.exceptionName.empty() && name == flow.failure.exceptionName) ||
                      (v->code != 0 && v->code == flow.failure.code))))
                    matches = true;
            }
            // A handler's statements run to the next WHEN at statement level; stepping by
            // statementEnd() keeps a WHEN inside a nested CASE from ending it.
            size_t stmtEnd = then + 1;
            while (stmtEnd < close && !t[stmtEnd].isWord("WHEN"))
                stmtEnd = statementEnd(*c.unit, stmtEnd, close) + 1;
            if (matches) {
                // The caught failure is copied onto the stack while its handler runs; c.current is
                // restored afterwards, so SQLCODE and SQLERRM always see the innermost exception.
                Failure caught = flow.failure;
                const Failure* outer = c.current;
                c.current = &caught;
                flow = statements(c, then + 1, std::min(stmtEnd, close));
                c.current = outer;
                // Only the first matching handler runs. If none matches, flow stays Raise and the
                // exception leaves the block.
                break;
            }
            k = stmtEnd;
        }
    }
    c.scopes.pop_back();
    // An EXIT or CONTINUE naming this block's label stops here and does not reach outer code.
    if ((flow.kind == Flow::Exit || flow.kind == Flow::Next) && !label.empty() && flow.label == label)
        flow = {};
    return flow;
}

// Walks the declarations in from..to. Each ends at a ";" at depth 0; a subprogram ends at the ";"
// after its END. Returns the failure of an initial value, traced to the declaration.
std::optional<PlsqlRunner::Failure> PlsqlRunner::declare(Ctx& c, size_t from, size_t to)
{
    const auto& t = c.unit->toks;
    Scope& scope = c.scopes.back();
    size_t k = from;
    while (k < to) {
        size_t e = k;
        // A subprogram: up to the ";" after its END (or its declaration's ";").
        if (t[k].isWord("PROCEDURE") || t[k].isWord("FUNCTION")) {
            Sub sub;
            sub.unit = c.unit;
            sub.keyword = k;
            sub.function = t[k].isWord("FUNCTION");
            sub.where = c.unit->where;
            sub.package = c.packageName;
            // Parameters are split at commas at depth 1. Example: "(a IN OUT NUMBER, b VARCHAR2 :=
            // 'x')" gives a as IN and OUT with type NUMBER, and b with type VARCHAR2 and a default
            // starting at 'x'.
            size_t j = k + 2;
            if (j < to && t[j].isSymbol("(")) {
                size_t start = j + 1;
                int depth = 0;
                for (size_t q = j; q < to; ++q) {
                    depth += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
                    if ((depth == 1 && t[q].isSymbol(",")) || (depth == 0 && t[q].isSymbol(")"))) {
                        Sub::Param p;
                        size_t a = start;
                        p.name = t[a].upper;
                        ++a;
                        if (a < q && t[a].isWord("IN")) {
                            ++a;
                            if (a < q && t[a].isWord("OUT")) {
                                p.out = true;
                                ++a;
                            }
                        } else if (a < q && t[a].isWord("OUT")) {
                            // OUT alone clears in, so invoke() does not evaluate the caller's
                            // argument for it.
                            p.in = false;
                            p.out = true;
                            ++a;
                        }
                        if (a < q && t[a].isWord("NOCOPY"))
                            ++a;
                        size_t typeEnd = a;
                        while (typeEnd < q && !t[typeEnd].isSymbol(":=") && !t[typeEnd].isWord("DEFAULT"))
                            ++typeEnd;
                        // The type is the concatenation of its upper-cased tokens, e.g.
                        // "VARCHAR2(10)".
                        for (size_t x = a; x < typeEnd; ++x)
                            p.type += t[x].upper;
                        if (typeEnd < q) {
                            p.defFrom = typeEnd + 1;
                            p.defTo = q;
                        }
                        sub.params.push_back(p);
                        start = q + 1;
                        if (depth == 0) {
                            j = q + 1;
                            break;
                        }
                    }
                }
            }
            // After the parameters, IS/AS starts a body and ";" ends a forward declaration; a
            // RETURN clause in between is skipped.
            int depth = 0;
            for (e = j; e < to; ++e) {
                depth += t[e].isSymbol("(") ? 1 : t[e].isSymbol(")") ? -1 : 0;
                if (depth == 0 && (t[e].isSymbol(";") || t[e].isWord("IS") || t[e].isWord("AS")))
                    break;
            }
            // Only a subprogram with a body is recorded. Later overloads are appended under the
            // same name.
            if (e < to && !t[e].isSymbol(";")) {
                sub.isAt = e;
                // Its body: past its own declarations, BEGIN ... END [name];
                Ctx probe;
                size_t bodyBegin = e + 1;
                Nesting n;
                n.stack.push_back(1);
                for (; bodyBegin < to; ++bodyBegin) {
                    size_t at = bodyBegin;
                    bool closed = n.step(t, bodyBegin, to);
                    if (closed && t[at].isWord("END"))
                        break;
                }
                sub.end = bodyBegin;
                e = bodyBegin;
                while (e < to && !t[e].isSymbol(";"))
                    ++e;
                scope.subs[t[k + 1].upper].push_back(sub);
            }
            k = e + 1;
            continue;
        }
        int depth = 0;
        for (; e < to; ++e) {
            depth += t[e].isSymbol("(") ? 1 : t[e].isSymbol(")") ? -1 : 0;
            if (depth == 0 && t[e].isSymbol(";"))
                break;
        }
        // A lone ";" is skipped.
        if (e == k) {
            ++k;
            continue;
        }
        // PRAGMA EXCEPTION_INIT(name, -code)
        if (t[k].isWord("PRAGMA")) {
            if (k + 5 < e && t[k + 1].isWord("EXCEPTION_INIT")) {
                Var* v = lookup(c, t[k + 3].upper);
                size_t num = k + 5;
                bool neg = t[num].isSymbol("-");
                if (neg)
                    ++num;
                if (v && num < e)
                    v->code = std::abs(std::atoi(t[num].text.c_str()));
            }
            k = e + 1;
            continue;
        }
        // Parameter names are the names directly after "(" or "," at depth 1. The query is kept as
        // the token range after IS up to ";" in this unit, and is substituted only when the cursor
        // is used.
        if (t[k].isWord("CURSOR") && k + 1 < e) {
            Var v;
            v.cursor = true;
            v.cursorUnit = c.unit;
            size_t j = k + 2;
            if (j < e && t[j].isSymbol("(")) {
                int d = 0;
                for (size_t q = j; q < e; ++q) {
                    d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
                    if ((d == 1 && (t[q - 1].isSymbol("(") || t[q - 1].isSymbol(","))) && isName(t[q]))
                        v.cursorParams.push_back(t[q].upper);
                    if (d == 0) {
                        j = q + 1;
                        break;
                    }
                }
            }
            while (j < e && !t[j].isWord("IS"))
                ++j;
            v.queryFrom = j + 1;
            v.queryTo = e;
            scope.vars[t[k + 1].upper] = v;
            k = e + 1;
            continue;
        }
        if (t[k].isWord("TYPE") || t[k].isWord("SUBTYPE")) {
            // TYPE r IS RECORD (...), TYPE t IS TABLE OF x [INDEX BY ...], TYPE c IS REF CURSOR.
            Var v;
            // In "TYPE name IS ...", is is the IS token. INDEX BY anything other than the integer
            // types gives string keys; the element type is the word after OF. A plain subtype
            // keeps only its base type's first word.
            size_t is = k + 2;
            if (is + 1 < e &&
                (t[is + 1].isWord("TABLE") || t[is + 1].isWord("VARRAY") || t[is + 1].isWord("VARYING"))) {
                v.collection = true;
                for (size_t q = is; q + 2 < e; ++q)
                    if (t[q].isWord("INDEX") && t[q + 1].isWord("BY") && !t[q + 2].isWord("PLS_INTEGER") &&
                        !t[q + 2].isWord("BINARY_INTEGER") && !t[q + 2].isWord("SIMPLE_INTEGER"))
                        v.byString = true;
                for (size_t q = is; q + 1 < e; ++q)
                    if (t[q].isWord("OF")) {
                        v.type = t[q + 1].upper;
                        break;
                    }
            } else if (is + 1 < e && t[is + 1].isWord("RECORD")) {
                v.record = true;
                int d = 0;
                for (size_t q = is + 2; q < e; ++q) {
                    d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
                    if (d == 1 && (t[q - 1].isSymbol("(") || t[q - 1].isSymbol(",")) && isName(t[q]))
                        v.fieldOrder.push_back(t[q].upper);
                }
            } else if (is + 2 < e && t[is + 1].isWord("REF") && t[is + 2].isWord("CURSOR")) {
                v.cursor = true;
            } else if (is + 1 < e) {
                v.type = t[is + 1].upper;
            }
            // Templates are copied into variables later declared with the type (see the loop over
            // c.scopes below).
            scope.types[t[k + 1].upper] = v;
            k = e + 1;
            continue;
        }
        // name [CONSTANT] type [NOT NULL] [:= | DEFAULT expr]   or   name EXCEPTION
        Var v;
        const std::string name = t[k].upper;
        size_t j = k + 1;
        if (j < e && t[j].isWord("CONSTANT")) {
            v.constant = true;
            ++j;
        }
        if (j < e && t[j].isWord("EXCEPTION")) {
            v.exception = true;
            scope.vars[name] = v;
            k = e + 1;
            continue;
        }
        size_t typeEnd = j;
        // The type runs up to :=, DEFAULT or NOT NULL.
        while (typeEnd < e && !t[typeEnd].isSymbol(":=") && !t[typeEnd].isWord("DEFAULT") &&
               !(t[typeEnd].isWord("NOT") && typeEnd + 1 < e && t[typeEnd + 1].isWord("NULL")))
            ++typeEnd;
        std::string type;
        for (size_t q = j; q < typeEnd; ++q)
            type += t[q].upper;
        v.type = type;
        // %ROWTYPE and %TYPE, user types.
        auto pct = type.find('%');
        if (pct != std::string::npos) {
            std::string base = type.substr(0, pct), attr = type.substr(pct + 1);
            // Field names come from running the cursor's query, or "SELECT * FROM base", with
            // WHERE 1 = 0: no rows come back, only column names, which go into fieldOrder.
            if (attr == "ROWTYPE") {
                v.record = true;
                Var* cursor = lookup(c, base);
                std::vector<std::string> names;
                std::vector<std::vector<Value>> rows;
                std::string sql;
                if (cursor && cursor->cursor)
                    sql = "SELECT * FROM (" +
                          c.unit->text.substr(t[cursor->queryFrom].offset,
                                              t[cursor->queryTo - 1].offset +
                                                  t[cursor->queryTo - 1].text.size() -
                                                  t[cursor->queryFrom].offset) +
                          ") WHERE 1 = 0";
                else
                    sql = "SELECT * FROM " + base + " WHERE 1 = 0";
                std::vector<std::vector<std::optional<std::string>>> raw;
                std::vector<bool> numeric;
                sql_.rows(sql, v.fieldOrder, raw, numeric);
            } else {
                // table.column%TYPE or variable%TYPE
                auto dot = base.rfind('.');
                Var* other = lookup(c, base);
                if (other) {
                    v.type = other->type;
                    v.numeric = other->numeric;
                } else if (dot != std::string::npos) {
                    auto physical = ObjectCatalog(db_).table("", base.substr(0, dot));
                    auto decl =
                        physical
                            ? db_.queryText("SELECT type FROM pragma_table_info(?1) WHERE upper(name) = '" +
                                                base.substr(dot + 1) + "'",
                                            *physical)
                            : std::nullopt;
                    v.type = decl ? TextUtil::upper(*decl) : "";
                }
            }
        }
        // A type name (the part before "(") found in any visible scope replaces the variable with
        // a copy of that template, keeping CONSTANT.
        for (auto it = c.scopes.rbegin(); it != c.scopes.rend(); ++it) {
            auto ty = it->types.find(v.type.substr(0, v.type.find('(')));
            if (ty != it->types.end()) {
                Var templ = ty->second;
                templ.constant = v.constant;
                v = templ;
                break;
            }
        }
        // Scalars get numeric and boolean flags from their type, and CHAR-family types get a
        // length limit; e.g. "VARCHAR2(10)" gives maxLength 10.
        if (!v.record && !v.collection && !v.cursor) {
            v.numeric = v.numeric || isNumericType(v.type);
            v.boolean = v.type == "BOOLEAN";
            auto open = v.type.find('(');
            if (open != std::string::npos && v.type.find("CHAR") != std::string::npos)
                v.maxLength = size_t(std::atoi(v.type.c_str() + open + 1));
        }
        size_t init = typeEnd;
        if (init < e && t[init].isWord("NOT"))
            init += 2;
        // The variable is stored before its initial value is evaluated, so the expression already
        // finds it declared, with a NULL value.
        scope.vars[name] = v;
        if (init < e && (t[init].isSymbol(":=") || t[init].isWord("DEFAULT"))) {
            Failure f;
            Var& declared = scope.vars[name];
            // Matches "t t_type := t_type('a', 'b')": a name and "(" right after := fill the
            // collection from the constructor's arguments.
            if (declared.collection && init + 2 < e && isName(t[init + 1]) && t[init + 2].isSymbol("(")) {
                // t t_type := t_type('a', 'b'): the constructor's values.
                if (auto err = construct(c, declared, init + 2, e)) {
                    trace(*err, c, k);
                    return err;
                }
                k = e + 1;
                continue;
            }
            auto value = eval(c, init + 1, e, f);
            if (!value) {
                trace(f, c, k);
                return f;
            }
            Var& stored = scope.vars[name];
            bool ok = true;
            Value converted = convert(stored, *value, f, ok);
            if (!ok) {
                trace(f, c, k);
                return f;
            }
            if (stored.collection) {
                // t := t_type('a', 'b'): the constructor's values.
                stored.items.clear();
            } else {
                stored.value = converted;
            }
        }
        k = e + 1;
    }
    return std::nullopt;
}

// Searches the innermost scope first, then the package state; returns nullptr if the name is in
// neither. A callee's Ctx has its own scopes, so a caller's locals are not visible to it.
PlsqlRunner::Var* PlsqlRunner::lookup(Ctx& c, const std::string& name)
{
    for (auto it = c.scopes.rbegin(); it != c.scopes.rend(); ++it) {
        auto v = it->vars.find(name);
        if (v != it->vars.end())
            return &v->second;
    }
    if (c.package) {
        auto v = c.package->scope.vars.find(name);
        if (v != c.package->scope.vars.end())
            return &v->second;
    }
    return nullptr;
}

// Fits a value to a variable's type. Empty text becomes NULL. Numeric and boolean targets need
// text that strtod reads completely after trimming. Integer types are rounded, so "2.5" becomes
// "3". Numbers stored into typed text lose leading and trailing zeros. Text longer than maxLength
// fails with ORA-06502.
PlsqlRunner::Value PlsqlRunner::convert(const Var& var, const Value& v, Failure& f, bool& ok) const
{
    ok = true;
    Value r = v;
    if (r.text && r.text->empty() && !r.numeric)
        r.text.reset(); // '' is NULL
    if (!r.text)
        return r;
    if (var.numeric || var.boolean) {
        if (!r.numeric) {
            std::string s = TextUtil::trim(*r.text);
            char* end = nullptr;
            std::strtod(s.c_str(), &end);
            // The whole trimmed text must parse: "12abc" fails, " 12 " becomes "12".
            if (s.empty() || !end || *end != '\0') {
                f = failure(6502, "PL/SQL: numeric or value error: character to number conversion error");
                ok = false;
                return r;
            }
            r.text = s;
            r.numeric = true;
        }
        if (var.type == "PLS_INTEGER" || var.type == "BINARY_INTEGER" || var.type == "INTEGER" ||
            var.type == "NATURAL" || var.type == "POSITIVE" || var.type == "SIMPLE_INTEGER") {
            double d = std::strtod(r.text->c_str(), nullptr);
            r.text = std::to_string((long long)std::llround(d));
        }
        return r;
    }
    // Only variables with a declared type turn numbers into text; untyped ones, such as cursor
    // parameters, keep them numeric.
    if (r.numeric && !var.type.empty()) {
        r.text = numberText(*r.text);
        r.numeric = false;
    }
    if (var.maxLength && TextUtil::displayWidth(*r.text) > var.maxLength) {
        f = failure(6502, "PL/SQL: numeric or value error: character string buffer too small");
        ok = false;
    }
    return r;
}

// ---------------------------------------------------------------- expressions

std::vector<std::string> PlsqlRunner::tableColumns(Ctx& c, size_t from, size_t to)
{
    // Columns of the tables a statement names: inside SQL a column hides a variable of its name.
    auto cached = state_.columns.find({c.unit, from});
    // Results are cached by unit and first token for the life of State, so repeated runs of the
    // same statement, as in loops, skip the dictionary.
    if (cached != state_.columns.end())
        return cached->second;
    const auto& t = c.unit->toks;
    std::vector<std::string> cols;
    ObjectCatalog catalog(db_);
    for (size_t k = from; k + 1 < to; ++k) {
        // A name after FROM, JOIN, INTO, USING, a leading UPDATE, or a comma may be a table; names
        // that are not physical tables are skipped.
        bool before = t[k].isWord("FROM") || t[k].isWord("JOIN") || t[k].isWord("INTO") ||
                      t[k].isWord("USING") || (t[k].isWord("UPDATE") && k == from) || t[k].isSymbol(",");
        if (!before || !isName(t[k + 1]))
            continue;
        size_t n = k + 1;
        std::string schema;
        if (n + 2 < to && t[n + 1].isSymbol(".") && isName(t[n + 2])) {
            schema = nameOf(t[n]);
            n += 2;
        }
        auto physical = catalog.table(schema, nameOf(t[n]));
        if (!physical)
            continue;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_.handle(), "SELECT upper(name) FROM pragma_table_info(?1)", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, physical->c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                cols.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    state_.columns[{c.unit, from}] = cols;
    return cols;
}

// Rewrites tokens from..to as SQLite text. The source text between tokens is copied, keeping
// spaces and comments. Variables, attributes, binds and local function calls are replaced by
// literals. With sql set, names that are columns of the statement's tables are left alone. A
// failure sets f and returns an empty string.
std::string PlsqlRunner::substitute(Ctx& c, size_t from, size_t to, Failure& f, bool sql,
                                    const std::vector<std::string>& columns)
{
    const Unit& u = *c.unit;
    const auto& t = u.toks;
    std::string out;
    size_t last = from < t.size() ? t[from].offset : u.text.size();
    // emit copies the text up to token k, then text, and continues after token endTok.
    auto emit = [&](size_t k, size_t endTok, const std::string& text) {
        out += u.text.substr(last, t[k].offset - last) + text;
        last = t[endTok].offset + t[endTok].text.size();
    };
    for (size_t k = from; k < to; ++k) {
        const SqlToken& tok = t[k];
        // ":name" with a value in binds_ becomes its literal; a bind with no value is left as
        // written.
        if (tok.isSymbol(":") && k + 1 < to && isName(t[k + 1]) && binds_ && binds_->count(t[k + 1].upper)) {
            emit(k, k + 1, literal(binds_->at(t[k + 1].upper)));
            ++k;
            continue;
        }
        // A name after "." or ":" is a member or bind name and is left alone.
        if (!isName(tok) || (k > from && (t[k - 1].isSymbol(".") || t[k - 1].isSymbol(":"))))
            continue;
        const std::string name = nameOf(tok);
        // cursor%FOUND, SQL%ROWCOUNT, ...
        if (k + 2 < to && t[k + 1].isSymbol("%") && t[k + 2].kind == SqlToken::Word) {
            const std::string attr = t[k + 2].upper;
            std::string v = "NULL";
            if (name == "SQL") {
                if (attr == "ROWCOUNT")
                    v = state_.sqlUsed ? std::to_string(state_.sqlRowcount) : "NULL";
                else if (attr == "FOUND")
                    v = state_.sqlUsed ? (state_.sqlFound ? "1" : "0") : "NULL";
                else if (attr == "NOTFOUND")
                    v = state_.sqlUsed ? (state_.sqlFound ? "0" : "1") : "NULL";
                else if (attr == "ISOPEN")
                    v = "0";
            } else if (Var* cur = lookup(c, name)) {
                if (attr == "ROWCOUNT")
                    v = std::to_string(cur->pos);
                else if (attr == "FOUND")
                    v = cur->fetchedAny ? (cur->found ? "1" : "0") : "NULL";
                else if (attr == "NOTFOUND")
                    v = cur->fetchedAny ? (cur->found ? "0" : "1") : "NULL";
                else if (attr == "ISOPEN")
                    v = cur->open ? "1" : "0";
            }
            emit(k, k + 2, v);
            k += 2;
            continue;
        }
        // SQLCODE is 0 outside a handler, 100 for NO_DATA_FOUND, 1 for a user-defined exception,
        // and otherwise the negated code; e.g. ORA-01476 gives -1476.
        if (name == "SQLCODE" && !(k + 1 < to && t[k + 1].isSymbol("("))) {
            int code = 0;
            if (c.current)
                code = c.current->code == 1403                                     ? 100
                       : !c.current->exceptionName.empty() && c.current->code == 1 ? 1
                                                                                   : -c.current->code;
            emit(k, k, std::to_string(code));
            continue;
        }
        // SQLERRM without arguments names the exception being handled, or reports success outside
        // a handler.
        if (name == "SQLERRM" && !(k + 1 < to && t[k + 1].isSymbol("("))) {
            std::string m = c.current ? (c.current->code == 1 && !c.current->exceptionName.empty()
                                             ? "User-Defined Exception"
                                             : c.current->message)
                                      : "ORA-0000: normal, successful completion";
            emit(k, k, TextUtil::quoteLiteral(m));
            continue;
        }
        // SQLite has no boolean type, so TRUE and FALSE become 1 and 0.
        if (name == "TRUE" || name == "FALSE") {
            emit(k, k, name == "TRUE" ? "1" : "0");
            continue;
        }
        // Constants of the built-in packages.
        if (k + 2 < to && t[k + 1].isSymbol(".") && isName(t[k + 2])) {
            std::string full = name + "." + t[k + 2].upper;
            std::string v;
            // DBMS_DB_VERSION constants are fixed; VER_LE_n is true when n is at least 23, so
            // VER_LE_19 gives 0. The offset 23 skips the prefix "DBMS_DB_VERSION.VER_LE_".
            if (full == "DBMS_DB_VERSION.VERSION")
                v = "23";
            else if (full == "DBMS_DB_VERSION.RELEASE")
                v = "0";
            else if (full.rfind("DBMS_DB_VERSION.VER_LE_", 0) == 0)
                v = std::atoi(full.c_str() + 23) >= 23 ? "1" : "0";
            else if (full == "DBMS_UTILITY.GET_TIME")
                v = std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now().time_since_epoch())
                                       .count() /
                                   10);
            else if (full == "DBMS_UTILITY.FORMAT_ERROR_BACKTRACE" ||
                     full == "DBMS_UTILITY.FORMAT_ERROR_STACK" || full == "DBMS_UTILITY.FORMAT_CALL_STACK") {
                // BACKTRACE joins the handled exception's stack lines, each followed by a newline;
                // the other two give its message and a newline. Outside a handler all three are
                // empty.
                std::string text = c.current ? c.current->message : "";
                if (c.current && full == "DBMS_UTILITY.FORMAT_ERROR_BACKTRACE") {
                    text.clear();
                    for (const auto& s : c.current->stack)
                        text += s + "\n";
                } else if (c.current) {
                    text += "\n";
                }
                v = TextUtil::quoteLiteral(text);
            } else if (full == "DBMS_RANDOM.VALUE" && !(k + 3 < to && t[k + 3].isSymbol("(")))
                v = "((random() % 1000000000 + 1000000000) / 2000000000.0)";
            if (!v.empty()) {
                emit(k, k + 2, v);
                k += 2;
                continue;
            }
        }
        Var* v = lookup(c, name);
        // A package's variable: pkg.var.
        if (!v && k + 2 < to && t[k + 1].isSymbol(".") && isName(t[k + 2]) &&
            !(k + 3 < to && t[k + 3].isSymbol("("))) {
            std::string key = db_.schema() + "." + name;
            if (load(db_.schema(), name, "PACKAGE")) {
                auto pkg = state_.packages.find(key);
                if (pkg != state_.packages.end()) {
                    auto pv = pkg->second.scope.vars.find(t[k + 2].upper);
                    if (pv != pkg->second.scope.vars.end() && !pv->second.record && !pv->second.collection) {
                        emit(k, k + 2, literal(pv->second.value));
                        k += 2;
                        continue;
                    }
                }
            }
        }
        if (!v) {
            // A local function (or one of the package's own): called here, its value written in.
            if (!sql || !(std::find(columns.begin(), columns.end(), name) != columns.end())) {
                std::optional<Sub> sub;
                for (auto it = c.scopes.rbegin(); it != c.scopes.rend() && !sub; ++it) {
                    auto s = it->subs.find(name);
                    if (s != it->subs.end())
                        for (const auto& cand : s->second)
                            if (cand.function)
                                sub = cand;
                }
                if (!sub && c.package) {
                    auto s = c.package->scope.subs.find(name);
                    if (s != c.package->scope.subs.end())
                        for (const auto& cand : s->second)
                            if (cand.function)
                                sub = cand;
                }
                if (sub) {
                    std::vector<std::pair<std::string, size_t>> args;
                    std::vector<size_t> ends;
                    size_t endTok = k;
                    if (k + 1 < to && t[k + 1].isSymbol("(")) {
                        int d = 0;
                        size_t start = k + 2;
                        for (size_t q = k + 1; q < to; ++q) {
                            d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
                            if ((d == 1 && t[q].isSymbol(",")) || (d == 0 && t[q].isSymbol(")"))) {
                                if (start < q) {
                                    std::string named;
                                    if (start + 1 < q && t[start + 1].isSymbol("=>")) {
                                        named = t[start].upper;
                                        start += 2;
                                    }
                                    args.push_back({named, start});
                                    ends.push_back(q);
                                }
                                start = q + 1;
                                if (d == 0) {
                                    endTok = q;
                                    break;
                                }
                            }
                        }
                    }
                    std::optional<Value> result;
                    // A raise inside the function stops the substitution and reaches the caller
                    // through f.
                    Flow flow = invoke(c, *sub, args, ends, k, &result);
                    if (flow.kind == Flow::Raise) {
                        f = flow.failure;
                        return {};
                    }
                    emit(k, endTok, literal(result.value_or(Value{})));
                    k = endTok;
                }
            }
            continue;
        }
        // Inside SQL a column hides a variable of the same name, unless "." follows.
        if (sql && std::find(columns.begin(), columns.end(), name) != columns.end() &&
            !(k + 1 < to && t[k + 1].isSymbol(".")))
            continue; // a column of the statement's table
        // "r.field" becomes the field's literal, or NULL if it was never set; a bare record name
        // is left as written.
        if (v->record) {
            if (k + 2 < to && t[k + 1].isSymbol(".") && isName(t[k + 2])) {
                auto fld = v->fields.find(t[k + 2].upper);
                emit(k, k + 2, fld == v->fields.end() ? "NULL" : literal(fld->second));
                k += 2;
            }
            continue;
        }
        if (v->collection) {
            // coll(i), coll.COUNT, coll.FIRST, coll.LAST, coll.EXISTS(i), coll.NEXT(i), coll.PRIOR(i)
            if (k + 1 < to && t[k + 1].isSymbol("(")) {
                int d = 0;
                size_t close = k + 1;
                for (; close < to; ++close) {
                    d += t[close].isSymbol("(") ? 1 : t[close].isSymbol(")") ? -1 : 0;
                    if (d == 0)
                        break;
                }
                auto index = eval(c, k + 2, close, f);
                if (!index)
                    return {};
                std::optional<Value> item;
                // A NULL index is read as "" for string keys and as 0 for integer keys; "3.7" is
                // read as 3.
                if (v->byString) {
                    auto it = v->keyed.find(index->text.value_or(""));
                    if (it != v->keyed.end())
                        item = it->second;
                } else {
                    auto it = v->items.find(std::atoll(index->text.value_or("0").c_str()));
                    if (it != v->items.end()) {
                        item = it->second;
                        // "coll(i).field" reads a field of a record element from itemFields; a
                        // missing field gives NULL.
                        if (close + 2 < to && t[close + 1].isSymbol(".") && isName(t[close + 2])) {
                            auto fields = v->itemFields.find(it->first);
                            Value fv;
                            if (fields != v->itemFields.end()) {
                                auto fi = fields->second.find(t[close + 2].upper);
                                if (fi != fields->second.end())
                                    fv = fi->second;
                            }
                            emit(k, close + 2, literal(fv));
                            k = close + 2;
                            continue;
                        }
                    }
                }
                // A missing element raises NO_DATA_FOUND, as Oracle does for reads.
                if (!item) {
                    f = failure(1403, "no data found");
                    return {};
                }
                emit(k, close, literal(*item));
                k = close;
                continue;
            }
            if (k + 2 < to && t[k + 1].isSymbol(".")) {
                const std::string m = t[k + 2].upper;
                // Example with keys {1, 3, 7}: COUNT 3, FIRST 1, LAST 7; NEXT(3) takes upper_bound
                // and gives 7; PRIOR(3) steps back from lower_bound and gives 1; PRIOR(1) and
                // NEXT(7) give NULL; EXISTS(2) gives 0.
                auto size = (long long)(v->byString ? v->keyed.size() : v->items.size());
                std::string r = "NULL";
                size_t endTok = k + 2;
                if (m == "COUNT") {
                    r = std::to_string(size);
                } else if (m == "FIRST" || m == "LAST") {
                    if (v->byString && !v->keyed.empty())
                        r = TextUtil::quoteLiteral(m == "FIRST" ? v->keyed.begin()->first
                                                                : v->keyed.rbegin()->first);
                    else if (!v->byString && !v->items.empty())
                        r = std::to_string(m == "FIRST" ? v->items.begin()->first : v->items.rbegin()->first);
                } else if ((m == "EXISTS" || m == "NEXT" || m == "PRIOR") && k + 3 < to &&
                           t[k + 3].isSymbol("(")) {
                    int d = 0;
                    size_t close = k + 3;
                    for (; close < to; ++close) {
                        d += t[close].isSymbol("(") ? 1 : t[close].isSymbol(")") ? -1 : 0;
                        if (d == 0)
                            break;
                    }
                    auto index = eval(c, k + 4, close, f);
                    if (!index)
                        return {};
                    endTok = close;
                    if (v->byString) {
                        std::string key = index->text.value_or("");
                        if (m == "EXISTS")
                            r = v->keyed.count(key) ? "1" : "0";
                        else if (m == "NEXT") {
                            auto it = v->keyed.upper_bound(key);
                            r = it == v->keyed.end() ? "NULL" : TextUtil::quoteLiteral(it->first);
                        } else {
                            auto it = v->keyed.lower_bound(key);
                            r = it == v->keyed.begin() ? "NULL"
                                                       : TextUtil::quoteLiteral(std::prev(it)->first);
                        }
                    } else {
                        long long key = std::atoll(index->text.value_or("0").c_str());
                        if (m == "EXISTS")
                            r = v->items.count(key) ? "1" : "0";
                        else if (m == "NEXT") {
                            auto it = v->items.upper_bound(key);
                            r = it == v->items.end() ? "NULL" : std::to_string(it->first);
                        } else {
                            auto it = v->items.lower_bound(key);
                            r = it == v->items.begin() ? "NULL" : std::to_string(std::prev(it)->first);
                        }
                    }
                } else {
                    // Other method names are left for SQL as written.
                    continue;
                }
                emit(k, endTok, r);
                k = endTok;
            }
            continue;
        }
        // Exception and cursor names are left as written.
        if (v->exception || v->cursor)
            continue;
        emit(k, k, literal(v->value));
    }
    // Text after the end of token to-1 is not copied.
    if (from < to)
        out += u.text.substr(last, t[to - 1].offset + t[to - 1].text.size() - last);
    return out;
}

std::optional<PlsqlRunner::Value> PlsqlRunner::eval(Ctx& c, size_t from, size_t to, Failure& f)
{
    // An empty range fails with "missing expression".
    if (from >= to) {
        f = failure(6550, "missing expression");
        return std::nullopt;
    }
    // f is cleared first because substitute() reports failure only by setting f.code.
    f = Failure{};
    std::string expr = substitute(c, from, to, f, false);
    if (f.code)
        return std::nullopt;
    OraError error;
    bool isNull = false, numeric = false;
    auto v = sql_.evaluate(expr, error, &isNull, &numeric);
    if (error.code) {
        // An unknown column (error 904) means a name that is no variable. It is reported as
        // PLS-00201 at the expression's first token, using the name quoted in SQLite's message.
        if (error.code == 904) {
            // An identifier that is no variable: Oracle stops such a block when it compiles it.
            auto a = error.text.find('"'), b = error.text.find('"', a + 1);
            // The name is the text between the first two double quotes of the error, or empty when
            // there are none.
            std::string name = a != std::string::npos && b > a ? error.text.substr(a + 1, b - a - 1) : "";
            f = failure(6550, "");
            const SqlToken& at = c.unit->toks[from];
            f.message = "ORA-06550: line " + std::to_string(at.line) + ", column " + std::to_string(at.col) +
                        ":\nPLS-00201: identifier '" + name + "' must be declared";
            return std::nullopt;
        }
        f = fromOra(error);
        return std::nullopt;
    }
    Value r;
    if (v && !isNull)
        r.text = *v;
    r.numeric = numeric;
    return r;
}

std::optional<bool> PlsqlRunner::condition(Ctx& c, size_t from, size_t to, Failure& f)
{
    f = Failure{};
    std::string expr = substitute(c, from, to, f, false);
    if (f.code)
        return std::nullopt;
    OraError error;
    bool isNull = false;
    // Wrapping the expression in CASE WHEN makes a NULL condition read as false, since it falls to
    // ELSE 0.
    auto v = sql_.evaluate("CASE WHEN (" + expr + ") THEN 1 ELSE 0 END", error, &isNull);
    if (error.code) {
        f = fromOra(error);
        if (error.code == 904) {
            auto a = error.text.find('"'), b = error.text.find('"', a + 1);
            std::string name = a != std::string::npos && b > a ? error.text.substr(a + 1, b - a - 1) : "";
            const SqlToken& at = c.unit->toks[from];
            f = failure(6550, "");
            f.message = "ORA-06550: line " + std::to_string(at.line) + ", column " + std::to_string(at.col) +
                        ":\nPLS-00201: identifier '" + name + "' must be declared";
        }
        return std::nullopt;
    }
    return v && *v == "1";
}

// Stores a value into the target written in tokens from..to: a bind ":x" (ignored when there are
// no binds), a package variable "pkg.v", a variable, a record field "r.f", or an element "c(i)" or
// "c(i).f". An unknown name fails with PLS-00201 and a CONSTANT with PLS-00363.
std::optional<PlsqlRunner::Failure> PlsqlRunner::assign(Ctx& c, size_t from, size_t to, const Value& value)
{
    const auto& t = c.unit->toks;
    Failure f;
    if (t[from].isSymbol(":") && from + 1 < to) {
        if (binds_)
            (*binds_)[t[from + 1].upper] = value;
        return std::nullopt;
    }
    const std::string name = nameOf(t[from]);
    Var* v = lookup(c, name);
    if (!v && from + 2 < to && t[from + 1].isSymbol(".")) {
        // pkg.var := ...
        if (load(db_.schema(), name, "PACKAGE")) {
            auto pkg = state_.packages.find(db_.schema() + "." + name);
            if (pkg != state_.packages.end()) {
                auto pv = pkg->second.scope.vars.find(t[from + 2].upper);
                if (pv != pkg->second.scope.vars.end()) {
                    bool ok = true;
                    Value converted = convert(pv->second, value, f, ok);
                    if (!ok)
                        return f;
                    pv->second.value = converted;
                    return std::nullopt;
                }
            }
        }
    }
    if (!v) {
        f = failure(6550, "");
        f.message = "ORA-06550: line " + std::to_string(t[from].line) + ", column " +
                    std::to_string(t[from].col) + ":\nPLS-00201: identifier '" + name + "' must be declared";
        return f;
    }
    if (v->constant) {
        f = failure(6550, "");
        f.message = "ORA-06550: line " + std::to_string(t[from].line) + ", column " +
                    std::to_string(t[from].col) + ":\nPLS-00363: expression '" + name +
                    "' cannot be used as an assignment target";
        return f;
    }
    // Record fields and collection elements are stored without convert(), so they keep the value
    // exactly as given.
    if (v->record && from + 2 < to && t[from + 1].isSymbol(".")) {
        v->fields[t[from + 2].upper] = value;
        return std::nullopt;
    }
    if (v->collection && from + 1 < to && t[from + 1].isSymbol("(")) {
        int d = 0;
        size_t close = from + 1;
        for (; close < to; ++close) {
            d += t[close].isSymbol("(") ? 1 : t[close].isSymbol(")") ? -1 : 0;
            if (d == 0)
                break;
        }
        auto index = eval(c, from + 2, close, f);
        if (!index)
            return f;
        if (v->byString) {
            v->keyed[index->text.value_or("")] = value;
        } else {
            long long key = std::atoll(index->text.value_or("0").c_str());
            if (close + 2 < to && t[close + 1].isSymbol("."))
                v->itemFields[key][t[close + 2].upper] = value;
            else
                v->items[key] = value;
        }
        return std::nullopt;
    }
    bool ok = true;
    Value converted = convert(*v, value, f, ok);
    if (!ok)
        return f;
    v->value = converted;
    return std::nullopt;
}

// A single one-token target that is a record takes the row by position into fieldOrder, adopting
// the column names when it has no declared fields. Otherwise target n takes column n; more targets
// than columns give ORA-00947, fewer give ORA-00913. The first failing assignment stops the rest.
std::optional<PlsqlRunner::Failure>
PlsqlRunner::assignInto(Ctx& c, const std::vector<std::pair<size_t, size_t>>& targets,
                        const std::vector<std::string>& names, const std::vector<Value>& row)
{
    // One record target takes the row by field; else target n takes column n.
    if (targets.size() == 1) {
        Var* v = lookup(c, nameOf(c.unit->toks[targets[0].first]));
        if (v && v->record && targets[0].second - targets[0].first == 1) {
            v->fields.clear();
            if (v->fieldOrder.empty())
                v->fieldOrder = names;
            for (size_t i = 0; i < row.size() && i < v->fieldOrder.size(); ++i)
                v->fields[v->fieldOrder[i]] = row[i];
            return std::nullopt;
        }
    }
    if (targets.size() != row.size()) {
        Failure f = failure(6550, "");
        f.message = "ORA-00947: not enough values";
        f.code = 947;
        if (targets.size() > row.size()) {
            f.code = 947;
            f.message = "ORA-00947: not enough values";
        } else {
            f.code = 913;
            f.message = "ORA-00913: too many values";
        }
        return f;
    }
    for (size_t i = 0; i < targets.size(); ++i)
        if (auto f = assign(c, targets[i].first, targets[i].second, row[i]))
            return f;
    return std::nullopt;
}

// A column is numeric only when SQLite flags it so and the value is not NULL.
std::optional<PlsqlRunner::Failure> PlsqlRunner::query(Ctx&, const std::string& sql,
                                                       std::vector<std::string>& names,
                                                       std::vector<std::vector<Value>>& rows)
{
    std::vector<std::vector<std::optional<std::string>>> raw;
    std::vector<bool> numeric;
    if (auto e = sql_.rows(sql, names, raw, numeric))
        return fromOra(*e);
    for (auto& r : raw) {
        std::vector<Value> row;
        for (size_t i = 0; i < r.size(); ++i)
            row.push_back({r[i], i < numeric.size() && numeric[i] && r[i]});
        rows.push_back(std::move(row));
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- statements

PlsqlRunner::Flow PlsqlRunner::statements(Ctx& c, size_t from, size_t to)
{
    // Runs each statement of the range in turn and returns the first Flow that is not Normal. An
    // empty statement such as ";;" is skipped.
    size_t pos = from;
    while (pos < to) {
        size_t end = statementEnd(*c.unit, pos, to);
        if (end > pos) {
            Flow flow = statement(c, pos, end);
            if (flow.kind != Flow::Normal)
                return flow;
        }
        pos = end + 1;
    }
    return {};
}

PlsqlRunner::Flow PlsqlRunner::statement(Ctx& c, size_t from, size_t to)
{
    const auto& t = c.unit->toks;
    // A pending cancel is checked before every statement, so even a loop without SQL can be
    // stopped.
    if (Interrupt::pending()) {
        Failure f = failure(1013, "user requested cancel of current operation");
        trace(f, c, from);
        return Flow::raise(f);
    }
    std::string label;
    while (from + 2 < to && t[from].isSymbol("<<")) {
        label = t[from + 1].upper;
        from += 3;
    }
    const SqlToken& first = t[from];
    // The current position is added unless the failure already carries a stack; a 6550 failure
    // always gets it.
    auto raised = [&](Failure f) {
        if (f.stack.empty() || f.code == 6550)
            trace(f, c, from);
        return Flow::raise(f);
    };
    if (first.isWord("BEGIN") || first.isWord("DECLARE")) {
        // end is one past the ";", so the block's END and its name fall within the range.
        Flow flow = block(c, from, to + 1, 0);
        if (!label.empty() && (flow.kind == Flow::Exit || flow.kind == Flow::Next) && flow.label == label)
            return {};
        return flow;
    }
    if (first.isWord("NULL"))
        return {};
    // coll.EXTEND [(n)], coll.DELETE [(i [, j])], coll.TRIM [(n)]
    if (isName(first) && from + 2 < to && t[from + 1].isSymbol(".") &&
        (t[from + 2].isWord("EXTEND") || t[from + 2].isWord("DELETE") || t[from + 2].isWord("TRIM"))) {
        if (Var* v = lookup(c, nameOf(first)); v && v->collection) {
            std::vector<Value> args;
            if (from + 3 < to && t[from + 3].isSymbol("(")) {
                int d = 0;
                size_t start = from + 4;
                for (size_t q = from + 3; q < to; ++q) {
                    d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
                    if ((d == 1 && t[q].isSymbol(",")) || (d == 0 && t[q].isSymbol(")"))) {
                        Failure f;
                        auto a = start < q ? eval(c, start, q, f) : std::optional<Value>(Value{});
                        if (!a)
                            return raised(f);
                        args.push_back(*a);
                        start = q + 1;
                    }
                }
            }
            auto number = [&](size_t i, long long fallback) {
                return i < args.size() && args[i].text ? std::atoll(args[i].text->c_str()) : fallback;
            };
            const std::string method = t[from + 2].upper;
            if (method == "EXTEND") {
                long long last = v->items.empty() ? 0 : v->items.rbegin()->first;
                for (long long n = number(0, 1); n > 0; --n)
                    v->items[++last] = args.size() > 1 ? v->items[number(1, 1)] : Value{};
            } else if (method == "TRIM") {
                for (long long n = number(0, 1); n > 0 && !v->items.empty(); --n)
                    v->items.erase(std::prev(v->items.end()));
            } else if (args.empty()) {
                v->items.clear();
                v->keyed.clear();
                v->itemFields.clear();
            } else if (v->byString) {
                auto it = v->keyed.lower_bound(args[0].text.value_or(""));
                const std::string last =
                    args.size() > 1 ? args[1].text.value_or("") : args[0].text.value_or("");
                // With string keys the range compares keys as strings: DELETE('b', 'd') removes
                // 'b', 'c' and 'd', and also 'bz'.
                while (it != v->keyed.end() && it->first <= last)
                    it = v->keyed.erase(it);
            } else {
                // DELETE(2, 4) removes 2, 3 and 4; DELETE(5, 2) removes nothing.
                for (long long i = number(0, 0), last = number(1, number(0, 0)); i <= last; ++i) {
                    v->items.erase(i);
                    v->itemFields.erase(i);
                }
            }
            return {};
        }
    }
    if (first.isWord("IF"))
        return ifStatement(c, from, to);
    if (first.isWord("CASE"))
        return caseStatement(c, from, to);
    if (first.isWord("LOOP") || first.isWord("WHILE"))
        return loop(c, from, to, label);
    if (first.isWord("FOR") || first.isWord("FORALL"))
        return forLoop(c, from, to, label);
    if (first.isWord("EXIT") || first.isWord("CONTINUE")) {
        Flow flow;
        flow.kind = first.isWord("EXIT") ? Flow::Exit : Flow::Next;
        size_t k = from + 1;
        // A word after EXIT/CONTINUE other than WHEN is its label; a false WHEN condition makes
        // the statement do nothing.
        if (k < to && t[k].kind == SqlToken::Word && !t[k].isWord("WHEN"))
            flow.label = t[k++].upper;
        if (k < to && t[k].isWord("WHEN")) {
            Failure f;
            auto cond = condition(c, k + 1, to, f);
            if (!cond)
                return raised(f);
            if (!*cond)
                return {};
        }
        return flow;
    }
    if (first.isWord("RETURN")) {
        Flow flow;
        flow.kind = Flow::Return;
        // A RETURN with an expression evaluates it in the subprogram's context; a bare RETURN
        // carries no value.
        if (from + 1 < to) {
            Failure f;
            auto v = eval(c, from + 1, to, f);
            if (!v)
                return raised(f);
            flow.value = v;
        }
        return flow;
    }
    if (first.isWord("GOTO"))
        return raised(failure(3001, "unimplemented feature"));
    if (first.isWord("PRAGMA") || first.isWord("PIPE"))
        return {};
    if (first.isWord("OPEN") || first.isWord("FETCH") || first.isWord("CLOSE"))
        return cursorStatement(c, from, to);
    // Assignment: target := expression
    {
        // Any := at depth 0 makes the statement an assignment; this is tested before the SQL
        // keywords.
        int depth = 0;
        for (size_t k = from; k < to; ++k) {
            depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
            if (depth == 0 && t[k].isSymbol(":=")) {
                Failure f;
                // A collection filled by its constructor: t := t_type('a', 'b').
                Var* target = lookup(c, nameOf(t[from]));
                // "t := t_type(...)" on a collection named by one token fills it from the
                // constructor.
                if (target && target->collection && k == from + 1 && k + 2 < to && t[k + 2].isSymbol("(")) {
                    if (auto e = construct(c, *target, k + 2, to))
                        return raised(*e);
                    return {};
                }
                auto v = eval(c, k + 1, to, f);
                if (!v)
                    return raised(f);
                if (auto e = assign(c, from, k, *v))
                    return raised(*e);
                return {};
            }
        }
    }
    if (first.isWord("INSERT") || first.isWord("UPDATE") || first.isWord("DELETE") || first.isWord("MERGE") ||
        first.isWord("SELECT") || first.isWord("WITH") || first.isWord("LOCK") || first.isWord("SAVEPOINT") ||
        first.isWord("SET"))
        return sqlStatement(c, from, to);
    if (first.isWord("COMMIT")) {
        // COMMIT at once opens a new transaction and savepoint, so a later unhandled exception
        // undoes only work done after the commit.
        db_.commit();
        db_.beginWrite();
        db_.exec("SAVEPOINT standin_block");
        return {};
    }
    if (first.isWord("ROLLBACK")) {
        // ROLLBACK TO, or ROLLBACK WORK followed by more tokens, is run as SQL. A plain ROLLBACK
        // or ROLLBACK WORK undoes the whole transaction, after which a new one and the savepoint
        // are opened.
        if (from + 1 < to && (t[from + 1].isWord("TO") || (t[from + 1].isWord("WORK") && from + 2 < to))) {
            auto outcome = sql_.run(
                c.unit->text.substr(first.offset, t[to - 1].offset + t[to - 1].text.size() - first.offset));
            if (outcome.error)
                return raised(fromOra(*outcome.error));
            return {};
        }
        db_.rollback();
        db_.beginWrite();
        db_.exec("SAVEPOINT standin_block");
        return {};
    }
    if (first.isWord("RAISE_APPLICATION_ERROR") && from + 1 < to && t[from + 1].isSymbol("(")) {
        std::vector<std::pair<size_t, size_t>> args;
        int depth = 0;
        size_t start = from + 2;
        for (size_t k = from + 1; k < to; ++k) {
            depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
            if ((depth == 1 && t[k].isSymbol(",")) || (depth == 0 && t[k].isSymbol(")"))) {
                args.push_back({start, k});
                start = k + 1;
                if (depth == 0)
                    break;
            }
        }
        // Fewer than two arguments fail; a third argument is not read.
        if (args.size() < 2)
            return raised(
                failure(6550, "wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'"));
        Failure ef;
        auto code = eval(c, args[0].first, args[0].second, ef);
        if (!code)
            return raised(ef);
        auto message = eval(c, args[1].first, args[1].second, ef);
        if (!message)
            return raised(ef);
        long n = std::atol(code->text.value_or("0").c_str());
        // Only -20999..-20000 are accepted; e.g. -20001 raises code 20001 with "ORA-20001: " and
        // the message.
        if (n > -20000 || n < -20999)
            return raised(failure(21000, "error number argument to raise_application_error of " +
                                             std::to_string(n) + " is out of range"));
        Failure f;
        f.code = int(-n);
        std::string text = message->text.value_or("");
        if (message->numeric)
            text = numberText(text);
        f.message = "ORA-" + std::to_string(-n) + ": " + text;
        trace(f, c, from);
        return Flow::raise(f);
    }
    if (first.isWord("RAISE")) {
        Failure f;
        // A bare RAISE re-raises the handled exception with a fresh stack; outside a handler it
        // does nothing.
        if (from + 1 >= to) {
            if (!c.current)
                return {};
            f = *c.current;
            f.stack.clear();
        } else {
            // The name is the last token, so "RAISE pkg.e" raises E. A predefined name gets its
            // standard message, a declared exception with an EXCEPTION_INIT code keeps its name
            // and that code, and any other name is raised as code 1 with its name.
            std::string name = t[to - 1].upper;
            int code = predefinedCode(name);
            Var* v = lookup(c, name);
            if (code) {
                f.code = code;
                f.message = standardMessage(code);
            } else if (v && v->code) {
                f.code = v->code;
                f.message = standardMessage(v->code);
                f.exceptionName = name;
            } else {
                f.code = 1;
                f.message = "ORA-06510: PL/SQL: unhandled user-defined exception";
                f.exceptionName = name;
            }
        }
        trace(f, c, from);
        return Flow::raise(f);
    }
    if (first.isWord("EXECUTE") && from + 1 < to && t[from + 1].isWord("IMMEDIATE"))
        return executeImmediate(c, from, to);
    // Any statement not matched above is run as a procedure call.
    return callStatement(c, from, to);
}

// Evaluates the IF and each ELSIF condition in order and runs the first branch whose condition is
// true. A branch ends at the next ELSIF, ELSE or END IF of this IF. If nothing is true and there
// is no ELSE, nothing runs.
PlsqlRunner::Flow PlsqlRunner::ifStatement(Ctx& c, size_t from, size_t to)
{
    // IF cond THEN ... {ELSIF cond THEN ...} [ELSE ...] END IF
    const auto& t = c.unit->toks;
    size_t k = from;
    while (k < to) {
        if (t[k].isWord("IF") || t[k].isWord("ELSIF")) {
            size_t then = k + 1;
            int depth = 0;
            for (; then < to; ++then) {
                depth += t[then].isSymbol("(") ? 1 : t[then].isSymbol(")") ? -1 : 0;
                if (depth == 0 && t[then].isWord("THEN"))
                    break;
            }
            // The branch runs to the next ELSIF/ELSE/END IF of this IF.
            Nesting n;
            size_t next = then + 1;
            for (; next < to; ++next) {
                // Nesting skips nested constructs, so only this IF's own ELSIF, ELSE or END IF
                // ends the branch.
                if (n.stack.empty() && (t[next].isWord("ELSIF") || t[next].isWord("ELSE") ||
                                        (t[next].isWord("END") && next + 1 < to + 1 &&
                                         (next + 1 >= t.size() || t[next + 1].isWord("IF")))))
                    break;
                n.step(t, next, to);
            }
            Failure f;
            auto cond = condition(c, k + 1, then, f);
            if (!cond) {
                trace(f, c, k);
                return Flow::raise(f);
            }
            if (*cond)
                return statements(c, then + 1, next);
            k = next;
        } else if (t[k].isWord("ELSE")) {
            Nesting n;
            size_t next = k + 1;
            for (; next < to; ++next) {
                if (n.stack.empty() && t[next].isWord("END"))
                    break;
                n.step(t, next, to);
            }
            return statements(c, k + 1, next);
        } else {
            break;
        }
    }
    return {};
}

// A simple CASE compares the selector with each WHEN value: numbers numerically, so 1 matches 1.0,
// and anything else as text; NULL on either side never matches. A searched CASE evaluates each
// WHEN condition instead. With no match and no ELSE, CASE_NOT_FOUND is raised.
PlsqlRunner::Flow PlsqlRunner::caseStatement(Ctx& c, size_t from, size_t to)
{
    // CASE [selector] WHEN x THEN ... [ELSE ...] END CASE
    const auto& t = c.unit->toks;
    size_t k = from + 1;
    std::optional<Value> selector;
    Failure f;
    if (!t[k].isWord("WHEN")) {
        size_t when = k;
        while (when < to && !t[when].isWord("WHEN"))
            ++when;
        selector = eval(c, k, when, f);
        if (!selector) {
            trace(f, c, from);
            return Flow::raise(f);
        }
        k = when;
    }
    while (k < to) {
        if (t[k].isWord("WHEN")) {
            size_t then = k + 1;
            while (then < to && !t[then].isWord("THEN"))
                ++then;
            Nesting n;
            size_t next = then + 1;
            for (; next < to; ++next) {
                if (n.stack.empty() &&
                    (t[next].isWord("WHEN") || t[next].isWord("ELSE") || t[next].isWord("END")))
                    break;
                n.step(t, next, to);
            }
            std::optional<bool> hit;
            if (selector) {
                auto v = eval(c, k + 1, then, f);
                if (!v) {
                    trace(f, c, k);
                    return Flow::raise(f);
                }
                hit = selector->text && v->text &&
                      (selector->numeric && v->numeric ? std::strtod(selector->text->c_str(), nullptr) ==
                                                             std::strtod(v->text->c_str(), nullptr)
                                                       : *selector->text == *v->text);
            } else {
                hit = condition(c, k + 1, then, f);
                if (!hit) {
                    trace(f, c, k);
                    return Flow::raise(f);
                }
            }
            if (*hit)
                return statements(c, then + 1, next);
            k = next;
        } else if (t[k].isWord("ELSE")) {
            Nesting n;
            size_t next = k + 1;
            for (; next < to; ++next) {
                if (n.stack.empty() && t[next].isWord("END"))
                    break;
                n.step(t, next, to);
            }
            return statements(c, k + 1, next);
        } else {
            break;
        }
    }
    Failure nf = failure(6592, "CASE not found while executing CASE statement");
    trace(nf, c, from);
    return Flow::raise(nf);
}

PlsqlRunner::Flow PlsqlRunner::loop(Ctx& c, size_t from, size_t to, const std::string& label)
{
    // [WHILE cond] LOOP ... END LOOP [label]
    const auto& t = c.unit->toks;
    size_t loopAt = from;
    while (loopAt < to && !t[loopAt].isWord("LOOP"))
        ++loopAt;
    // to + 1 places the statement's ";" inside the range, so END LOOP can be found.
    size_t endLoop = matchingEnd(*c.unit, loopAt, to + 1);
    for (;;) {
        // A WHILE condition is evaluated again before every pass, and the loop ends when it is
        // false or NULL.
        if (t[from].isWord("WHILE")) {
            Failure f;
            auto cond = condition(c, from + 1, loopAt, f);
            if (!cond) {
                trace(f, c, from);
                return Flow::raise(f);
            }
            if (!*cond)
                return {};
        }
        if (Interrupt::pending()) {
            Failure f = failure(1013, "user requested cancel of current operation");
            trace(f, c, from);
            return Flow::raise(f);
        }
        Flow flow = statements(c, loopAt + 1, endLoop);
        // An unlabelled EXIT or CONTINUE, or one with this loop's label, is handled here; one with
        // another label goes out to the enclosing loop or block.
        if (flow.kind == Flow::Exit && (flow.label.empty() || flow.label == label))
            return {};
        if (flow.kind == Flow::Next && (flow.label.empty() || flow.label == label))
            continue;
        if (flow.kind != Flow::Normal)
            return flow;
    }
}

// Handles a numeric range, an explicit cursor, or an inline "(query)". FORALL runs its single DML
// statement once per index of its range.
PlsqlRunner::Flow PlsqlRunner::forLoop(Ctx& c, size_t from, size_t to, const std::string& label)
{
    // FOR i IN [REVERSE] a .. b LOOP ... END LOOP; FOR r IN cursor[(args)] | (query) LOOP ...;
    // FORALL i IN a .. b statement;
    const auto& t = c.unit->toks;
    const bool forall = t[from].isWord("FORALL");
    // Text that is not "FOR x IN ..." does nothing.
    if (from + 3 >= to || !t[from + 2].isWord("IN"))
        return {};
    const std::string var = t[from + 1].upper;
    size_t loopAt = from + 3;
    int depth = 0;
    size_t dots = to;
    for (; loopAt < to; ++loopAt) {
        depth += t[loopAt].isSymbol("(") ? 1 : t[loopAt].isSymbol(")") ? -1 : 0;
        // The first ".." at depth 0 marks a numeric range. For FORALL the body is the first DML
        // keyword after that range.
        if (depth == 0 && t[loopAt].isSymbol("..") && dots == to)
            dots = loopAt;
        if (depth == 0 &&
            (forall ? (loopAt > dots && (t[loopAt].isWord("INSERT") || t[loopAt].isWord("UPDATE") ||
                                         t[loopAt].isWord("DELETE") || t[loopAt].isWord("MERGE") ||
                                         t[loopAt].isWord("EXECUTE") || t[loopAt].isWord("SAVE")))
                    : t[loopAt].isWord("LOOP")))
            break;
    }
    if (loopAt >= to)
        return {};
    const size_t bodyFrom = forall ? loopAt : loopAt + 1;
    const size_t bodyTo = forall ? to : matchingEnd(*c.unit, loopAt, to + 1);
    Failure f;
    // Each pass pushes a copy of the pass's scope holding the loop variable. The lambda returns a
    // Flow to end the loop, or nullopt to go on.
    auto run = [&](Scope& scope) -> std::optional<Flow> {
        c.scopes.push_back(scope);
        Flow flow = forall ? statement(c, bodyFrom, bodyTo) : statements(c, bodyFrom, bodyTo);
        c.scopes.pop_back();
        if (flow.kind == Flow::Exit && (flow.label.empty() || flow.label == label))
            return Flow{};
        if (flow.kind == Flow::Next && (flow.label.empty() || flow.label == label))
            return std::nullopt;
        if (flow.kind != Flow::Normal)
            return flow;
        if (Interrupt::pending()) {
            Failure cancel = failure(1013, "user requested cancel of current operation");
            trace(cancel, c, from);
            return Flow::raise(cancel);
        }
        return std::nullopt;
    };
    if (dots < loopAt) {
        bool reverse = t[from + 3].isWord("REVERSE");
        auto lo = eval(c, from + 3 + (reverse ? 1 : 0), dots, f);
        if (!lo) {
            trace(f, c, from);
            return Flow::raise(f);
        }
        auto hi = eval(c, dots + 1, loopAt, f);
        if (!hi) {
            trace(f, c, from);
            return Flow::raise(f);
        }
        if (!lo->text || !hi->text) {
            Failure nf = failure(6502, "PL/SQL: numeric or value error");
            trace(nf, c, from);
            return Flow::raise(nf);
        }
        double a = std::strtod(lo->text->c_str(), nullptr), b = std::strtod(hi->text->c_str(), nullptr);
        // Bounds are rounded to integers; a magnitude beyond INT32_MAX raises numeric overflow.
        if (std::fabs(a) > INT32_MAX || std::fabs(b) > INT32_MAX) {
            Failure nf = failure(1426, "numeric overflow");
            trace(nf, c, from);
            return Flow::raise(nf);
        }
        long long first = std::llround(a), last = std::llround(b);
        // "FOR i IN REVERSE 1 .. 3" gives 3, 2, 1; "FOR i IN 3 .. 1" runs no pass, since last -
        // first is negative. The loop variable is a CONSTANT PLS_INTEGER.
        for (long long i = 0; i <= last - first; ++i) {
            Scope scope;
            Var v;
            v.numeric = true;
            v.type = "PLS_INTEGER";
            v.constant = true;
            v.value = {std::to_string(reverse ? last - i : first + i), true};
            scope.vars[var] = v;
            if (auto flow = run(scope))
                return *flow;
        }
        return {};
    }
    // A cursor or a query.
    std::string sql;
    Ctx* queryCtx = &c;
    size_t qFrom = 0, qTo = 0;
    Ctx cursorCtx;
    // For an inline query, the range is the tokens inside the parentheses; qTo stops before the
    // ")" ahead of LOOP.
    if (t[from + 3].isSymbol("(")) {
        qFrom = from + 4;
        qTo = loopAt - 1;
    } else {
        Var* cursor = lookup(c, t[from + 3].upper);
        if (!cursor || !cursor->cursor) {
            Failure nf = failure(6550, "");
            nf.message = "ORA-06550: line " + std::to_string(t[from + 3].line) + ", column " +
                         std::to_string(t[from + 3].col) + ":\nPLS-00201: identifier '" + t[from + 3].upper +
                         "' must be declared";
            trace(nf, c, from);
            return Flow::raise(nf);
        }
        // Cursor parameters become variables while the query is read.
        c.scopes.emplace_back();
        // Cursor arguments are evaluated in the caller's context and stored under the cursor's
        // parameter names in a temporary scope. cursorCtx copies c while that scope is still
        // pushed, so the query still sees the parameters after c pops it.
        if (from + 4 < loopAt && t[from + 4].isSymbol("(")) {
            int d = 0;
            size_t start = from + 5, n = 0;
            for (size_t q = from + 4; q < loopAt; ++q) {
                d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
                if ((d == 1 && t[q].isSymbol(",")) || (d == 0 && t[q].isSymbol(")"))) {
                    auto v = eval(c, start, q, f);
                    if (!v) {
                        c.scopes.pop_back();
                        trace(f, c, from);
                        return Flow::raise(f);
                    }
                    if (n < cursor->cursorParams.size()) {
                        Var p;
                        p.value = *v;
                        p.numeric = v->numeric;
                        c.scopes.back().vars[cursor->cursorParams[n++]] = p;
                    }
                    start = q + 1;
                    if (d == 0)
                        break;
                }
            }
        }
        qFrom = cursor->queryFrom;
        qTo = cursor->queryTo;
        cursorCtx = c;
        cursorCtx.unit = cursor->cursorUnit;
        queryCtx = &cursorCtx;
        c.scopes.pop_back();
    }
    // The query is substituted and run once, before the first pass; every row is fetched up front
    // and becomes a record with a field for each column.
    sql = substitute(*queryCtx, qFrom, qTo, f, true, tableColumns(*queryCtx, qFrom, qTo));
    if (f.code) {
        trace(f, c, from);
        return Flow::raise(f);
    }
    std::vector<std::string> names;
    std::vector<std::vector<Value>> rows;
    if (auto e = query(c, sql, names, rows)) {
        trace(*e, c, from);
        return Flow::raise(*e);
    }
    for (const auto& row : rows) {
        Scope scope;
        Var r;
        r.record = true;
        r.fieldOrder = names;
        for (size_t i = 0; i < names.size(); ++i)
            r.fields[names[i]] = row[i];
        scope.vars[var] = r;
        if (auto flow = run(scope))
            return *flow;
    }
    return {};
}

PlsqlRunner::Flow PlsqlRunner::sqlStatement(Ctx& c, size_t from, size_t to)
{
    const auto& t = c.unit->toks;
    const SqlToken& first = t[from];
    auto raised = [&](Failure f) {
        trace(f, c, from);
        return Flow::raise(f);
    };
    // INTO targets (SELECT ... INTO ... FROM, RETURNING ... INTO ...) and BULK COLLECT.
    std::vector<std::pair<size_t, size_t>> targets;
    bool bulk = false;
    size_t intoAt = to, intoEnd = to, returning = to;
    int depth = 0;
    for (size_t k = from; k < to; ++k) {
        depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
        if (depth != 0)
            continue;
        if ((t[k].isWord("RETURNING") || t[k].isWord("RETURN")) && !first.isWord("SELECT") &&
            !first.isWord("WITH"))
            returning = k;
        // INTO names targets only in SELECT/WITH or after RETURNING, so "INSERT INTO t" is not
        // taken as a target list.
        if (t[k].isWord("INTO") && (first.isWord("SELECT") || first.isWord("WITH") || returning < k)) {
            intoAt = k;
            if (k >= 2 && t[k - 1].isWord("COLLECT") && t[k - 2].isWord("BULK")) {
                bulk = true;
                intoAt = k - 2;
            }
            size_t j = k + 1, start = j;
            int d = 0;
            for (; j < to; ++j) {
                d += t[j].isSymbol("(") ? 1 : t[j].isSymbol(")") ? -1 : 0;
                // A target list ends at FROM, at WHERE, or at the end of the statement.
                if (d == 0 && (t[j].isWord("FROM") || t[j].isWord("WHERE")))
                    break;
                if (d == 0 && t[j].isSymbol(",")) {
                    targets.push_back({start, j});
                    start = j + 1;
                }
            }
            targets.push_back({start, j});
            intoEnd = j;
            break;
        }
    }
    const std::vector<std::string> columns = tableColumns(c, from, to);
    Failure f;
    std::string sql;
    if (intoAt < to) {
        std::string head = substitute(c, from, intoAt, f, true, columns);
        // The SQL is the statement without its "INTO targets" part.
        std::string tail = intoEnd < to ? substitute(c, intoEnd, to, f, true, columns) : "";
        sql = head + " " + tail;
    } else {
        sql = substitute(c, from, to, f, true, columns);
    }
    if (f.code)
        return raised(f);
    if (first.isWord("SELECT") || first.isWord("WITH")) {
        std::vector<std::string> names;
        std::vector<std::vector<Value>> rows;
        if (auto e = query(c, sql, names, rows))
            return raised(*e);
        state_.sqlUsed = true;
        state_.sqlRowcount = (long long)rows.size();
        state_.sqlFound = !rows.empty();
        if (targets.empty())
            return {};
        // BULK COLLECT refills each target collection with keys 1..n. A single target with several
        // columns keeps all of them in itemFields and the first as the element. Target names that
        // are not found are skipped.
        if (bulk) {
            for (size_t i = 0; i < targets.size(); ++i) {
                Var* v = lookup(c, nameOf(t[targets[i].first]));
                if (!v)
                    continue;
                v->items.clear();
                v->itemFields.clear();
                for (size_t r = 0; r < rows.size(); ++r) {
                    if (targets.size() == 1 && names.size() > 1) {
                        for (size_t col = 0; col < names.size(); ++col)
                            v->itemFields[(long long)r + 1][names[col]] = rows[r][col];
                        v->items[(long long)r + 1] = rows[r][0];
                    } else if (i < rows[r].size()) {
                        v->items[(long long)r + 1] = rows[r][i];
                    }
                }
            }
            return {};
        }
        // SELECT INTO needs exactly one row.
        if (rows.empty())
            return raised(failure(1403, "no data found"));
        if (rows.size() > 1)
            return raised(failure(1422, "exact fetch returns more than requested number of rows"));
        if (auto e = assignInto(c, targets, names, rows[0]))
            return raised(*e);
        return {};
    }
    if (auto e = db_.beginWrite())
        return raised(fromOra(*e));
    // "RETURNING a, b INTO x, y" is run as a query "head RETURNING a, b"; the last returned row is
    // assigned.
    if (returning < to && !targets.empty()) {
        // RETURNING a, b INTO x, y: SQLite returns the changed rows' values.
        std::string head = substitute(c, from, returning, f, true, columns);
        std::string exprs = substitute(c, returning + 1, intoAt, f, true, columns);
        std::vector<std::string> names;
        std::vector<std::vector<Value>> rows;
        if (auto e = query(c, head + " RETURNING " + exprs, names, rows))
            return raised(*e);
        state_.sqlUsed = true;
        state_.sqlRowcount = (long long)rows.size();
        state_.sqlFound = !rows.empty();
        if (!rows.empty())
            if (auto e = assignInto(c, targets, names, rows.back()))
                return raised(*e);
        return {};
    }
    auto outcome = sql_.run(sql);
    if (outcome.error)
        return raised(fromOra(*outcome.error));
    state_.sqlUsed = true;
    state_.sqlRowcount = outcome.rows;
    state_.sqlFound = outcome.rows > 0;
    // If running the statement ended the transaction, a new one and the block's savepoint are
    // opened.
    if (!db_.inTransaction()) {
        db_.beginWrite();
        db_.exec("SAVEPOINT standin_block");
    }
    return {};
}

// The statement is an expression evaluated to text. Text beginning with BEGIN or DECLARE runs as a
// new anonymous block in a fresh context that cannot see the caller's variables. With INTO it runs
// as a query that must return one row; otherwise it runs as SQL.
PlsqlRunner::Flow PlsqlRunner::executeImmediate(Ctx& c, size_t from, size_t to)
{
    // EXECUTE IMMEDIATE expr [INTO targets] [USING [IN|OUT] args]
    const auto& t = c.unit->toks;
    auto raised = [&](Failure f) {
        if (f.stack.empty() || f.code == 6550)
            trace(f, c, from);
        return Flow::raise(f);
    };
    size_t exprEnd = from + 2;
    int depth = 0;
    for (; exprEnd < to; ++exprEnd) {
        depth += t[exprEnd].isSymbol("(") ? 1 : t[exprEnd].isSymbol(")") ? -1 : 0;
        if (depth == 0 &&
            (t[exprEnd].isWord("INTO") || t[exprEnd].isWord("USING") || t[exprEnd].isWord("BULK") ||
             t[exprEnd].isWord("RETURNING") || t[exprEnd].isWord("RETURN")))
            break;
    }
    Failure f;
    auto text = eval(c, from + 2, exprEnd, f);
    if (!text)
        return raised(f);
    std::string sql = TextUtil::trim(text->text.value_or(""));
    std::vector<std::pair<size_t, size_t>> targets;
    std::vector<std::pair<size_t, size_t>> usings;
    for (size_t k = exprEnd; k < to;) {
        bool into = t[k].isWord("INTO") || t[k].isWord("BULK");
        // For BULK COLLECT INTO, k moves two tokens ahead so that it lands on INTO.
        if (t[k].isWord("BULK"))
            k += 2;
        size_t start = k + 1, j = start;
        int d = 0;
        for (; j < to; ++j) {
            d += t[j].isSymbol("(") ? 1 : t[j].isSymbol(")") ? -1 : 0;
            if (d == 0 && (t[j].isWord("USING") || t[j].isWord("INTO")) && j > start)
                break;
            if (d == 0 && t[j].isSymbol(",")) {
                (into ? targets : usings).push_back({start, j});
                start = j + 1;
            }
        }
        if (start < j)
            (into ? targets : usings).push_back({start, j});
        k = j;
    }
    // Placeholders :x take the USING values in the order they appear.
    std::vector<Value> values;
    for (auto [a, b] : usings) {
        // Mode words IN and OUT are skipped; each USING argument is evaluated as a value.
        while (a < b && (t[a].isWord("IN") || t[a].isWord("OUT")))
            ++a;
        auto v = eval(c, a, b, f);
        if (!v)
            return raised(f);
        values.push_back(*v);
    }
    if (!values.empty()) {
        SqlLexer lexer(sql);
        std::string r;
        size_t n = 0;
        std::map<std::string, size_t> seen;
        const auto& all = lexer.all();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].isSymbol(":") && i + 1 < all.size() &&
                (all[i + 1].kind == SqlToken::Word || all[i + 1].kind == SqlToken::Number)) {
                std::string key = all[i + 1].upper;
                // Placeholders take values in order of appearance: ":a, :b, :a" takes values 0, 1,
                // 2. When the text contains BEGIN, a repeated name reuses its first value, giving
                // 0, 1, 0. A placeholder beyond the given values becomes NULL.
                size_t index = seen.count(key) && sql.find("BEGIN") != std::string::npos ? seen[key] : n++;
                seen[key] = index;
                r += index < values.size() ? literal(values[index]) : "NULL";
                ++i;
                continue;
            }
            r += all[i].text;
        }
        sql = r;
    }
    // A trailing ";" is dropped from SQL but kept for a block.
    if (!sql.empty() && sql.back() == ';' && !TextUtil::istartsWith(sql, "BEGIN") &&
        !TextUtil::istartsWith(sql, "DECLARE"))
        sql.pop_back();
    std::string head = TextUtil::upper(TextUtil::firstWord(sql));
    if (head == "BEGIN" || head == "DECLARE") {
        state_.units.push_back({sql, SqlLexer(sql).significant(), "line", db_.schema(), ""});
        Ctx inner;
        inner.unit = &state_.units.back();
        inner.scopes.emplace_back();
        Flow flow = block(inner, 0, inner.unit->toks.size(), 0);
        if (flow.kind == Flow::Raise)
            return raised(flow.failure);
        return {};
    }
    if (!targets.empty()) {
        std::vector<std::string> names;
        std::vector<std::vector<Value>> rows;
        if (auto e = query(c, sql, names, rows))
            return raised(*e);
        if (rows.empty())
            return raised(failure(1403, "no data found"));
        if (rows.size() > 1)
            return raised(failure(1422, "exact fetch returns more than requested number of rows"));
        if (auto e = assignInto(c, targets, names, rows[0]))
            return raised(*e);
        return {};
    }
    auto outcome = sql_.run(sql);
    if (outcome.error) {
        // Errors of dynamic SQL carry no position in the block.
        OraError e = *outcome.error;
        return raised(fromOra(e));
    }
    state_.sqlUsed = true;
    state_.sqlRowcount = outcome.rows;
    state_.sqlFound = outcome.rows > 0;
    if (!db_.inTransaction()) {
        // DDL committed: the block goes on in a new transaction.
        db_.beginWrite();
        db_.exec("SAVEPOINT standin_block");
    }
    return {};
}

// OPEN runs the cursor's whole query at once and keeps its rows, FETCH reads from those rows, and
// CLOSE only marks the cursor closed.
PlsqlRunner::Flow PlsqlRunner::cursorStatement(Ctx& c, size_t from, size_t to)
{
    const auto& t = c.unit->toks;
    auto raised = [&](Failure f) {
        trace(f, c, from);
        return Flow::raise(f);
    };
    if (from + 1 >= to)
        return {};
    Var* cur = lookup(c, t[from + 1].upper);
    if (!cur)
        return raised(failure(6550, "PLS-00201: identifier '" + t[from + 1].upper + "' must be declared"));
    Failure f;
    if (t[from].isWord("OPEN")) {
        if (cur->open)
            return raised(failure(6511, "PL/SQL: cursor already open"));
        std::string sql;
        size_t k = from + 2;
        // "OPEN rc FOR SELECT ..." is substituted directly; any other expression is evaluated and
        // its text is used as the query.
        if (k < to && t[k].isWord("FOR")) {
            // OPEN rc FOR query | expression [USING ...]
            if (k + 1 < to &&
                (t[k + 1].isWord("SELECT") || t[k + 1].isWord("WITH") || t[k + 1].isSymbol("("))) {
                sql = substitute(c, k + 1, to, f, true, tableColumns(c, k + 1, to));
            } else {
                auto v = eval(c, k + 1, to, f);
                if (!v)
                    return raised(f);
                sql = v->text.value_or("");
            }
        } else {
            // Arguments fill the cursor's parameters in a temporary scope. qc copies the context
            // with that scope, switched to the unit that declared the cursor.
            c.scopes.emplace_back();
            if (k < to && t[k].isSymbol("(")) {
                int d = 0;
                size_t start = k + 1, n = 0;
                for (size_t q = k; q < to; ++q) {
                    d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
                    if ((d == 1 && t[q].isSymbol(",")) || (d == 0 && t[q].isSymbol(")"))) {
                        auto v = eval(c, start, q, f);
                        if (!v) {
                            c.scopes.pop_back();
                            return raised(f);
                        }
                        if (n < cur->cursorParams.size()) {
                            Var p;
                            p.value = *v;
                            c.scopes.back().vars[cur->cursorParams[n++]] = p;
                        }
                        start = q + 1;
                        if (d == 0)
                            break;
                    }
                }
            }
            Ctx qc = c;
            qc.unit = cur->cursorUnit ? cur->cursorUnit : c.unit;
            sql = substitute(qc, cur->queryFrom, cur->queryTo, f, true,
                             tableColumns(qc, cur->queryFrom, cur->queryTo));
            c.scopes.pop_back();
        }
        if (f.code)
            return raised(f);
        // Reopening replaces the rows and resets the position, so %ROWCOUNT counts from 0 again.
        cur->rows.clear();
        cur->names.clear();
        if (auto e = query(c, sql, cur->names, cur->rows))
            return raised(*e);
        cur->open = true;
        cur->pos = 0;
        cur->fetchedAny = false;
        return {};
    }
    if (t[from].isWord("CLOSE")) {
        if (!cur->open)
            return raised(failure(1001, "invalid cursor"));
        cur->open = false;
        return {};
    }
    // FETCH c [BULK COLLECT] INTO targets [LIMIT n]
    if (!cur->open)
        return raised(failure(1001, "invalid cursor"));
    size_t into = from + 2;
    bool bulk = false;
    if (into + 1 < to && t[into].isWord("BULK")) {
        bulk = true;
        into += 2;
    }
    std::vector<std::pair<size_t, size_t>> targets;
    size_t start = into + 1, limitAt = to;
    // Targets are split at commas up to LIMIT or the end of the statement.
    for (size_t q = start; q <= to; ++q) {
        if (q == to || t[q].isSymbol(",") || t[q].isWord("LIMIT")) {
            if (start < q)
                targets.push_back({start, q});
            start = q + 1;
            if (q < to && t[q].isWord("LIMIT")) {
                limitAt = q;
                break;
            }
        }
    }
    cur->fetchedAny = true;
    // Up to limit rows (all remaining without LIMIT) go into the first target, keyed 1..n: the
    // first column as the element and every column in itemFields. The collection is cleared even
    // when no rows remain.
    if (bulk) {
        size_t limit = cur->rows.size();
        if (limitAt < to) {
            auto v = eval(c, limitAt + 1, to, f);
            if (!v)
                return raised(f);
            limit = size_t(std::atoll(v->text.value_or("0").c_str()));
        }
        Var* coll = targets.empty() ? nullptr : lookup(c, nameOf(t[targets[0].first]));
        if (coll) {
            coll->items.clear();
            coll->itemFields.clear();
        }
        size_t n = 0;
        while (cur->pos < cur->rows.size() && n < limit) {
            const auto& row = cur->rows[cur->pos++];
            ++n;
            if (coll) {
                coll->items[(long long)n] = row.empty() ? Value{} : row[0];
                for (size_t i = 0; i < cur->names.size(); ++i)
                    coll->itemFields[(long long)n][cur->names[i]] = row[i];
            }
        }
        cur->found = n > 0;
        return {};
    }
    // A single FETCH past the last row only clears found; the targets keep their values and
    // nothing is raised.
    if (cur->pos >= cur->rows.size()) {
        cur->found = false;
        return {};
    }
    cur->found = true;
    if (auto e = assignInto(c, targets, cur->names, cur->rows[cur->pos++]))
        return raised(*e);
    return {};
}

// ---------------------------------------------------------------- calls

const PlsqlRunner::Unit* PlsqlRunner::load(const std::string& owner, const std::string& name,
                                           const std::string& type)
{
    // Returns the parsed stored unit, or nullptr when it is missing or not VALID. Units are cached
    // by OWNER.NAME:TYPE and source text; loading a PACKAGE also initializes its state once.
    ObjectCatalog catalog(db_);
    auto unit = catalog.find(owner, name, type);
    if (!unit)
        return nullptr;
    if (unit->status != "VALID") {
        // Used while INVALID: compiled again first, as the server does.
        return nullptr;
    }
    const std::string key = owner + "." + name + ":" + type;
    auto known = state_.loaded.find(key);
    // Same source: a non-package unit is reused as it is, and a package also needs its state to be
    // initialized.
    if (known != state_.loaded.end() && known->second.first == unit->source && type != "PACKAGE")
        return known->second.second;
    if (known != state_.loaded.end() && known->second.first == unit->source &&
        state_.packages.count(owner + "." + name) && state_.packages[owner + "." + name].initialized)
        return known->second.second;
    auto pre = Preprocessor::run(unit->source, name, db_.ccflags(), sql_);
    state_.units.push_back(
        {pre.text, SqlLexer(pre.text).significant(), "\"" + owner + "." + name + "\", line", owner, name});
    const Unit* u = &state_.units.back();
    if (known != state_.loaded.end() && type.rfind("PACKAGE", 0) == 0) {
        // A new version of the package: its state starts over.
        state_.packages.erase(owner + "." + name);
    }
    state_.loaded[key] = {unit->source, u};
    if (type == "PACKAGE" || type == "PACKAGE BODY") {
        auto& pkg = state_.packages[owner + "." + name];
        if (type == "PACKAGE" && !pkg.spec) {
            pkg.spec = u;
        } else if (type == "PACKAGE BODY" && !pkg.body) {
            pkg.body = u;
        }
        // Declarations of the header and then of the body fill pkg.scope, but subprograms are
        // taken only from the body. The body's own BEGIN section then runs once. The body is
        // fetched by a nested load(), which skips initialization because its type is PACKAGE BODY.
        if (type == "PACKAGE" && !pkg.initialized) {
            // Package state: the package header's and the body's declarations, then the body's
            // initialization part, once per session.
            pkg.initialized = true;
            const Unit* body = load(owner, name, "PACKAGE BODY");
            Ctx c;
            c.package = &pkg;
            c.packageName = owner + "." + name;
            for (const Unit* part : {u, body}) {
                if (!part)
                    continue;
                c.unit = part;
                const auto& t = part->toks;
                // Declarations start after the first IS/AS, and end is the last END in the text.
                size_t is = 0;
                while (is < t.size() && !t[is].isWord("IS") && !t[is].isWord("AS"))
                    ++is;
                size_t end = t.size();
                while (end > is && !t[end - 1].isWord("END"))
                    --end;
                if (end > is)
                    --end;
                c.scopes.clear();
                c.scopes.emplace_back();
                // The body's own BEGIN (initialization) comes after its declarations.
                size_t init = end;
                {
                    Nesting n;
                    n.stack.push_back(1);
                    for (size_t k = is + 1; k < end; ++k) {
                        // Only a BEGIN at the outer declaration level starts initialization; a
                        // nested subprogram's BEGIN is skipped by the Nesting.
                        if (t[k].isWord("BEGIN") && n.stack.size() == 1 && n.stack.back() == 1) {
                            init = k;
                            break;
                        }
                        n.step(t, k, end);
                    }
                }
                declare(c, is + 1, init);
                for (auto& [k, v] : c.scopes.back().vars)
                    pkg.scope.vars[k] = v;
                for (auto& [k, v] : c.scopes.back().types)
                    pkg.scope.types[k] = v;
                for (auto& [k, v] : c.scopes.back().subs)
                    for (auto& s : v) {
                        // Subprograms are re-tagged with their part's position text for ORA-06512
                        // lines.
                        s.where = part->where;
                        if (part == body)
                            pkg.scope.subs[k].push_back(s);
                    }
                if (part == body && init < end) {
                    c.scopes.clear();
                    c.scopes.emplace_back();
                    statements(c, init + 1, end);
                }
            }
        }
    }
    return u;
}

std::optional<PlsqlRunner::Sub> PlsqlRunner::findSub(Ctx& c, const std::vector<std::string>& parts,
                                                     size_t args)
{
    // Picks the first overload whose count of required parameters (those without a default) is at
    // most args and whose parameter count is at least args, else the first overload. Example: f(a,
    // b DEFAULT 1) accepts one or two arguments.
    auto pick = [&](const std::vector<Sub>& list) -> std::optional<Sub> {
        for (const auto& s : list) {
            size_t required = 0;
            for (const auto& p : s.params)
                required += p.defFrom == 0 ? 1 : 0;
            if (args >= required && args <= s.params.size())
                return s;
        }
        if (!list.empty())
            return list.front();
        return std::nullopt;
    };
    // A plain name is searched in the scopes and the current package before the dictionary.
    if (parts.size() == 1) {
        for (auto it = c.scopes.rbegin(); it != c.scopes.rend(); ++it) {
            auto s = it->subs.find(parts[0]);
            if (s != it->subs.end())
                return pick(s->second);
        }
        if (c.package) {
            auto s = c.package->scope.subs.find(parts[0]);
            if (s != c.package->scope.subs.end())
                return pick(s->second);
        }
    }
    ObjectCatalog catalog(db_);
    // [schema.]proc or [schema.]package.proc
    std::string owner = db_.schema();
    std::vector<std::string> p = parts;
    // The first part is taken as a schema only when no package of that name resolves and a user of
    // that name exists.
    if (p.size() > 1 && !catalog.resolve("", p[0], {"PACKAGE"}).object &&
        db_.queryText("SELECT 1 FROM standin_users WHERE name = ?1", p[0])) {
        owner = p[0];
        p.erase(p.begin());
    }
    if (p.size() == 1) {
        auto r = catalog.resolve(owner == db_.schema() ? "" : owner, p[0], {"PROCEDURE", "FUNCTION"});
        if (!r.object)
            return std::nullopt;
        const Unit* u = load(r.object->owner, r.object->name, r.object->type);
        if (!u)
            return std::nullopt;
        // Declaring the whole unit from token 0 registers its own PROCEDURE/FUNCTION header as a
        // Sub in a temporary scope. The Sub keeps a pointer to the unit, which state_.units keeps
        // alive.
        Ctx tmp;
        tmp.unit = u;
        tmp.scopes.emplace_back();
        declare(tmp, 0, u->toks.size());
        auto s = tmp.scopes.back().subs.find(r.object->name);
        if (s == tmp.scopes.back().subs.end())
            return std::nullopt;
        return s->second.front();
    }
    auto r = catalog.resolve(owner == db_.schema() ? "" : owner, p[0], {"PACKAGE"});
    if (!r.object)
        return std::nullopt;
    if (!load(r.object->owner, r.object->name, "PACKAGE"))
        return std::nullopt;
    auto& pkg = state_.packages[r.object->owner + "." + r.object->name];
    auto s = pkg.scope.subs.find(p[1]);
    if (s == pkg.scope.subs.end())
        return std::nullopt;
    auto sub = pick(s->second);
    // The package name tells invoke() which package state the subprogram runs with.
    if (sub)
        sub->package = r.object->owner + "." + r.object->name;
    return sub;
}

PlsqlRunner::Flow PlsqlRunner::invoke(Ctx& caller, const Sub& sub,
                                      const std::vector<std::pair<std::string, size_t>>& argRanges,
                                      const std::vector<size_t>& argEnds, size_t at,
                                      std::optional<Value>* result, const std::vector<Value>* values)
{
    // More than 50 nested calls raise a storage error.
    if (depth_ > 50) {
        Failure f = failure(6500, "PL/SQL: storage error");
        return Flow::raise(f);
    }
    Ctx callee;
    callee.unit = sub.unit;
    callee.scopes.emplace_back();
    // A package subprogram runs with its package's state; any other subprogram keeps the caller's
    // package.
    if (!sub.package.empty()) {
        auto pkg = state_.packages.find(sub.package);
        if (pkg != state_.packages.end()) {
            callee.package = &pkg->second;
            callee.packageName = sub.package;
        }
    } else {
        callee.package = caller.package;
        callee.packageName = caller.packageName;
    }
    // Arguments: by position, then by name (p => v); OUT ones are written back after the call.
    std::vector<std::pair<size_t, size_t>> outTargets(sub.params.size(), {0, 0});
    size_t positional = 0;
    std::vector<bool> given(sub.params.size(), false);
    for (size_t i = 0; i < argRanges.size() || (values && i < values->size()); ++i) {
        size_t index = positional;
        // A named argument must match a parameter name; an unknown name, or more positional
        // arguments than parameters, raises PLS-00306.
        if (i < argRanges.size() && !argRanges[i].first.empty()) {
            index = sub.params.size();
            for (size_t p = 0; p < sub.params.size(); ++p)
                if (sub.params[p].name == argRanges[i].first)
                    index = p;
        } else {
            ++positional;
        }
        if (index >= sub.params.size()) {
            Failure f = failure(6550, "");
            f.message = "ORA-06550: line " + std::to_string(caller.unit->toks[at].line) + ", column " +
                        std::to_string(caller.unit->toks[at].col) +
                        ":\nPLS-00306: wrong number or types of arguments in call";
            return Flow::raise(f);
        }
        const auto& param = sub.params[index];
        given[index] = true;
        Var v;
        v.type = param.type;
        v.numeric = isNumericType(param.type);
        // Values given directly, from a call out of SQL, are used positionally without evaluation,
        // and OUT parameters are then not written back.
        if (values) {
            v.value = (*values)[i];
        } else if (param.in) {
            Failure f;
            auto value = eval(caller, argRanges[i].second, argEnds[i], f);
            if (!value)
                return Flow::raise(f);
            v.value = *value;
        }
        if (param.out && !values)
            outTargets[index] = {argRanges[i].second, argEnds[i]};
        callee.scopes.back().vars[param.name] = v;
    }
    for (size_t p = 0; p < sub.params.size(); ++p) {
        if (given[p])
            continue;
        Var v;
        v.type = sub.params[p].type;
        v.numeric = isNumericType(v.type);
        if (sub.params[p].defFrom) {
            Failure f;
            // Defaults are evaluated in the callee's context, so they can refer to parameters
            // already bound.
            auto value = eval(callee, sub.params[p].defFrom, sub.params[p].defTo, f);
            if (!value)
                return Flow::raise(f);
            v.value = *value;
        }
        callee.scopes.back().vars[sub.params[p].name] = v;
    }
    ++depth_;
    // declFrom is isAt + 1, so block() runs the subprogram's own declarations first.
    Flow flow = block(callee, sub.isAt + 1, sub.end + 1, sub.isAt + 1);
    --depth_;
    if (flow.kind == Flow::Raise) {
        // The call site's ORA-06512 line is added after the callee's own lines.
        trace(flow.failure, caller, at);
        return flow;
    }
    // OUT arguments are written back to the caller's targets only after a normal return.
    for (size_t p = 0; p < sub.params.size(); ++p)
        if (outTargets[p].second > outTargets[p].first) {
            const Var& v = callee.scopes.back().vars[sub.params[p].name];
            if (auto e = assign(caller, outTargets[p].first, outTargets[p].second, v.value))
                return Flow::raise(*e);
        }
    if (result && flow.kind == Flow::Return)
        *result = flow.value;
    // A function that ends without RETURN raises ORA-06503.
    if (sub.function && flow.kind != Flow::Return) {
        Failure f = failure(6503, "PL/SQL: Function returned without value");
        trace(f, caller, at);
        return Flow::raise(f);
    }
    return {};
}

// Runs a procedure of a built-in package. handled is cleared for names not handled here, and the
// caller then raises "unimplemented feature".
PlsqlRunner::Flow PlsqlRunner::builtin(Ctx& c, const std::string& package, const std::string& proc,
                                       size_t args, size_t to, bool& handled)
{
    const auto& t = c.unit->toks;
    handled = true;
    // Evaluates the n-th argument at depth 1, skipping "name =>"; a missing argument gives a NULL
    // Value.
    auto argument = [&](size_t n, Failure& f) -> std::optional<Value> {
        if (args >= to || !t[args].isSymbol("("))
            return Value{};
        int d = 0;
        size_t start = args + 1, index = 0;
        for (size_t q = args; q < to; ++q) {
            d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
            if ((d == 1 && t[q].isSymbol(",")) || (d == 0 && t[q].isSymbol(")"))) {
                if (index == n) {
                    size_t a = start;
                    if (a + 1 < q && t[a + 1].isSymbol("=>"))
                        a += 2;
                    return eval(c, a, q, f);
                }
                ++index;
                start = q + 1;
                if (d == 0)
                    break;
            }
        }
        return Value{};
    };
    Failure f;
    if (package == "DBMS_OUTPUT") {
        if (proc == "ENABLE" || proc == "DISABLE" || proc == "GET_LINE" || proc == "GET_LINES")
            return {};
        // With serveroutput off, output calls do nothing; ENABLE, DISABLE, GET_LINE and GET_LINES
        // always do nothing.
        if (!settings_.serveroutput)
            return {};
        if (proc == "NEW_LINE") {
            state_.output.push_back(state_.partial);
            state_.partial.clear();
            return {};
        }
        if (proc == "PUT_LINE" || proc == "PUT") {
            auto v = argument(0, f);
            if (!v) {
                trace(f, c, args);
                return Flow::raise(f);
            }
            std::string text = v->text.value_or("");
            // Numbers are printed in Oracle's form, so 0.5 appears as ".5".
            if (v->numeric)
                text = numberText(text);
            state_.partial += text;
            if (proc == "PUT_LINE") {
                state_.output.push_back(state_.partial);
                state_.partial.clear();
            }
            return {};
        }
    }
    if ((package == "DBMS_LOCK" || package == "DBMS_SESSION") && proc == "SLEEP") {
        auto v = argument(0, f);
        if (!v) {
            trace(f, c, args);
            return Flow::raise(f);
        }
        // Sleeps for the given number of seconds; a false result means the sleep was interrupted,
        // which raises a cancel.
        if (!Interrupt::sleep(std::strtod(v->text.value_or("0").c_str(), nullptr))) {
            Failure cancel = failure(1013, "user requested cancel of current operation");
            trace(cancel, c, args);
            return Flow::raise(cancel);
        }
        return {};
    }
    if (package == "DBMS_UTILITY" && proc == "COMPILE_SCHEMA") {
        // Every invalid unit of the schema is compiled again.
        auto v = argument(0, f);
        // The schema argument is upper-cased and defaults to the current schema; only INVALID
        // units with source, other than views, are recompiled.
        std::string schema = TextUtil::upper(v && v->text ? *v->text : db_.schema());
        ObjectCatalog catalog(db_);
        PlsqlCompiler compiler(db_, sql_);
        for (const auto& unit : catalog.ownedBy(schema))
            if (unit.status == "INVALID" && unit.type != "VIEW" && !unit.source.empty())
                compiler.recompile(unit);
        return {};
    }
    // Packages whose work means nothing here.
    static const std::set<std::string> noEffect = {
        "DBMS_STATS",       "DBMS_APPLICATION_INFO", "DBMS_MVIEW",     "DBMS_SESSION", "DBMS_UTILITY",
        "DBMS_SPACE_ADMIN", "DBMS_REDEFINITION",     "DBMS_SCHEDULER", "DBMS_JOB",     "DBMS_RLS",
        "DBMS_AQADM",       "DBMS_CRYPTO",           "DBMS_XDB"};
    // Procedures of these packages, apart from those handled above, have no effect.
    if (noEffect.count(package))
        return {};
    handled = false;
    return {};
}

PlsqlRunner::Flow PlsqlRunner::callStatement(Ctx& c, size_t from, size_t to)
{
    const auto& t = c.unit->toks;
    if (!isName(t[from]))
        return {};
    std::vector<std::string> parts{nameOf(t[from])};
    size_t j = from;
    while (j + 2 < to && t[j + 1].isSymbol(".") && isName(t[j + 2])) {
        parts.push_back(nameOf(t[j + 2]));
        j += 2;
    }
    size_t args = j + 1;
    std::string joined = TextUtil::join(parts, ".");
    // Built-in packages.
    if (parts.size() >= 2 && (parts[0].rfind("DBMS_", 0) == 0 || parts[0].rfind("UTL_", 0) == 0 ||
                              parts[0] == "SYS" || parts[0] == "APEX_UTIL")) {
        // "SYS.DBMS_OUTPUT.PUT_LINE" is handled as DBMS_OUTPUT and PUT_LINE.
        if (parts[0] == "SYS")
            parts.erase(parts.begin());
        bool handled = false;
        Flow flow = builtin(c, parts[0], parts.size() > 1 ? parts[1] : "", args, to, handled);
        if (handled)
            return flow;
        Failure f = failure(3001, "unimplemented feature");
        trace(f, c, from);
        return Flow::raise(f);
    }
    // Arguments.
    std::vector<std::pair<std::string, size_t>> argRanges;
    std::vector<size_t> argEnds;
    // Arguments are split at depth 1 commas; "p => v" records p as the argument's name and v's
    // first token as its start.
    if (args < to && t[args].isSymbol("(")) {
        int d = 0;
        size_t start = args + 1;
        for (size_t q = args; q < to; ++q) {
            d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
            if ((d == 1 && t[q].isSymbol(",")) || (d == 0 && t[q].isSymbol(")"))) {
                if (start < q) {
                    std::string named;
                    if (start + 1 < q && t[start + 1].isSymbol("=>")) {
                        named = t[start].upper;
                        start += 2;
                    }
                    argRanges.push_back({named, start});
                    argEnds.push_back(q);
                }
                start = q + 1;
                if (d == 0)
                    break;
            }
        }
    }
    auto sub = findSub(c, parts, argRanges.size());
    if (!sub) {
        Failure f = failure(6550, "");
        f.message = "ORA-06550: line " + std::to_string(t[from].line) + ", column " +
                    std::to_string(t[from].col) + ":\nPLS-00201: identifier '" + joined +
                    "' must be declared";
        trace(f, c, from);
        return Flow::raise(f);
    }
    return invoke(c, *sub, argRanges, argEnds, from, nullptr);
}

std::optional<PlsqlRunner::Value> PlsqlRunner::callFunction(const std::string& qualified,
                                                            const std::vector<Value>& args, OraError& error)
{
    // "a.b.c" splits at each dot into a, b and c.
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= qualified.size()) {
        auto dot = qualified.find('.', pos);
        parts.push_back(qualified.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos));
        if (dot == std::string::npos)
            break;
        pos = dot + 1;
    }
    Ctx c;
    // A call from SQL runs from the empty caller unit, with no local scopes.
    state_.caller.where = "line";
    c.unit = &state_.caller;
    c.scopes.emplace_back();
    auto sub = findSub(c, parts, args.size());
    if (!sub || !sub->function) {
        // An unknown name, or a procedure used as a function, is reported like an unknown SQL
        // identifier.
        error = OraError::make(904, "\"" + parts.back() + "\": invalid identifier");
        return std::nullopt;
    }
    std::optional<Value> result;
    Flow flow = invoke(c, *sub, {}, {}, 0, &result, &args);
    if (flow.kind == Flow::Raise) {
        error.code = flow.failure.code;
        error.text = flow.failure.message;
        for (const auto& s : flow.failure.stack)
            if (s.find("at line") == std::string::npos)
                error.text += "\n" + s;
        return std::nullopt;
    }
    return result.value_or(Value{});
}

std::optional<OraError> PlsqlRunner::fireTrigger(const std::string& owner, const std::string& name,
                                                 const std::string& text, Binds& binds)
{
    // binds give the trigger's body its :name values and receive its assignments to them.
    binds_ = &binds;
    // Parsed and checked once per trigger version and event.
    const std::string key = "trigger " + owner + "." + name + ":" + text;
    auto known = state_.loaded.find(key);
    const Unit* unit = nullptr;
    if (known != state_.loaded.end()) {
        unit = known->second.second;
    } else {
        auto pre = Preprocessor::run(text, name, db_.ccflags(), sql_);
        state_.units.push_back({pre.text, SqlLexer(pre.text).significant(),
                                "\"" + owner + "." + name + "\", line", owner, name});
        unit = &state_.units.back();
        if (auto f = resolveCalls(*unit)) {
            OraError e;
            e.code = f->code;
            e.text = f->message;
            return e;
        }
        state_.loaded[key] = {text, unit};
    }
    Ctx c;
    c.unit = unit;
    c.scopes.emplace_back();
    // depth_ counts trigger bodies too, so triggers firing triggers hit the same nesting limit as
    // calls.
    ++depth_;
    Flow flow = block(c, 0, unit->toks.size(), 0);
    --depth_;
    if (flow.kind != Flow::Raise)
        return std::nullopt;
    Failure& f = flow.failure;
    OraError e;
    e.code = f.code;
    e.text = f.message;
    // A cancel is reported without stack lines.
    if (f.code != 1013)
        for (const auto& s : f.stack)
            e.text += "\n" + s;
    return e;
}

// Evaluates the constructor's arguments between open and its matching ")" and replaces the
// collection's contents with elements 1..n: t_type('a', 'b') gives {1: 'a', 2: 'b'}, and t_type()
// leaves it empty.
std::optional<PlsqlRunner::Failure> PlsqlRunner::construct(Ctx& c, Var& target, size_t open, size_t to)
{
    const auto& t = c.unit->toks;
    std::vector<Value> values;
    int d = 0;
    size_t start = open + 1;
    for (size_t q = open; q < to; ++q) {
        d += t[q].isSymbol("(") ? 1 : t[q].isSymbol(")") ? -1 : 0;
        if ((d == 1 && t[q].isSymbol(",")) || (d == 0 && t[q].isSymbol(")"))) {
            if (start < q) {
                Failure f;
                auto v = eval(c, start, q, f);
                if (!v)
                    return f;
                values.push_back(*v);
            }
            start = q + 1;
        }
        if (d == 0 && t[q].isSymbol(")"))
            break;
    }
    target.items.clear();
    target.keyed.clear();
    target.itemFields.clear();
    long long n = 1;
    for (const auto& v : values)
        target.items[n++] = v;
    return std::nullopt;
}
