/*
 * Runs Oracle-style CREATE, DROP and ALTER statements against an SQLite database, working on the
 * significant tokens from SqlLexer by index and on the original text through token offsets.
 * create, drop and alter dispatch on the object-kind words to per-kind code, which rewrites Oracle
 * clauses into SQLite SQL. Beside the real schema it keeps bookkeeping rows: catalog entries
 * through ObjectCatalog, plus standin_sequences, standin_identity and standin_users, with
 * constraints going through constraints_. Most changing paths call commit, then beginWrite, then
 * do their work. On an error they roll back and return an OraError placed with at() or
 * sql_.locatedError; otherwise they commit and return a feedback line.
 */
#include "DdlRunner.h"

#include "ErrorMapper.h"
#include "PlsqlCompiler.h"
#include "ServiceDb.h"
#include "SqlLexer.h"
#include "SqlTranslator.h"
#include "TextUtil.h"
#include "Triggers.h"

#include <algorithm>
#include <set>
#include <sqlite3.h>

namespace {

using Tokens = std::vector<SqlToken>;
using Outcome = StatementRunner::Outcome;

// A keyword test that checks bounds first, so callers can probe i+1, i+2 and beyond without
// checking size; an index past the end is never a match.
bool word(const Tokens& t, size_t i, const char* w)
{
    return i < t.size() && t[i].isWord(w);
}

// Returns the index of the parenthesis that closes the one at open. It counts "(" as +1 and ")" as
// -1 and stops when depth is back to zero. For "( a , ( b ) )" with open 0 the depths run
// 1,1,1,2,2,1,0, so the result is 6. If toks[open] is not "(", depth is already 0 after that token
// and open itself is returned.
size_t matchParen(const Tokens& t, size_t open)
{
    int depth = 0;
    for (size_t k = open; k < t.size(); ++k) {
        depth += t[k].isSymbol("(") ? 1 : t[k].isSymbol(")") ? -1 : 0;
        if (depth == 0)
            return k;
    }
    // Unbalanced input returns t.size(); callers test close >= toks.size() and report ORA-907 on
    // that sentinel.
    return t.size();
}

// A quoted identifier keeps its case with the outer quotes stripped; any other token gives its
// upper-cased form. So "Emp" yields Emp while emp yields EMP, which matches how the catalog names
// are compared.
std::string nameOf(const SqlToken& t)
{
    if (t.kind == SqlToken::QuotedIdent)
        return t.text.substr(1, t.text.size() - 2);
    return t.upper;
}

// Builds an SQLite quoted identifier and doubles embedded quotes: a"b becomes "a""b". Every
// generated name for a table, column, view or trigger goes through this.
std::string quote(const std::string& name)
{
    std::string r = "\"";
    for (char c : name)
        r += c == '"' ? std::string("\"\"") : std::string(1, c);
    return r + "\"";
}

// Object name at i ([schema.]name); i is left on the name.
std::string objectName(const Tokens& t, size_t& i)
{
    if (i >= t.size())
        return {};
    // A schema prefix is taken only when a token follows the dot, so a trailing "hr ." leaves i on
    // hr. Callers detect a schema by comparing i with where it started: for "hr . emp", i moves
    // from hr to emp and the name EMP comes back. An index past the end yields an empty name,
    // which callers turn into a missing-name error.
    if (i + 2 < t.size() && t[i + 1].isSymbol("."))
        i += 2;
    return nameOf(t[i]);
}

// An Outcome that carries only an error; the feedback is left at its default.
Outcome fail(OraError e)
{
    Outcome o;
    o.error = std::move(e);
    return o;
}

// An Outcome that carries only the feedback line shown to the user.
Outcome done(const std::string& feedback)
{
    Outcome o;
    o.feedback = feedback;
    return o;
}

// Returns a copy of e with the token's line and column attached and located set, so error
// reporting can point at that token.
OraError at(OraError e, const SqlToken& t)
{
    e.line = t.line;
    e.col = t.col;
    e.located = true;
    return e;
}

// Turns a kind such as "MATERIALIZED VIEW" into "Materialized view" for feedback lines like
// "Materialized view dropped."; an empty kind stays empty.
std::string label(const std::string& kind)
{
    std::string l = TextUtil::lower(kind);
    if (!l.empty())
        l[0] = char(std::toupper(static_cast<unsigned char>(l[0])));
    return l;
}

// The text of toks[from, to) as written.
std::string slice(const std::string& text, const Tokens& toks, size_t from, size_t to)
{
    // The end index is exclusive; an empty or out-of-range start gives an empty string.
    if (from >= to || from >= toks.size())
        return {};
    // The span runs from the first token's offset to the end of the last token's text. Whitespace
    // and comments between tokens are kept exactly as written, so DEFAULT, virtual-column and view
    // expressions reach SQLite unchanged.
    size_t b = toks[from].offset;
    size_t e = toks[to - 1].offset + toks[to - 1].text.size();
    return text.substr(b, e - b);
}

// START WITH n / INCREMENT BY n among tokens [from, to); false when a number does not fit 64 bits.
bool sequenceOptions(const Tokens& toks, size_t from, size_t to, long long& start, long long& increment)
{
    // Each k is tested as the second word of a pair. The value token is checked first, directly
    // after k or after a "-". Then toks[k] must be WITH preceded by START, or BY preceded by
    // INCREMENT. For "START WITH 10 INCREMENT BY -2" this sets start 10 and increment -2. Options
    // that are not present leave the caller's values alone, which is why callers seed defaults
    // first. A later occurrence overwrites an earlier one.
    for (size_t k = from; k + 1 < to; ++k) {
        bool neg = toks[k + 1].isSymbol("-");
        size_t v = neg ? k + 2 : k + 1;
        if (v >= to || toks[v].kind != SqlToken::Number)
            continue;
        bool startWith = toks[k].isWord("WITH") && k > from && toks[k - 1].isWord("START");
        bool incrementBy = toks[k].isWord("BY") && k > from && toks[k - 1].isWord("INCREMENT");
        if (!startWith && !incrementBy)
            continue;
        // The minus sign is glued back onto the digits before conversion. A failed conversion
        // stops the scan, and callers report ORA-1426 numeric overflow.
        auto n = TextUtil::toInteger((neg ? "-" : "") + toks[v].text);
        if (!n)
            return false;
        (startWith ? start : increment) = *n;
    }
    return true;
}

// A column type SQLite can read: (*,0) becomes (38,0), CHAR/BYTE lengths lose their unit, a type of
// another schema loses the schema, and spellings SQLite cannot parse (INTERVAL ... TO ..., WITH TIME
// ZONE) are quoted whole, so that the declared type still reads as Oracle wrote it.
std::string columnType(const Tokens& toks, size_t from, size_t to)
{
    // Tokens are re-joined with spaces only where needed. For VARCHAR2(20 CHAR) the tokens
    // VARCHAR2 ( 20 CHAR ) produce "VARCHAR2(20)". For NUMBER(*,0) they produce "NUMBER(38,0)".
    std::string t;
    bool quoteIt = false;
    for (size_t k = from; k < to; ++k) {
        const SqlToken& tok = toks[k];
        // CHAR or BYTE is dropped only right after a number, the length unit. A bare CHAR type
        // name stays.
        if (tok.isWord("CHAR") || tok.isWord("BYTE")) {
            if (k > from && toks[k - 1].kind == SqlToken::Number)
                continue;
        }
        if (tok.isSymbol("*") && k > from && toks[k - 1].isSymbol("(")) {
            t += "38";
            continue;
        }
        // A dot with a token after it discards everything gathered so far, so only the text after
        // the last dot survives. SYS . XMLTYPE becomes XMLTYPE.
        if (tok.isSymbol(".") && k + 1 < to) {
            t.clear(); // SYS.XMLTYPE, MDSYS.SDO_GEOMETRY
            continue;
        }
        // Any one of these marks the whole type for quoting: for example TIMESTAMP WITH TIME ZONE
        // becomes "TIMESTAMP WITH TIME ZONE" as a single quoted word.
        if (tok.isWord("TO") || tok.isWord("WITH") || tok.isWord("ZONE") || tok.kind == SqlToken::QuotedIdent)
            quoteIt = true;
        std::string piece = tok.kind == SqlToken::Word ? tok.upper : tok.text;
        // No space goes before symbols or right after "(" or ",". So NUMBER ( 10 , 2 ) joins as
        // NUMBER(10,2).
        if (!t.empty() && tok.kind != SqlToken::Symbol && t.back() != '(' && t.back() != ',')
            t += " ";
        t += piece;
    }
    // Inner double quotes from quoted identifiers are removed before the whole text is wrapped, so
    // quote() has no embedded quotes to double.
    if (quoteIt) {
        std::string q;
        for (char c : t)
            if (c != '"')
                q += c;
        return quote(q);
    }
    return t;
}

// Words that end a column's type in columnDefinition when they appear outside parentheses; what
// follows them is handled as a column clause.
const std::set<std::string> kColumnClauses = {
    "DEFAULT", "CONSTRAINT", "NOT",     "NULL", "PRIMARY", "UNIQUE",    "CHECK",  "REFERENCES", "GENERATED",
    "AS",      "COLLATE",    "ENCRYPT", "SORT", "VISIBLE", "INVISIBLE", "ENABLE", "DISABLE",    "IDENTITY"};

// True when a table-list item begins an out-of-line constraint rather than a column. Bounds
// checking comes from word(), so a start past the end is false.
bool constraintStart(const Tokens& t, size_t k)
{
    return word(t, k, "CONSTRAINT") || word(t, k, "PRIMARY") || word(t, k, "UNIQUE") || word(t, k, "CHECK") ||
           word(t, k, "FOREIGN");
}

} // namespace

// Only the SYSTEM and SYS sessions may create, drop or alter users; every other user gets
// ORA-1031.
std::optional<OraError> DdlRunner::requireSystem()
{
    if (db_.user() != "SYSTEM" && db_.user() != "SYS")
        return OraError::make(1031, "insufficient privileges");
    return std::nullopt;
}

// A dot before the name means the token two places back is the owner; otherwise it is the
// session's current schema. For "CREATE TABLE hr.emp" with nameIndex on emp, this returns HR.
std::string DdlRunner::owner(const Tokens& toks, size_t nameIndex) const
{
    if (nameIndex >= 2 && nameIndex < toks.size() && toks[nameIndex - 1].isSymbol("."))
        return nameOf(toks[nameIndex - 2]);
    return db_.schema();
}

std::optional<std::string> DdlRunner::typeColumns(const std::string& schema, const std::string& type)
{
    ObjectCatalog catalog(db_);
    // A schema-qualified type name arrives with its schema, while an unqualified one arrives with
    // an empty schema, and resolve is limited to objects of type TYPE.
    auto r = catalog.resolve(schema, type, {"TYPE"});
    if (!r.object)
        return std::nullopt;
    const std::string& src = r.object->source;
    auto toks = SqlLexer(src).significant();
    std::string columns;
    for (size_t k = 0; k < toks.size(); ++k) {
        // UNDER supertype: the supertype's attributes come first.
        if (toks[k].isWord("UNDER") && k + 1 < toks.size()) {
            // The supertype may be schema-qualified. Without a prefix superSchema stays empty, and
            // the recursive call resolves it the same way as an unqualified type.
            size_t n = k + 1;
            std::string superSchema;
            if (n + 2 < toks.size() && toks[n + 1].isSymbol(".")) {
                superSchema = nameOf(toks[n]);
                n += 2;
            }
            // UNDER comes before the attribute list, so columns is still empty here. Assigning the
            // supertype's list puts its attributes in front of the subtype's own, which are
            // appended later.
            if (auto inherited = typeColumns(superSchema, nameOf(toks[n])))
                columns = *inherited;
        }
        // Only the first "(" that directly follows a word is the attribute list; earlier tokens
        // just pass through this loop.
        if (!toks[k].isSymbol("("))
            continue;
        if (k == 0 || !(toks[k - 1].isWord("OBJECT") || toks[k - 1].kind == SqlToken::Word))
            continue;
        size_t close = matchParen(toks, k);
        size_t start = k + 1;
        int depth = 0;
        for (size_t j = k + 1; j <= close && j < toks.size(); ++j) {
            depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
            // Items split at commas outside nested parentheses, and the closing parenthesis ends
            // the last item. So a comma in NUMBER(5,2) does not split that attribute.
            if (!((depth == 0 && toks[j].isSymbol(",")) || j == close))
                continue;
            if (start < j) {
                const SqlToken& first = toks[start];
                bool method = first.isWord("MEMBER") || first.isWord("STATIC") || first.isWord("MAP") ||
                              first.isWord("ORDER") || first.isWord("CONSTRUCTOR") || first.isWord("FINAL") ||
                              first.isWord("NOT") || first.isWord("OVERRIDING") || first.isWord("PRAGMA");
                if (!method)
                    columns +=
                        (columns.empty() ? "" : ", ") + nameOf(first) + " " + columnType(toks, start + 1, j);
            }
            start = j + 1;
        }
        // Only the first attribute list is read; anything after it in the source is ignored.
        break;
    }
    // Returns nullopt for an empty list, so a type with only methods counts the same as a missing
    // type. createTable then reports ORA-902.
    if (columns.empty())
        return std::nullopt;
    return columns;
}

// Turns the column item toks[from, to) into SQLite column text. Inline constraints go into
// constraints and identity columns into identities, and the first problem is stored in error. The
// text is returned even when error is set, so callers must check error before using it.
std::string DdlRunner::columnDefinition(const std::string& text, const Tokens& toks, size_t from, size_t to,
                                        const std::string& table,
                                        std::vector<Constraints::Constraint>& constraints,
                                        std::vector<Identity>& identities, std::optional<OraError>& error)
{
    const std::string column = nameOf(toks[from]);
    size_t k = from + 1;
    size_t typeEnd = k;
    int depth = 0;
    // The type runs until a clause word at depth zero. For "sal NUMBER(10,2) DEFAULT 0 NOT NULL"
    // the type span is NUMBER(10,2), ending at DEFAULT; words inside parentheses never end it.
    while (typeEnd < to) {
        const SqlToken& t = toks[typeEnd];
        depth += t.isSymbol("(") ? 1 : t.isSymbol(")") ? -1 : 0;
        if (depth == 0 && t.kind == SqlToken::Word && kColumnClauses.count(t.upper) && typeEnd > k)
            break;
        if (depth == 0 && t.kind == SqlToken::Word && kColumnClauses.count(t.upper) && typeEnd == k &&
            !t.isWord("AS"))
            break;
        ++typeEnd;
    }
    // A column with no type tokens gets no type, which SQLite accepts.
    std::string def = quote(column);
    if (typeEnd > k)
        def += " " + columnType(toks, k, typeEnd);
    k = typeEnd;
    bool notNull = false;
    // Clauses are consumed one at a time, each branch moving k past what it read. The loop stops
    // at the first error.
    while (k < to && !error) {
        const SqlToken& t = toks[k];
        // An optional ON NULL after DEFAULT is skipped. The expression then runs to the first
        // constraint word at depth zero and is copied verbatim in parentheses, so SQLite takes it
        // as an expression default. "DEFAULT SYSDATE NOT NULL" yields " DEFAULT (SYSDATE)" and
        // stops at NOT.
        if (t.isWord("DEFAULT")) {
            size_t e = k + 1;
            if (word(toks, e, "ON") && word(toks, e + 1, "NULL"))
                e += 2;
            const size_t exprFrom = e;
            int d = 0;
            for (; e < to; ++e) {
                d += toks[e].isSymbol("(") ? 1 : toks[e].isSymbol(")") ? -1 : 0;
                if (d == 0 &&
                    (toks[e].isWord("CONSTRAINT") || toks[e].isWord("NOT") || toks[e].isWord("NULL") ||
                     toks[e].isWord("PRIMARY") || toks[e].isWord("UNIQUE") || toks[e].isWord("CHECK") ||
                     toks[e].isWord("REFERENCES") || toks[e].isWord("ENABLE") || toks[e].isWord("DISABLE")))
                    break;
            }
            // An empty expression, as in DEFAULT followed straight by NOT NULL, adds no DEFAULT at
            // all.
            if (e > exprFrom)
                def += " DEFAULT (" + slice(text, toks, exprFrom, e) + ")";
            k = e;
            continue;
        }
        // Handles GENERATED ... AS IDENTITY, GENERATED ... AS (expr) and the short AS (expr). The
        // generation mode is read only after GENERATED.
        if (t.isWord("GENERATED") || (t.isWord("AS") && k + 1 < to && toks[k + 1].isSymbol("("))) {
            size_t j = k + 1;
            Identity id;
            if (t.isWord("GENERATED")) {
                if (word(toks, j, "ALWAYS")) {
                    id.generation = "ALWAYS";
                    ++j;
                } else if (word(toks, j, "BY") && word(toks, j + 1, "DEFAULT")) {
                    id.generation = "BY DEFAULT";
                    j += 2;
                    if (word(toks, j, "ON") && word(toks, j + 1, "NULL")) {
                        id.generation = "BY DEFAULT ON NULL";
                        j += 2;
                    }
                } else {
                    // A bare GENERATED with neither ALWAYS nor BY DEFAULT counts as ALWAYS, as
                    // long as AS follows.
                    id.generation = "ALWAYS";
                }
                // GENERATED without AS is ORA-905 at the GENERATED token.
                if (!word(toks, j, "AS")) {
                    error = at(OraError::make(905, "missing keyword"), t);
                    break;
                }
                ++j;
            }
            // Identity options are read from the parenthesized list, parentheses included, by
            // sequenceOptions. An overflow is only flagged here; createTable reports it as
            // ORA-1426 once the whole list has been parsed.
            if (word(toks, j, "IDENTITY")) {
                ++j;
                if (j < to && toks[j].isSymbol("(")) {
                    size_t close = matchParen(toks, j);
                    id.overflow = !sequenceOptions(toks, j, close + 1, id.start, id.increment);
                    j = close + 1;
                }
                id.column = column;
                // The sequence name is built from the table name the caller passes in, which
                // createTable gives as the SQL name. Column ID of table T1 gives ISEQ$$_T1_ID, and
                // createTable later registers that sequence.
                id.sequence = "ISEQ$$_" + table + "_" + column;
                identities.push_back(id);
                // Each insert that leaves the column out draws the next value through
                // STANDIN_NEXTVAL. NOT NULL is added unless the mode is BY DEFAULT ON NULL, where
                // an explicit NULL must still be allowed in so the trigger can replace it.
                def += " DEFAULT (STANDIN_NEXTVAL(" + TextUtil::quoteLiteral(id.sequence) + "))";
                if (id.generation != "BY DEFAULT ON NULL")
                    def += " NOT NULL";
                k = j;
                continue;
            }
            // A virtual column: GENERATED ALWAYS AS (expr) [VIRTUAL] or AS (expr).
            if (j < to && toks[j].isSymbol("(")) {
                size_t close = matchParen(toks, j);
                def += " GENERATED ALWAYS AS (" + slice(text, toks, j + 1, close) + ") VIRTUAL";
                k = close + 1;
                if (word(toks, k, "VIRTUAL"))
                    ++k;
                continue;
            }
            // GENERATED or AS followed by neither IDENTITY nor "(" is ORA-905.
            error = at(OraError::make(905, "missing keyword"), t);
            break;
        }
        // COLLATE also skips its collation name, two tokens in all. SORT, VISIBLE and INVISIBLE
        // are single words with no effect here.
        if (t.isWord("COLLATE") || t.isWord("SORT") || t.isWord("VISIBLE") || t.isWord("INVISIBLE")) {
            k += t.isWord("COLLATE") ? 2 : 1;
            continue;
        }
        // Encryption options are skipped up to the next CONSTRAINT, NOT or NULL, so any constraint
        // after them is still parsed.
        if (t.isWord("ENCRYPT")) {
            ++k;
            while (k < to && !toks[k].isWord("CONSTRAINT") && !toks[k].isWord("NOT") &&
                   !toks[k].isWord("NULL"))
                ++k;
            continue;
        }
        // An explicit NULL just allows nulls, which is already SQLite's default.
        if (t.isWord("NULL")) {
            ++k;
            continue;
        }
        // Anything else must be an inline constraint. If Constraints::parse returns nothing or
        // consumes no tokens, the result is ORA-907 at that token, which also stops the loop from
        // running forever.
        size_t end = k;
        auto c = Constraints::parse(text, toks, k, to, column, end, error);
        if (error)
            break;
        if (!c || end == k) {
            error = at(OraError::make(907, "missing right parenthesis"), t);
            break;
        }
        // An inline NOT NULL ('N') is not stored as a constraint row: when enabled it only adds
        // NOT NULL to the column text. An enabled primary key ('P') also forces NOT NULL and is
        // stored as well.
        if (c->type == 'N') {
            if (c->enabled)
                notNull = true;
        } else {
            if (c->type == 'P' && c->enabled)
                notNull = true;
            constraints.push_back(*c);
        }
        k = end;
    }
    // An ON NULL identity fills NULLs in after the row is in: NOT NULL would refuse it first.
    const bool onNull = !identities.empty() && identities.back().column == column &&
                        identities.back().generation == "BY DEFAULT ON NULL";
    // The find keeps NOT NULL from being added twice when an identity clause already appended it.
    if (notNull && !onNull && def.find(" NOT NULL") == std::string::npos)
        def += " NOT NULL";
    return def;
}

// Builds and runs CREATE TABLE. The catalog row, identity sequences, ON NULL triggers and
// constraints are then added inside the same write transaction. The column list may come from a
// parenthesized item list, from an OBJECT type (OF type), or from a query (AS SELECT). Parse
// errors come out before anything is written.
Outcome DdlRunner::createTable(const std::string& text, const Tokens& toks, size_t nameIndex,
                               bool ifNotExists)
{
    ObjectCatalog catalog(db_);
    const std::string name = nameOf(toks[nameIndex]);
    const std::string tableOwner = owner(toks, nameIndex);
    // An owner that differs from the current schema can only come from a schema prefix, so
    // toks[nameIndex - 2] is that schema token and the error points at it.
    if (tableOwner != db_.schema() &&
        !db_.queryText("SELECT 1 FROM standin_users WHERE name = ?1", tableOwner))
        return fail(
            at(OraError::make(1918, "user '" + tableOwner + "' does not exist"), toks[nameIndex - 2]));
    // nameOwner returns a non-empty value when the owner already has an object with this name. IF
    // NOT EXISTS turns that clash into success without changing anything.
    if (!catalog.nameOwner(tableOwner, name).empty()) {
        if (ifNotExists)
            return done("Table created.");
        return fail(at(OraError::make(955, "name is already used by an existing object"), toks[nameIndex]));
    }
    // The SQLite name used in all generated SQL, stored as the catalog row's sqlname. The Oracle
    // name stays in name.
    const std::string sqlname = catalog.allocateSqlName(tableOwner, name);
    std::vector<Constraints::Constraint> constraints;
    std::vector<Identity> identities;
    std::vector<std::string> items;
    std::optional<OraError> error;
    std::string select; // CREATE TABLE ... AS SELECT
    std::vector<std::string> ctasColumns;
    size_t k = nameIndex + 1;
    std::string columnsFromType;
    // With OF type the type's attributes become one ready-made item. Any parenthesized list that
    // follows is read for constraints only, through addItems with ofType true.
    if (word(toks, k, "OF")) {
        // An object table: the type's attributes are its columns.
        size_t typeAt = k + 1;
        std::string typeSchema;
        if (typeAt + 2 < toks.size() && toks[typeAt + 1].isSymbol(".")) {
            typeSchema = nameOf(toks[typeAt]);
            typeAt += 2;
        }
        // A missing or attribute-less type is ORA-902. std::min keeps the error token in range
        // when OF is the last token.
        auto cols = typeAt < toks.size() ? typeColumns(typeSchema, nameOf(toks[typeAt])) : std::nullopt;
        if (!cols)
            return fail(at(OraError::make(902, "invalid datatype"), toks[std::min(typeAt, toks.size() - 1)]));
        items.push_back(*cols);
        k = typeAt + 1;
    }
    // Splits a parenthesized list at depth-zero commas and sorts each item into an out-of-line
    // constraint, an ignored SUPPLEMENTAL or PERIOD clause, attribute options of an object table,
    // or a column definition. It stops at the first error.
    auto addItems = [&](size_t open, size_t close, bool ofType) {
        size_t start = open + 1;
        int depth = 0;
        for (size_t j = open + 1; j <= close && j < toks.size() && !error; ++j) {
            depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
            if (!((depth == 0 && toks[j].isSymbol(",")) || j == close))
                continue;
            // An empty item, as in "(a NUMBER,,b DATE)" or "()", is ORA-904 at the comma or
            // parenthesis that ends it.
            if (start >= j) {
                error = at(OraError::make(904, ": invalid identifier"), toks[j]);
                break;
            }
            // A table-level constraint is parsed with no column name and must use up exactly the
            // whole item; otherwise it is ORA-907.
            if (constraintStart(toks, start)) {
                size_t end = start;
                auto c = Constraints::parse(text, toks, start, j, "", end, error);
                if (!error && (!c || end != j))
                    error = at(OraError::make(907, "missing right parenthesis"), toks[std::min(end, j)]);
                if (c && !error)
                    constraints.push_back(*c);
            } else if (word(toks, start, "SUPPLEMENTAL") || word(toks, start, "PERIOD")) {
                // Logging and valid-time periods mean nothing here.
            } else if (ofType) {
                // Column options of an object table: NOT NULL, keys, checks on a type's attribute.
                const std::string column = nameOf(toks[start]);
                // Each attribute of an object table can carry several constraints in a row.
                // Parsing repeats until nothing is found or no token is consumed, and every result
                // is tied to the attribute name.
                size_t c0 = start + 1;
                while (c0 < j && !error) {
                    size_t end = c0;
                    auto c = Constraints::parse(text, toks, c0, j, column, end, error);
                    if (!c || end == c0)
                        break;
                    constraints.push_back(*c);
                    c0 = end;
                }
            } else {
                // The SQL table name is passed down, so identity sequence names use it.
                items.push_back(
                    columnDefinition(text, toks, start, j, sqlname, constraints, identities, error));
            }
            start = j + 1;
        }
    };
    // A parenthesized list is either column names for CREATE TABLE ... (a, b) AS SELECT or full
    // item definitions. The presence of AS SELECT, AS WITH or AS ( after it decides which.
    if (k < toks.size() && toks[k].isSymbol("(")) {
        size_t close = matchParen(toks, k);
        // An unbalanced list is ORA-907 at the last token.
        if (close >= toks.size())
            return fail(at(OraError::make(907, "missing right parenthesis"), toks.back()));
        // CREATE TABLE t (a, b) AS SELECT: names only.
        size_t as = close + 1;
        // Looks for the first AS after the list that is followed by SELECT, WITH or "(".
        while (as < toks.size() && !(toks[as].isWord("AS") && as + 1 < toks.size() &&
                                     (toks[as + 1].isWord("SELECT") || toks[as + 1].isWord("WITH") ||
                                      toks[as + 1].isSymbol("("))))
            ++as;
        // The first token of each comma-separated entry is taken as a column name. For "(a, b) AS
        // SELECT x, y FROM t" this gives "A", "B". The query is then the text from SELECT to the
        // end of the statement.
        if (as < toks.size() && !word(toks, nameIndex + 1, "OF")) {
            for (size_t j = k + 1; j < close; ++j)
                if (!toks[j].isSymbol(",") && (j == k + 1 || toks[j - 1].isSymbol(",")))
                    ctasColumns.push_back(quote(nameOf(toks[j])));
            select = text.substr(toks[as + 1].offset);
        } else {
            // Without AS SELECT the list is made of full items. An object table gets constraint
            // handling only.
            addItems(k, close, word(toks, nameIndex + 1, "OF"));
        }
    } else {
        size_t as = k;
        while (as < toks.size() && !(toks[as].isWord("AS") && as + 1 < toks.size() &&
                                     (toks[as + 1].isWord("SELECT") || toks[as + 1].isWord("WITH") ||
                                      toks[as + 1].isSymbol("("))))
            ++as;
        // Without a list, a query must follow. If there is none and OF gave no columns, the result
        // is ORA-906.
        if (as < toks.size())
            select = text.substr(toks[as + 1].offset);
        else if (items.empty())
            return fail(
                at(OraError::make(906, "missing left parenthesis"), toks[std::min(k, toks.size() - 1)]));
    }
    // Parse errors win over identity overflow, and both are reported before any transaction
    // starts.
    if (error)
        return fail(*error);
    for (const auto& id : identities)
        if (id.overflow)
            return fail(OraError::make(1426, "numeric overflow"));
    std::string sql;
    if (!select.empty()) {
        std::string body = select;
        // SQLite's CREATE TABLE AS has no column list, so a CTE named standin_ctas renames the
        // query's columns. The result is CREATE TABLE "T" AS WITH standin_ctas("A", "B") AS
        // (SELECT x, y FROM t) SELECT * FROM standin_ctas.
        if (!ctasColumns.empty())
            body = "WITH standin_ctas(" + TextUtil::join(ctasColumns, ", ") + ") AS (" + select +
                   ") SELECT * FROM standin_ctas";
        sql = "CREATE TABLE " + quote(sqlname) + " AS " + body;
    } else {
        sql = "CREATE TABLE " + quote(sqlname) + " (" + TextUtil::join(items, ", ") + ")";
    }
    // Commits first and then opens a write transaction, so the table, catalog row, sequences and
    // constraints are written together and roll back together.
    db_.commit();
    if (auto e = db_.beginWrite())
        return fail(*e);
    // On failure the transaction is rolled back. For ORA-904 the name between the message's first
    // and last double quote is extracted so locatedError can point at it: a message holding "FOO"
    // gives FOO.
    if (auto e = sql_.exec(sql, "CREATE")) {
        db_.rollback();
        std::string identifier;
        if (e->code == 904) {
            auto a = e->text.find('"'), b = e->text.rfind('"');
            if (a != std::string::npos && b > a)
                identifier = e->text.substr(a + 1, b - a - 1);
        }
        return fail(sql_.locatedError(*e, text, identifier));
    }
    ObjectCatalog::Object t;
    t.owner = tableOwner;
    t.name = name;
    t.type = "TABLE";
    t.sqlname = sqlname;
    catalog.add(t);
    // Each identity gets a fresh sequence row (any leftover row of that name is deleted first), a
    // standin_identity mapping from column to sequence, and a SEQUENCE catalog entry whose name
    // and sqlname are both the ISEQ$$_ name.
    for (const auto& id : identities) {
        db_.exec("DELETE FROM standin_sequences WHERE name = " + TextUtil::quoteLiteral(id.sequence));
        db_.exec("INSERT INTO standin_sequences(name, next_value, increment) VALUES(" +
                 TextUtil::quoteLiteral(id.sequence) + ", " + std::to_string(id.start) + ", " +
                 std::to_string(id.increment) + ")");
        db_.exec("INSERT OR REPLACE INTO standin_identity(table_name, column_name, generation, sequence_name)"
                 " VALUES(" +
                 TextUtil::quoteLiteral(sqlname) + ", " + TextUtil::quoteLiteral(id.column) + ", " +
                 TextUtil::quoteLiteral(id.generation) + ", " + TextUtil::quoteLiteral(id.sequence) + ")");
        catalog.add({tableOwner, id.sequence, "SEQUENCE", "VALID", "", id.sequence, "", ""});
        // For BY DEFAULT ON NULL, an AFTER INSERT trigger named standin_on_null_<table>_<column>
        // replaces a NULL inserted into the column with the next sequence value, matching the row
        // by rowid.
        if (id.generation == "BY DEFAULT ON NULL")
            db_.exec("CREATE TRIGGER " + quote("standin_on_null_" + sqlname + "_" + id.column) +
                     " AFTER INSERT ON " + quote(sqlname) + " WHEN NEW." + quote(id.column) +
                     " IS NULL BEGIN UPDATE " + quote(sqlname) + " SET " + quote(id.column) +
                     " = STANDIN_NEXTVAL(" + TextUtil::quoteLiteral(id.sequence) +
                     ") WHERE rowid = NEW.rowid; END");
    }
    // Keys first: a foreign key may refer to the table's own key.
    std::stable_sort(constraints.begin(), constraints.end(), [](const auto& a, const auto& b) {
        // Primary keys rank 0, unique 1, checks 2, and everything else, foreign keys included, 3.
        // stable_sort keeps declaration order within each rank.
        auto rank = [](char t) { return t == 'P' ? 0 : t == 'U' ? 1 : t == 'C' ? 2 : 3; };
        return rank(a.type) < rank(b.type);
    });
    // A failing constraint rolls back the whole statement, so the table is not left behind without
    // it.
    for (const auto& c : constraints)
        if (auto e = constraints_.add({tableOwner, name, sqlname}, c)) {
            db_.rollback();
            return fail(*e);
        }
    catalog.invalidateDependents(tableOwner, name);
    db_.commit();
    return done("Table created.");
}

// Creates an index through constraints_.createIndex after checking the ON table, the name and the
// column list. A plain list of column names may not repeat a list already indexed on the same
// table.
Outcome DdlRunner::createIndex(const std::string& text, const Tokens& toks, size_t nameIndex, bool unique)
{
    ObjectCatalog catalog(db_);
    const std::string name = nameOf(toks[nameIndex]);
    const std::string indexOwner = owner(toks, nameIndex);
    size_t on = nameIndex + 1;
    // The name must be followed by ON and a table; otherwise it is ORA-969. std::min keeps the
    // error token in range.
    if (!word(toks, on, "ON") || on + 1 >= toks.size())
        return fail(at(OraError::make(969, "missing ON keyword"), toks[std::min(on, toks.size() - 1)]));
    size_t tableAt = on + 1;
    // CREATE INDEX ... ON CLUSTER is accepted with no effect.
    if (word(toks, tableAt, "CLUSTER"))
        return done("Index created.");
    // objectName moves tableAt onto the table name when a schema is given. The schema is then the
    // token right after ON, and it is empty otherwise.
    const std::string table = objectName(toks, tableAt);
    const std::string schema = tableAt > on + 1 ? nameOf(toks[on + 1]) : "";
    // Indexes can be built on tables and materialized views; anything else is ORA-942.
    auto t = catalog.resolve(schema, table, {"TABLE", "MATERIALIZED VIEW"});
    if (!t.object)
        return fail(at(OraError::make(942, "table or view does not exist"), toks[tableAt]));
    // The clash check looks only at INDEX objects of the index owner.
    if (catalog.find(indexOwner, name, "INDEX"))
        return fail(at(OraError::make(955, "name is already used by an existing object"), toks[nameIndex]));
    size_t open = tableAt + 1;
    // A word between the table and "(" is taken as a table alias and skipped.
    if (open < toks.size() && toks[open].kind == SqlToken::Word && !toks[open].isSymbol("("))
        ++open; // a table alias
    if (open >= toks.size() || !toks[open].isSymbol("("))
        return fail(
            at(OraError::make(906, "missing left parenthesis"), toks[std::min(open, toks.size() - 1)]));
    size_t close = matchParen(toks, open);
    if (close >= toks.size())
        return fail(at(OraError::make(907, "missing right parenthesis"), toks.back()));
    // The same plain columns indexed twice is an error.
    std::vector<std::string> cols;
    // plain stays true only when every entry is a single name followed by a comma or the closing
    // parenthesis. An expression such as UPPER(name) makes it false and skips the duplicate check.
    bool plain = true;
    for (size_t j = open + 1; j < close; ++j) {
        if (toks[j].isSymbol(","))
            continue;
        // j is below close here, so toks[j + 1] is at most the closing parenthesis and stays in
        // range.
        if (!(toks[j].kind == SqlToken::Word || toks[j].kind == SqlToken::QuotedIdent) ||
            !(toks[j + 1].isSymbol(",") || j + 1 == close))
            plain = false;
        cols.push_back(nameOf(toks[j]));
    }
    if (plain) {
        std::vector<std::string> sorted = cols;
        std::string key = TextUtil::join(cols, ",");
        // Only INDEX objects whose target is the resolved table's OWNER.NAME are compared.
        auto existing = db_.queryText(
            "SELECT o.name FROM standin_objects o WHERE o.type = 'INDEX' AND o.target = ?1 AND"
            " (SELECT group_concat(upper(name), ',') FROM (SELECT name FROM pragma_index_info(o.sqlname)"
            " ORDER BY seqno)) = '" +
                key + "'",
            t.object->owner + "." + t.object->name);
        if (existing)
            return fail(at(OraError::make(1408, "such column list already indexed"), toks[open + 1]));
    }
    db_.commit();
    if (auto e = db_.beginWrite())
        return fail(*e);
    // The column text is passed verbatim as the index key list, so expressions and ASC/DESC reach
    // SQLite unchanged.
    auto e = constraints_.createIndex({t.object->owner, t.object->name, t.object->sqlname}, indexOwner, name,
                                      unique, slice(text, toks, open + 1, close), nullptr);
    if (e) {
        db_.rollback();
        return fail(sql_.locatedError(*e, text, ""));
    }
    db_.commit();
    return done("Index created.");
}

// Creates or replaces a view by handing SQLite the user's statement with everything except the
// query blanked out. Error positions therefore still match what the user wrote. Without FORCE, a
// view that cannot be selected from is refused.
Outcome DdlRunner::createView(const std::string& text, const Tokens& toks, size_t nameIndex, bool orReplace,
                              bool force, bool materialized)
{
    ObjectCatalog catalog(db_);
    const std::string name = nameOf(toks[nameIndex]);
    const std::string viewOwner = owner(toks, nameIndex);
    const std::string type = materialized ? "MATERIALIZED VIEW" : "VIEW";
    // A name already in use is allowed only when it belongs to the same kind of view and OR
    // REPLACE was given. A table or a view of the other kind is ORA-955.
    std::string existing = catalog.nameOwner(viewOwner, name);
    if (!existing.empty() && (existing != type || !orReplace))
        return fail(at(OraError::make(955, "name is already used by an existing object"), toks[nameIndex]));
    // [(aliases)] [OF type ...] AS query [WITH READ ONLY | WITH CHECK OPTION]
    size_t k = nameIndex + 1;
    std::string aliases;
    // Aliases are the first token of each depth-zero item. Constraint items are skipped, and an
    // alias list is added only if at least one name was found.
    if (k < toks.size() && toks[k].isSymbol("(")) {
        size_t close = matchParen(toks, k);
        std::vector<std::string> names;
        size_t start = k + 1;
        int depth = 0;
        for (size_t j = k + 1; j <= close && j < toks.size(); ++j) {
            depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
            if ((depth == 0 && toks[j].isSymbol(",")) || j == close) {
                // View constraints (CONSTRAINT pk PRIMARY KEY (..) RELY DISABLE NOVALIDATE) are declarative.
                if (start < j && !constraintStart(toks, start))
                    names.push_back(quote(nameOf(toks[start])));
                start = j + 1;
            }
        }
        if (!names.empty())
            aliases = "(" + TextUtil::join(names, ", ") + ")";
        k = close + 1;
    }
    // The query starts after the first depth-zero AS followed by SELECT, WITH or "(". AS inside
    // the alias list is never taken.
    size_t as = k;
    int depth = 0;
    for (; as < toks.size(); ++as) {
        depth += toks[as].isSymbol("(") ? 1 : toks[as].isSymbol(")") ? -1 : 0;
        if (depth == 0 && toks[as].isWord("AS") && as + 1 < toks.size() &&
            (toks[as + 1].isWord("SELECT") || toks[as + 1].isWord("WITH") || toks[as + 1].isSymbol("(")))
            break;
    }
    if (as >= toks.size())
        return fail(at(OraError::make(905, "missing keyword"), toks.back()));
    // A depth-zero WITH READ ONLY or WITH CHECK OPTION ends the query, and those clauses are
    // dropped. A WITH inside the query itself does not match.
    size_t queryEnd = toks.size();
    depth = 0;
    for (size_t j = as + 1; j < toks.size(); ++j) {
        depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
        if (depth == 0 && toks[j].isWord("WITH") &&
            (word(toks, j + 1, "READ") || word(toks, j + 1, "CHECK"))) {
            queryEnd = j;
            break;
        }
    }
    // This text is stored as the view's source in the catalog.
    const std::string query = slice(text, toks, as + 1, queryEnd);
    // Replacing keeps the existing SQLite name.
    auto old = existing.empty() ? std::nullopt : catalog.find(viewOwner, name, type);
    const std::string sqlname = old ? old->sqlname : catalog.allocateSqlName(viewOwner, name);
    db_.commit();
    if (auto e = db_.beginWrite())
        return fail(*e);
    if (old) {
        // Its INSTEAD OF triggers go with it.
        db_.exec("DROP VIEW IF EXISTS " + quote(sqlname));
        dropTriggersOn(viewOwner, name);
    }
    // The query keeps its place in the statement, so that errors point where the user wrote them.
    std::string sql = text;
    // Blanking keeps every newline and the length of the text, so each character of the query
    // stays at its original offset, line and column. The words up to AS, the text before the first
    // token, the gaps between those words, and everything from queryEnd on become spaces.
    for (size_t j = 0; j <= as && j < toks.size(); ++j)
        for (size_t c = toks[j].offset; c < toks[j].offset + toks[j].text.size(); ++c)
            if (sql[c] != '\n')
                sql[c] = ' ';
    for (size_t c = 0; c < toks[0].offset; ++c)
        if (sql[c] != '\n')
            sql[c] = ' ';
    for (size_t j = 1; j < as; ++j) {
        size_t from = toks[j - 1].offset + toks[j - 1].text.size();
        for (size_t c = from; c < toks[j].offset; ++c)
            if (sql[c] != '\n')
                sql[c] = ' ';
    }
    if (queryEnd < toks.size())
        for (size_t c = toks[queryEnd].offset; c < sql.size(); ++c)
            if (sql[c] != '\n')
                sql[c] = ' ';
    // The head gets written into the blanked prefix so the query keeps its column positions.
    std::string head = "CREATE VIEW " + quote(sqlname) + aliases + " AS";
    // Put the head in the blanked prefix when it fits, else in front.
    size_t room = toks[as].offset + 2;
    // When the head is too long or the prefix spans lines, it goes in front with a space. Line
    // numbers still hold because no newline is added.
    if (head.size() <= room && sql.substr(0, room).find('\n') == std::string::npos)
        sql.replace(0, head.size(), head);
    else
        sql = head + " " + sql;
    // An SQLite error here is returned as sql_.exec gave it, after rolling back.
    if (auto e = sql_.exec(sql, "CREATE")) {
        db_.rollback();
        return fail(*e);
    }
    // SQLite accepts a view over missing tables; Oracle does so only with FORCE.
    sqlite3_stmt* st = nullptr;
    // Preparing SELECT * FROM the view checks that its tables and columns exist. The SQLite
    // message is kept for ErrorMapper.
    std::string check = "SELECT * FROM " + quote(sqlname);
    bool broken = sqlite3_prepare_v2(db_.handle(), check.c_str(), -1, &st, nullptr) != SQLITE_OK;
    std::string msg = broken ? sqlite3_errmsg(db_.handle()) : "";
    sqlite3_finalize(st);
    // Without FORCE a broken view is rolled back, and the mapped error is placed in the user's
    // text. With FORCE it is kept and the feedback warns.
    if (broken && !force) {
        db_.rollback();
        ErrorMapper::Context ctx{db_.handle(), check, -1, "SELECT", "", db_.user()};
        std::string identifier;
        OraError e = ErrorMapper::map(msg, ctx, identifier);
        return fail(sql_.locatedError(e, text, identifier));
    }
    // The view is recorded as VALID with its query as source, even when FORCE kept a broken one.
    catalog.add({viewOwner, name, type, "VALID", query, sqlname, "", ""});
    catalog.invalidateDependents(viewOwner, name);
    db_.commit();
    // A materialized view is created as a plain SQLite view; only the feedback differs.
    if (materialized)
        return done("Materialized view created.");
    return done(broken ? "Warning: View created with compilation errors." : "View created.");
}

// Reads the CREATE prefix (OR REPLACE, modifier words, the object kind, IF NOT EXISTS, the name)
// and dispatches by kind. Tables, indexes and views have their own routines. Sequences, synonyms,
// users, dimensions and contexts are handled inline, and a fixed list of kinds is accepted with
// only a message.
Outcome DdlRunner::create(const std::string& text, const Tokens& toks)
{
    // Index 0 is CREATE itself.
    size_t i = 1;
    bool orReplace = false, force = false, ifNotExists = false, unique = false, isPublic = false;
    if (word(toks, i, "OR") && word(toks, i + 1, "REPLACE")) {
        orReplace = true;
        i += 2;
    }
    // These modifiers may appear in any order and any number. Only FORCE, UNIQUE and PUBLIC are
    // remembered; the rest have no effect.
    while (word(toks, i, "GLOBAL") || word(toks, i, "TEMPORARY") || word(toks, i, "PRIVATE") ||
           word(toks, i, "EDITIONABLE") || word(toks, i, "NONEDITIONABLE") || word(toks, i, "EDITIONING") ||
           word(toks, i, "BITMAP") || word(toks, i, "NOFORCE") || word(toks, i, "FORCE") ||
           word(toks, i, "UNIQUE") || word(toks, i, "PUBLIC") || word(toks, i, "SHARDED") ||
           word(toks, i, "DUPLICATED") || word(toks, i, "IMMUTABLE") || word(toks, i, "BLOCKCHAIN") ||
           word(toks, i, "MULTIVALUE") || word(toks, i, "SEARCH") || word(toks, i, "SHARED")) {
        force = force || toks[i].isWord("FORCE");
        unique = unique || toks[i].isWord("UNIQUE");
        isPublic = isPublic || toks[i].isWord("PUBLIC");
        ++i;
    }
    // For two-word kinds, i is moved to the kind's last word, so the single ++i below lands just
    // past the kind in every case.
    std::string kind = i < toks.size() ? toks[i].upper : "";
    if (kind == "MATERIALIZED" && word(toks, i + 1, "VIEW")) {
        kind = word(toks, i + 2, "LOG") ? "MATERIALIZED VIEW LOG" : "MATERIALIZED VIEW";
        i += kind == "MATERIALIZED VIEW LOG" ? 2 : 1;
    } else if (kind == "DATABASE" && word(toks, i + 1, "LINK")) {
        kind = "DATABASE LINK";
        ++i;
    }
    ++i;
    if (word(toks, i, "IF") && word(toks, i + 1, "NOT") && word(toks, i + 2, "EXISTS")) {
        ifNotExists = true;
        i += 3;
    }
    size_t nameIndex = i;
    // For MATERIALIZED VIEW LOG ON t, the name read is the table's.
    if (kind == "MATERIALIZED VIEW LOG" && word(toks, nameIndex, "ON"))
        ++nameIndex;
    // An empty name is ORA-901. CREATE SCHEMA is let through this check, but it matches no branch
    // below and ends at the final ORA-901.
    std::string name = objectName(toks, nameIndex);
    if (name.empty() && kind != "SCHEMA")
        return fail(OraError::make(901, "invalid CREATE command"));
    ObjectCatalog catalog(db_);
    const std::string objectOwner = owner(toks, nameIndex);

    if (kind == "TABLE")
        return createTable(text, toks, nameIndex, ifNotExists);
    if (kind == "INDEX")
        return createIndex(text, toks, nameIndex, unique);
    if (kind == "VIEW" || kind == "MATERIALIZED VIEW")
        return createView(text, toks, nameIndex, orReplace, force, kind != "VIEW");
    // A materialized view log only checks that its table resolves; nothing is recorded.
    if (kind == "MATERIALIZED VIEW LOG") {
        if (!catalog
                 .resolve(nameIndex >= 2 && toks[nameIndex - 1].isSymbol(".") ? nameOf(toks[nameIndex - 2])
                                                                              : "",
                          name, {"TABLE"})
                 .object)
            return fail(at(OraError::make(942, "table or view does not exist"), toks[nameIndex]));
        return done("Materialized view log created.");
    }
    // A new sequence starts at 1 with increment 1 unless START WITH or INCREMENT BY says
    // otherwise. An IF NOT EXISTS clash succeeds without changes.
    if (kind == "SEQUENCE") {
        if (!catalog.nameOwner(objectOwner, name).empty()) {
            if (ifNotExists)
                return done("Sequence created.");
            return fail(
                at(OraError::make(955, "name is already used by an existing object"), toks[nameIndex]));
        }
        long long start = 1, increment = 1;
        if (!sequenceOptions(toks, nameIndex + 1, toks.size(), start, increment))
            return fail(OraError::make(1426, "numeric overflow"));
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        std::string key = catalog.allocateSqlName(objectOwner, name);
        // Any stale row under the same key is removed so the insert cannot clash with it.
        db_.exec("DELETE FROM standin_sequences WHERE name = " + TextUtil::quoteLiteral(key));
        db_.exec("INSERT INTO standin_sequences(name, next_value, increment) VALUES(" +
                 TextUtil::quoteLiteral(key) + ", " + std::to_string(start) + ", " +
                 std::to_string(increment) + ")");
        catalog.add({objectOwner, name, "SEQUENCE", "VALID", "", key, "", ""});
        db_.commit();
        return done("Sequence created.");
    }
    // A synonym stores its target as "OWNER.NAME" in the catalog's target field. The owner is the
    // current schema when the target has no prefix, and a PUBLIC synonym is owned by PUBLIC.
    if (kind == "SYNONYM") {
        size_t k = nameIndex + 1;
        // SHARING = value takes three tokens, which are skipped.
        if (word(toks, k, "SHARING"))
            k += 3;
        if (!word(toks, k, "FOR") || k + 1 >= toks.size())
            return fail(OraError::make(905, "missing keyword"));
        size_t targetIndex = k + 1;
        std::string target = objectName(toks, targetIndex);
        std::string targetOwner = targetIndex > k + 1 ? nameOf(toks[k + 1]) : db_.schema();
        const std::string synonymOwner = isPublic ? "PUBLIC" : objectOwner;
        std::string taken = catalog.nameOwner(synonymOwner, name);
        // An existing name can be replaced only by CREATE OR REPLACE, and only when that name is
        // itself a synonym.
        if (!taken.empty() && !(orReplace && taken == "SYNONYM"))
            return fail(
                at(OraError::make(955, "name is already used by an existing object"), toks[nameIndex]));
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        catalog.add({synonymOwner, name, "SYNONYM", "VALID", "", "", targetOwner + "." + target, ""});
        catalog.invalidateDependents(synonymOwner, name);
        db_.commit();
        return done("Synonym created.");
    }
    // A user needs IDENTIFIED BY password, NO AUTHENTICATION, or IDENTIFIED EXTERNALLY/GLOBALLY;
    // anything else is ORA-922. Only IDENTIFIED BY stores a password, and the others leave it
    // empty.
    if (kind == "USER") {
        if (auto e = requireSystem())
            return fail(*e);
        size_t k = nameIndex + 1;
        std::string password;
        if (word(toks, k, "IDENTIFIED") && word(toks, k + 1, "BY") && k + 2 < toks.size()) {
            // A quoted password keeps its case without the quotes. An unquoted one is stored
            // exactly as typed.
            password = toks[k + 2].kind == SqlToken::QuotedIdent ? nameOf(toks[k + 2]) : toks[k + 2].text;
        } else if (!(word(toks, k, "NO") && word(toks, k + 1, "AUTHENTICATION")) &&
                   !(word(toks, k, "IDENTIFIED") &&
                     (word(toks, k + 1, "EXTERNALLY") || word(toks, k + 1, "GLOBALLY")))) {
            return fail(OraError::make(922, "missing or invalid option"));
        }
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        sqlite3_stmt* st = nullptr;
        // The name and password are bound as parameters, so they are never spliced into the SQL
        // text.
        sqlite3_prepare_v2(db_.handle(), "INSERT INTO standin_users(name, password) VALUES(?1, ?2)", -1, &st,
                           nullptr);
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, password.c_str(), -1, SQLITE_TRANSIENT);
        bool ok = sqlite3_step(st) == SQLITE_DONE;
        sqlite3_finalize(st);
        db_.commit();
        // Any failed insert is reported as ORA-1920 and placed at the user name, except under IF
        // NOT EXISTS, which reports success.
        if (!ok) {
            if (ifNotExists)
                return done("User created.");
            return fail(sql_.locatedError(
                OraError::make(1920, "user name '" + name + "' conflicts with another user or role name"),
                text, name));
        }
        return done("User created.");
    }
    if (kind == "DIMENSION" || kind == "CONTEXT") {
        // Kept in the dictionary; a context belongs to SYS and names the package that sets it.
        const std::string o = kind == "CONTEXT" ? "SYS" : objectOwner;
        if (kind == "DIMENSION" && !orReplace && catalog.find(o, name, kind))
            return fail(
                at(OraError::make(955, "name is already used by an existing object"), toks[nameIndex]));
        std::string target;
        // A context needs USING [schema.]package. The package is stored as "OWNER.PACKAGE" in
        // target, with the current schema as owner when no prefix is given.
        if (kind == "CONTEXT") {
            size_t k = nameIndex + 1;
            if (!word(toks, k, "USING") || k + 1 >= toks.size())
                return fail(OraError::make(905, "missing keyword"));
            size_t p = k + 1;
            std::string package = objectName(toks, p);
            target = (p > k + 1 ? nameOf(toks[k + 1]) : db_.schema()) + "." + package;
            if (!orReplace && catalog.find(o, name, kind))
                return fail(
                    at(OraError::make(955, "name is already used by an existing object"), toks[nameIndex]));
        }
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        // The statement text from its first token on is kept as the object's source.
        catalog.add({o, name, kind, "VALID", text.substr(toks[0].offset), "", target, ""});
        db_.commit();
        return done(label(kind) + " created.");
    }
    // These kinds are acknowledged with their message only; nothing is checked or stored.
    static const std::pair<const char*, const char*> accepted[] = {
        {"ROLE", "Role created."},
        {"DIRECTORY", "Directory created."},
        {"DATABASE LINK", "Database link created."},
        {"PROFILE", "Profile created."},
        {"TABLESPACE", "Tablespace created."},
        {"CLUSTER", "Cluster created."},
        {"OUTLINE", "Outline created."},
        {"EDITION", "Edition created."},
        {"RESTORE", "Restore point created."},
        {"AUDIT", "Audit policy created."}};
    for (const auto& [k, message] : accepted)
        if (kind == k)
            return done(message);
    // Any other kind is ORA-901, placed at the kind word in the statement.
    return fail(sql_.locatedError(OraError::make(901, "invalid CREATE command"), text, kind));
}

// Drops a table the owner holds directly, without going through synonyms. It cleans up the table's
// constraints, the SQLite table, catalog entries on the table and identity sequences, in that
// order. The caller owns the transaction and rolls back on an error.
std::optional<OraError> DdlRunner::dropTable(const std::string& owner, const std::string& name, bool cascade)
{
    ObjectCatalog catalog(db_);
    auto t = catalog.find(owner, name, "TABLE");
    if (!t)
        return OraError::make(942, "table or view does not exist");
    // Constraint cleanup comes first and may refuse the drop, in which case nothing has been
    // removed yet. cascade is passed on for that decision.
    if (auto e = constraints_.dropForTable(t->sqlname, cascade))
        return e;
    // An SQLite failure is mapped to an Oracle error through ErrorMapper, using a DROP context
    // that names the table.
    std::string err = db_.exec("DROP TABLE " + quote(t->sqlname));
    if (!err.empty()) {
        ErrorMapper::Context ctx{db_.handle(), "", -1, "DROP", t->sqlname, db_.user()};
        std::string identifier;
        return ErrorMapper::map(err, ctx, identifier);
    }
    // Its indexes, triggers and identity sequences go with it.
    for (const auto& o : catalog.onTable(t->sqlname))
        catalog.remove(o.owner, o.name, o.type);
    // Sequence names are read into a vector, and the statement is finalized before any of those
    // rows are deleted.
    std::vector<std::string> sequences;
    {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db_.handle(),
                               "SELECT sequence_name FROM standin_identity WHERE table_name = ?1", -1, &st,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, t->sqlname.c_str(), -1, SQLITE_TRANSIENT);
            while (sqlite3_step(st) == SQLITE_ROW)
                sequences.push_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
    }
    // Each identity sequence loses both its value row and its catalog entry, and the mapping rows
    // for the table go after.
    for (const auto& s : sequences) {
        db_.exec("DELETE FROM standin_sequences WHERE name = " + TextUtil::quoteLiteral(s));
        catalog.remove(owner, s, "SEQUENCE");
    }
    db_.exec("DELETE FROM standin_identity WHERE table_name = " + TextUtil::quoteLiteral(t->sqlname));
    catalog.remove(owner, name, "TABLE");
    catalog.invalidateDependents(owner, name);
    return std::nullopt;
}

// Removes one catalog object and whatever SQLite object or rows back it, then lets dependents
// know. Tables go through dropTable; for the other types only the steps below apply, and the
// result is nullopt.
std::optional<OraError> DdlRunner::dropObject(const ObjectCatalog::Object& o, bool cascade)
{
    ObjectCatalog catalog(db_);
    if (o.type == "TABLE")
        return dropTable(o.owner, o.name, cascade);
    // Dropping a view also removes the catalog triggers recorded on it.
    if (o.type == "VIEW" || o.type == "MATERIALIZED VIEW") {
        db_.exec("DROP VIEW IF EXISTS " + quote(o.sqlname));
        dropTriggersOn(o.owner, o.name);
    } else if (o.type == "INDEX")
        db_.exec("DROP INDEX IF EXISTS " + quote(o.sqlname));
    else if (o.type == "SEQUENCE")
        db_.exec("DELETE FROM standin_sequences WHERE name = " + TextUtil::quoteLiteral(o.sqlname));
    catalog.remove(o.owner, o.name, o.type);
    // Dropping a package or type also removes its BODY entry.
    if (o.type == "PACKAGE" || o.type == "TYPE")
        catalog.remove(o.owner, o.name, o.type + " BODY");
    catalog.invalidateDependents(o.owner, o.name);
    // A dropped trigger's table has its SQLite triggers rebuilt from the triggers that remain,
    // found through the dropped trigger's target.
    if (o.type == "TRIGGER")
        Triggers(db_).sync(o.target);
    return std::nullopt;
}

// Removes every catalog trigger whose target is OWNER.NAME, together with their compile errors.
void DdlRunner::dropTriggersOn(const std::string& owner, const std::string& name)
{
    const std::string key = TextUtil::quoteLiteral(owner + "." + name);
    // The errors go first because their subquery finds the triggers in standin_objects, which the
    // next statement empties.
    db_.exec("DELETE FROM standin_errors WHERE type = 'TRIGGER' AND (owner, name) IN (SELECT owner, name FROM"
             " standin_objects WHERE type = 'TRIGGER' AND target = " +
             key + ")");
    db_.exec("DELETE FROM standin_objects WHERE type = 'TRIGGER' AND target = " + key);
}

// Reads DROP [PUBLIC] kind [BODY] [IF EXISTS] name [CASCADE|FORCE] and removes the object in its
// own write transaction. A missing object is an error unless IF EXISTS turns it into success.
Outcome DdlRunner::drop(const std::string& /*text*/, const Tokens& toks)
{
    size_t i = 1;
    bool isPublic = word(toks, i, "PUBLIC");
    if (isPublic)
        ++i;
    // The kind word comes after DROP and an optional PUBLIC. Two-word kinds are combined below,
    // moving i past the second word.
    std::string kind = i < toks.size() ? toks[i].upper : "";
    ++i;
    if ((kind == "PACKAGE" || kind == "TYPE") && word(toks, i, "BODY")) {
        kind += " BODY";
        ++i;
    } else if (kind == "MATERIALIZED" && word(toks, i, "VIEW")) {
        kind = "MATERIALIZED VIEW";
        ++i;
        // DROP MATERIALIZED VIEW LOG succeeds without checking anything.
        if (word(toks, i, "LOG")) {
            return done("Materialized view log dropped.");
        }
    } else if (kind == "DATABASE" && word(toks, i, "LINK")) {
        kind = "DATABASE LINK";
        ++i;
    }
    bool ifExists = false;
    if (word(toks, i, "IF") && word(toks, i + 1, "EXISTS")) {
        ifExists = true;
        i += 2;
    }
    size_t nameIndex = i;
    // An empty name, from running out of tokens, is ORA-903.
    std::string name = objectName(toks, nameIndex);
    if (name.empty())
        return fail(OraError::make(903, "invalid table name"));
    ObjectCatalog catalog(db_);
    const std::string objectOwner = isPublic ? "PUBLIC" : owner(toks, nameIndex);
    bool cascade = false;
    // CASCADE or FORCE anywhere after the name sets cascade. It is used for tables (through
    // constraint cleanup) and for users.
    for (size_t k = nameIndex + 1; k < toks.size(); ++k)
        cascade = cascade || toks[k].isWord("CASCADE") || toks[k].isWord("FORCE");
    const std::string dropped = label(kind) + " dropped.";
    // With IF EXISTS a missing object reports the normal "<Kind> dropped." feedback. Without it
    // the given error is placed at the name.
    auto missing = [&](OraError e) {
        if (ifExists)
            return done(dropped);
        return fail(at(e, toks[nameIndex]));
    };
    // Runs dropObject in a fresh write transaction and rolls back everything if it fails.
    auto run = [&](const ObjectCatalog::Object& o) {
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        if (auto e = dropObject(o, cascade)) {
            db_.rollback();
            return fail(at(*e, toks[nameIndex]));
        }
        db_.commit();
        return done(dropped);
    };
    // These kinds are looked up only under their exact type, so DROP VIEW on a table is reported
    // as missing.
    if (kind == "TABLE" || kind == "VIEW" || kind == "MATERIALIZED VIEW" || kind == "SEQUENCE") {
        auto o = catalog.find(objectOwner, name, kind);
        if (!o) {
            if (kind == "SEQUENCE")
                return missing(OraError::make(2289, "sequence does not exist"));
            if (kind == "MATERIALIZED VIEW")
                return missing(OraError::make(12003, "materialized view \"" + objectOwner + "\".\"" + name +
                                                         "\" does not exist"));
            return missing(OraError::make(942, "table or view does not exist"));
        }
        return run(*o);
    }
    if (kind == "INDEX") {
        auto o = catalog.find(objectOwner, name, "INDEX");
        if (!o)
            return missing(OraError::make(1418, "specified index does not exist"));
        // An index that backs an enabled primary or unique constraint cannot be dropped, which is
        // ORA-2429.
        if (db_.queryText("SELECT name FROM standin_constraints WHERE index_name = ?1 AND type IN ('P', 'U')"
                          " AND status = 'ENABLED'",
                          name))
            return fail(
                at(OraError::make(2429, "cannot drop index used for enforcement of unique/primary key"),
                   toks[nameIndex]));
        return run(*o);
    }
    if (kind == "SYNONYM") {
        auto o = catalog.find(objectOwner, name, "SYNONYM");
        if (!o)
            return missing(isPublic ? OraError::make(1432, "public synonym to be dropped does not exist")
                                    : OraError::make(1434, "private synonym to be dropped does not exist"));
        return run(*o);
    }
    if (kind == "PROCEDURE" || kind == "FUNCTION" || kind == "PACKAGE" || kind == "PACKAGE BODY" ||
        kind == "TRIGGER" || kind == "TYPE" || kind == "TYPE BODY" || kind == "DIMENSION" ||
        kind == "LIBRARY") {
        auto o = catalog.find(objectOwner, name, kind);
        if (!o) {
            if (kind == "TRIGGER")
                return missing(OraError::make(4080, "trigger '" + name + "' does not exist"));
            if (kind == "DIMENSION")
                return missing(
                    OraError::make(36816, "dimension " + objectOwner + "." + name + " does not exist"));
            return missing(OraError::make(4043, "object " + name + " does not exist"));
        }
        return run(*o);
    }
    // Contexts live under SYS whoever drops them, matching how CREATE CONTEXT stores them.
    if (kind == "CONTEXT") {
        auto o = catalog.find("SYS", name, "CONTEXT");
        if (!o)
            return missing(OraError::make(4043, "object " + name + " does not exist"));
        return run(*o);
    }
    // Dropping a user requires SYSTEM or SYS. A user cannot drop itself. SYS and SYSTEM are
    // reported as missing, like unknown users.
    if (kind == "USER") {
        if (auto e = requireSystem())
            return fail(*e);
        if (name == db_.user())
            return fail(
                at(OraError::make(1940, "cannot drop a user that is currently connected"), toks[nameIndex]));
        if (name == "SYSTEM" || name == "SYS" ||
            !db_.queryText("SELECT 1 FROM standin_users WHERE name = ?1", name))
            return missing(OraError::make(1918, "user '" + name + "' does not exist"));
        auto objects = catalog.ownedBy(name);
        // A user that owns any catalog objects needs CASCADE; otherwise it is ORA-1922.
        if (!objects.empty() && !cascade)
            return fail(at(OraError::make(1922, "CASCADE must be specified to drop '" + name + "'"),
                           toks[nameIndex]));
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        // Tables first (with their indexes and constraints), then whatever is left.
        for (const auto& o : objects)
            if (o.type == "TABLE")
                dropTable(o.owner, o.name, true);
        // The owned objects are listed again because dropping the tables already removed their
        // indexes, triggers and identity sequences. This pass then sees only what is left.
        for (const auto& o : catalog.ownedBy(name))
            dropObject(o, true);
        // Constraint rows of the user go next, and then the user row itself.
        db_.exec("DELETE FROM standin_constraints WHERE owner = " + TextUtil::quoteLiteral(name));
        db_.exec("DELETE FROM standin_users WHERE name = " + TextUtil::quoteLiteral(name));
        db_.commit();
        return done("User dropped.");
    }
    // These kinds are acknowledged only; nothing is checked or removed.
    static const std::pair<const char*, const char*> accepted[] = {
        {"ROLE", "Role dropped."},
        {"DIRECTORY", "Directory dropped."},
        {"DATABASE LINK", "Database link dropped."},
        {"PROFILE", "Profile dropped."},
        {"TABLESPACE", "Tablespace dropped."},
        {"CLUSTER", "Cluster dropped."},
        {"EDITION", "Edition dropped."}};
    for (const auto& [k, message] : accepted)
        if (kind == k)
            return done(message);
    // Any other kind is ORA-950.
    return fail(OraError::make(950, "invalid DROP option"));
}

// Handles ALTER ... COMPILE. A view is only checked to see whether SQLite can still prepare a
// SELECT from it. PL/SQL units are recompiled through PlsqlCompiler, and which of spec and body
// are recompiled depends on the words after the name.
Outcome DdlRunner::compile(const std::string& /*text*/, const Tokens& toks, const std::string& kind,
                           size_t nameIndex)
{
    ObjectCatalog catalog(db_);
    const std::string name = nameOf(toks[nameIndex]);
    const std::string objectOwner = owner(toks, nameIndex);
    // The view check only changes the feedback; nothing is written.
    if (kind == "VIEW") {
        auto v = catalog.find(objectOwner, name, "VIEW");
        if (!v)
            return fail(at(OraError::make(942, "table or view does not exist"), toks[nameIndex]));
        sqlite3_stmt* st = nullptr;
        std::string check = "SELECT * FROM " + quote(v->sqlname);
        bool broken = sqlite3_prepare_v2(db_.handle(), check.c_str(), -1, &st, nullptr) != SQLITE_OK;
        sqlite3_finalize(st);
        return done(broken ? "Warning: View altered with compilation errors." : "View altered.");
    }
    // BODY after the name means only the body. The word PACKAGE there adds the body while keeping
    // the spec. ALTER PACKAGE p COMPILE BODY gives [PACKAGE BODY].
    bool body = false, spec = true;
    for (size_t k = nameIndex + 1; k < toks.size(); ++k) {
        if (toks[k].isWord("BODY")) {
            body = true;
            spec = false;
        } else if (toks[k].isWord("PACKAGE")) {
            body = true;
        }
    }
    // With neither word present, a package or type also recompiles its body when one exists. ALTER
    // PACKAGE p COMPILE then gives [PACKAGE, PACKAGE BODY].
    if ((kind == "PACKAGE" || kind == "TYPE") && !body)
        body = catalog.find(objectOwner, name, kind + " BODY").has_value();
    std::vector<std::string> types;
    if (kind == "PACKAGE" || kind == "TYPE") {
        if (spec)
            types.push_back(kind);
        if (body)
            types.push_back(kind + " BODY");
    } else {
        types.push_back(kind);
    }
    PlsqlCompiler compiler(db_, sql_);
    bool errors = false;
    bool found = false;
    for (const auto& type : types) {
        auto unit = catalog.find(objectOwner, name, type);
        if (!unit)
            continue;
        found = true;
        // The first hard error stops the loop. Units after it are not recompiled.
        auto r = compiler.recompile(*unit);
        if (r.error)
            return fail(*r.error);
        // Compilation warnings are recognised by feedback that starts with "Warning".
        errors = errors || r.feedback.rfind("Warning", 0) == 0;
    }
    // A missing unit is an error only when none of the selected units exists.
    if (!found) {
        if (kind == "TRIGGER")
            return fail(at(OraError::make(4080, "trigger '" + name + "' does not exist"), toks[nameIndex]));
        return fail(at(OraError::make(4043, "object " + name + " does not exist"), toks[nameIndex]));
    }
    // One unit is named by its own type, so "Package body altered." Two units use the kind, so
    // "Package altered."
    std::string what = types.size() == 1 ? label(types[0]) : label(kind);
    return done(errors ? "Warning: " + what + " altered with compilation errors." : what + " altered.");
}

// Dispatches ALTER by the word after ALTER, with the name at index 2. It moves to 3 for
// MATERIALIZED VIEW and for PACKAGE or TYPE BODY, and past IF EXISTS. Each branch gives its own
// feedback line.
Outcome DdlRunner::alter(const std::string& text, const Tokens& toks)
{
    std::string kind = toks.size() > 1 ? toks[1].upper : "";
    size_t nameIndex = 2;
    if (kind == "MATERIALIZED" && word(toks, 2, "VIEW")) {
        kind = "MATERIALIZED VIEW";
        nameIndex = 3;
    } else if ((kind == "PACKAGE" || kind == "TYPE") && word(toks, 2, "BODY")) {
        nameIndex = 3;
    }
    if (word(toks, nameIndex, "IF") && word(toks, nameIndex + 1, "EXISTS"))
        nameIndex += 2;
    std::string name = objectName(toks, nameIndex);
    ObjectCatalog catalog(db_);
    // ALTER SESSION handles PLSQL_CCFLAGS and CURRENT_SCHEMA; every other setting is accepted
    // silently.
    if (kind == "SESSION") {
        // Each PLSQL_CCFLAGS assignment first clears all flags, so the last one in the statement
        // replaces the earlier ones.
        for (size_t k = 2; k + 2 < toks.size(); ++k)
            if (toks[k].isWord("PLSQL_CCFLAGS") && toks[k + 1].isSymbol("=") &&
                toks[k + 2].kind == SqlToken::String) {
                // 'name:value, name:value'
                db_.ccflags().clear();
                // The literal's value is split at commas into name:value pairs, and items without
                // a colon are skipped.
                std::string list = TextUtil::literalValue(toks[k + 2].text);
                size_t pos = 0;
                while (pos < list.size()) {
                    auto comma = list.find(',', pos);
                    std::string item =
                        list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
                    auto colon = item.find(':');
                    if (colon != std::string::npos) {
                        std::string value = TextUtil::trim(item.substr(colon + 1));
                        // Integers, TRUE, FALSE and NULL are stored as written, and any other
                        // value becomes a quoted literal. 'debug:TRUE, lvl:2, tag:abc' gives
                        // DEBUG=TRUE, LVL=2 and TAG as a string literal of abc.
                        if (!TextUtil::isInteger(value) && !TextUtil::iequals(value, "TRUE") &&
                            !TextUtil::iequals(value, "FALSE") && !TextUtil::iequals(value, "NULL"))
                            value = TextUtil::quoteLiteral(value);
                        // Flag names are trimmed and upper-cased.
                        db_.ccflags()[TextUtil::upper(TextUtil::trim(item.substr(0, colon)))] = value;
                    }
                    if (comma == std::string::npos)
                        break;
                    pos = comma + 1;
                }
            }
        for (size_t k = 2; k + 2 < toks.size(); ++k)
            if (toks[k].isWord("CURRENT_SCHEMA") && toks[k + 1].isSymbol("=")) {
                std::string schema = nameOf(toks[k + 2]);
                // The new current schema must be SYS or a user in standin_users; otherwise it is
                // ORA-1435, and no setting from this statement after it is applied.
                if (schema != "SYS" && !db_.queryText("SELECT 1 FROM standin_users WHERE name = ?1", schema))
                    return fail(at(OraError::make(1435, "user does not exist"), toks[k + 2]));
                db_.setSchema(schema);
            }
        return done("Session altered.");
    }
    // ALTER SYSTEM is accepted with no effect.
    if (kind == "SYSTEM")
        return done("System altered.");
    // ALTER USER requires SYSTEM or SYS and an existing user. Only IDENTIFIED BY changes anything,
    // and other clauses just report success.
    if (kind == "USER") {
        if (auto e = requireSystem())
            return fail(*e);
        size_t k = nameIndex + 1;
        if (!db_.queryText("SELECT 1 FROM standin_users WHERE name = ?1", name))
            return fail(
                sql_.locatedError(OraError::make(1918, "user '" + name + "' does not exist"), text, name));
        // The password is read as in CREATE USER, quoted keeping case and unquoted as typed, and
        // bound as a parameter.
        if (word(toks, k, "IDENTIFIED") && word(toks, k + 1, "BY") && k + 2 < toks.size()) {
            std::string pw =
                toks[k + 2].kind == SqlToken::QuotedIdent ? nameOf(toks[k + 2]) : toks[k + 2].text;
            db_.commit();
            if (auto e = db_.beginWrite())
                return fail(*e);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db_.handle(), "UPDATE standin_users SET password = ?1 WHERE name = ?2", -1,
                               &st, nullptr);
            sqlite3_bind_text(st, 1, pw.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_finalize(st);
            db_.commit();
        }
        return done("User altered.");
    }
    // The owner is read only here, because the session, system and user branches above do not need
    // it.
    const std::string objectOwner = owner(toks, nameIndex);
    if (kind == "SEQUENCE") {
        auto s = catalog.find(objectOwner, name, "SEQUENCE");
        if (!s)
            return fail(at(OraError::make(2289, "sequence does not exist"), toks[nameIndex]));
        // Both start at 0 so that 0 means the option was not given. An increment of 0 leaves the
        // stored increment unchanged.
        long long start = 0, increment = 0;
        if (!sequenceOptions(toks, nameIndex + 1, toks.size(), start, increment))
            return fail(OraError::make(1426, "numeric overflow"));
        db_.commit();
        if (auto e = db_.beginWrite())
            return fail(*e);
        if (increment != 0)
            db_.exec("UPDATE standin_sequences SET increment = " + std::to_string(increment) +
                     " WHERE name = " + TextUtil::quoteLiteral(s->sqlname));
        // RESTART sets the next value to the START WITH value, or to 1 without one. START WITH
        // alone does not move the sequence. "RESTART START WITH 100" makes the next value 100.
        for (size_t k = nameIndex + 1; k < toks.size(); ++k)
            if (toks[k].isWord("RESTART"))
                db_.exec("UPDATE standin_sequences SET next_value = " + std::to_string(start ? start : 1) +
                         " WHERE name = " + TextUtil::quoteLiteral(s->sqlname));
        db_.commit();
        return done("Sequence altered.");
    }
    // ALTER INDEX ... RENAME TO renames the catalog entry and the constraints that refer to it;
    // other ALTER INDEX forms only report success.
    if (kind == "INDEX") {
        auto ix = catalog.find(objectOwner, name, "INDEX");
        if (!ix)
            return fail(at(OraError::make(1418, "specified index does not exist"), toks[nameIndex]));
        if (word(toks, nameIndex + 1, "RENAME") && word(toks, nameIndex + 2, "TO") &&
            nameIndex + 3 < toks.size()) {
            db_.commit();
            if (auto e = db_.beginWrite())
                return fail(*e);
            // The renamed entry keeps its sqlname, so the SQLite index itself is left as it is.
            ObjectCatalog::Object renamed = *ix;
            renamed.name = nameOf(toks[nameIndex + 3]);
            catalog.remove(ix->owner, ix->name, "INDEX");
            catalog.add(renamed);
            // Constraint rows of the same owner that named the old index now name the new one.
            db_.exec("UPDATE standin_constraints SET index_name = " + TextUtil::quoteLiteral(renamed.name) +
                     " WHERE owner = " + TextUtil::quoteLiteral(ix->owner) +
                     " AND index_name = " + TextUtil::quoteLiteral(ix->name));
            db_.commit();
        }
        return done("Index altered.");
    }
    if (kind == "TRIGGER") {
        auto trg = catalog.find(objectOwner, name, "TRIGGER");
        if (!trg)
            return fail(at(OraError::make(4080, "trigger '" + name + "' does not exist"), toks[nameIndex]));
        // COMPILE directly after the name goes to compile, with the trigger already known to
        // exist.
        if (word(toks, nameIndex + 1, "COMPILE"))
            return compile(text, toks, kind, nameIndex);
        if (word(toks, nameIndex + 1, "ENABLE") || word(toks, nameIndex + 1, "DISABLE")) {
            ObjectCatalog::Object t = *trg;
            // DISABLED in detail marks a disabled trigger, and an empty detail an enabled one.
            t.detail = word(toks, nameIndex + 1, "DISABLE") ? "DISABLED" : "";
            db_.commit();
            if (auto e = db_.beginWrite())
                return fail(*e);
            db_.exec("UPDATE standin_objects SET detail = " + TextUtil::quoteLiteral(t.detail) +
                     " WHERE owner = " + TextUtil::quoteLiteral(t.owner) +
                     " AND name = " + TextUtil::quoteLiteral(t.name) + " AND type = 'TRIGGER'");
            db_.commit();
        }
        return done("Trigger altered.");
    }
    // COMPILE anywhere after the name recompiles. Otherwise a unit other than a view only has to
    // exist, and the feedback names its kind.
    if (kind == "PROCEDURE" || kind == "FUNCTION" || kind == "PACKAGE" || kind == "TYPE" || kind == "VIEW") {
        bool compileIt = false;
        for (size_t k = nameIndex + 1; k < toks.size(); ++k)
            compileIt = compileIt || toks[k].isWord("COMPILE");
        if (compileIt)
            return compile(text, toks, kind, nameIndex);
        if (kind != "VIEW" && !catalog.find(objectOwner, name, kind))
            return fail(at(OraError::make(4043, "object " + name + " does not exist"), toks[nameIndex]));
        return done(label(kind) + " altered.");
    }
    if (kind == "MATERIALIZED VIEW")
        return done("Materialized view altered.");
    if (kind == "TABLE") {
        // The SQLite triggers that fire PL/SQL ones name the columns: made again afterwards.
        const std::string schema =
            nameIndex >= 2 && toks[nameIndex - 1].isSymbol(".") ? nameOf(toks[nameIndex - 2]) : "";
        // The SQLite triggers made for the table's PL/SQL triggers are removed before the change,
        // whether or not it succeeds.
        auto before = catalog.resolve(schema, nameOf(toks[nameIndex]), {"TABLE"});
        Triggers triggers(db_);
        if (before.object)
            triggers.remove(before.object->sqlname);
        Outcome o = alterTable(text, toks, nameIndex);
        // The table is looked up again by its unchanged SQL name, because a RENAME TO changes its
        // owner.name. The triggers are then rebuilt under the current name.
        if (before.object)
            if (auto now = catalog.bySqlName(before.object->sqlname))
                triggers.sync(now->owner + "." + now->name);
        return o;
    }
    // These kinds are acknowledged with a message only.
    static const std::pair<const char*, const char*> accepted[] = {
        {"DATABASE", "Database altered."},   {"TABLESPACE", "Tablespace altered."},
        {"PROFILE", "Profile altered."},     {"ROLE", "Role altered."},
        {"DIMENSION", "Dimension altered."}, {"LIBRARY", "Library altered."}};
    for (const auto& [k, message] : accepted)
        if (kind == k)
            return done(message);
    // Any other kind is ORA-940.
    return fail(OraError::make(940, "invalid ALTER command"));
}

// Applies one ALTER TABLE action inside a write transaction opened before the action is read.
// Results end in failed, which rolls back, or in finished, which invalidates dependents and
// commits. Only the no-effect options and RENAME TO commit directly.
Outcome DdlRunner::alterTable(const std::string& text, const Tokens& toks, size_t nameIndex)
{
    ObjectCatalog catalog(db_);
    const std::string name = nameOf(toks[nameIndex]);
    const std::string schema =
        nameIndex >= 2 && toks[nameIndex - 1].isSymbol(".") ? nameOf(toks[nameIndex - 2]) : "";
    // The table may be named through a schema prefix, and resolve is limited to tables.
    auto resolved = catalog.resolve(schema, name, {"TABLE"});
    if (!resolved.object)
        return fail(at(OraError::make(942, "table or view does not exist"), toks[nameIndex]));
    const ObjectCatalog::Object table = *resolved.object;
    const Constraints::Table t{table.owner, table.name, table.sqlname};
    size_t k = nameIndex + 1;
    // The word after the table name picks the action; a missing word leads to ORA-1735 at the end.
    std::string action = k < toks.size() ? toks[k].upper : "";
    const std::string alterSql = "ALTER TABLE " + quote(table.sqlname) + " ";
    db_.commit();
    if (auto e = db_.beginWrite())
        return fail(*e);
    auto failed = [&](OraError e) {
        db_.rollback();
        return fail(e);
    };
    auto finished = [&]() {
        catalog.invalidateDependents(table.owner, table.name);
        db_.commit();
        return done("Table altered.");
    };
    // The constraint a clause names: CONSTRAINT n, PRIMARY KEY, UNIQUE (cols).
    auto named = [&](size_t at, size_t& next) -> std::optional<std::string> {
        // A named constraint is returned as written, and next moves past its name.
        if (word(toks, at, "CONSTRAINT") && at + 1 < toks.size()) {
            next = at + 2;
            return nameOf(toks[at + 1]);
        }
        // PRIMARY KEY looks up the table's 'P' constraint. UNIQUE (cols) looks up a 'U' constraint
        // on those columns and moves next past the closing parenthesis.
        std::optional<std::string> found;
        if (word(toks, at, "PRIMARY") && word(toks, at + 1, "KEY")) {
            next = at + 2;
            found = constraints_.find(table.sqlname, 'P', {});
        } else if (word(toks, at, "UNIQUE") && at + 1 < toks.size() && toks[at + 1].isSymbol("(")) {
            size_t close = matchParen(toks, at + 1);
            std::vector<std::string> cols;
            for (size_t j = at + 2; j < close; ++j)
                if (!toks[j].isSymbol(","))
                    cols.push_back(nameOf(toks[j]));
            next = close + 1;
            found = constraints_.find(table.sqlname, 'U', cols);
        } else {
            return std::nullopt;
        }
        // Only the text after the first dot is kept. A result without a dot stays whole, because
        // npos + 1 wraps to 0.
        if (found)
            found = found->substr(found->find('.') + 1);
        // Three cases come back: nullopt when the clause names no constraint, an empty string when
        // PRIMARY KEY or UNIQUE matched nothing, and otherwise the constraint name.
        return found ? found : std::optional<std::string>("");
    };
    // ADD takes one item, or a parenthesized list of items, each a constraint or a column. A
    // failure at any item calls failed, which rolls back the whole statement, so earlier items of
    // the list are undone too.
    if (action == "ADD") {
        size_t at0 = k + 1;
        std::vector<std::pair<size_t, size_t>> items;
        if (at0 < toks.size() && toks[at0].isSymbol("(")) {
            size_t close = matchParen(toks, at0);
            size_t start = at0 + 1;
            int depth = 0;
            for (size_t j = at0 + 1; j <= close && j < toks.size(); ++j) {
                depth += toks[j].isSymbol("(") ? 1 : toks[j].isSymbol(")") ? -1 : 0;
                if ((depth == 0 && toks[j].isSymbol(",")) || j == close) {
                    items.push_back({start, j});
                    start = j + 1;
                }
            }
        } else {
            // Without parentheses the rest of the statement is a single item.
            items.push_back({at0, toks.size()});
        }
        for (const auto& [from, to] : items) {
            // An empty list entry is ORA-904.
            if (from >= to)
                return failed(
                    at(OraError::make(904, ": invalid identifier"), toks[std::min(from, toks.size() - 1)]));
            std::optional<OraError> error;
            // An added constraint must use up its whole item exactly, as in CREATE TABLE.
            if (constraintStart(toks, from)) {
                size_t end = from;
                auto c = Constraints::parse(text, toks, from, to, "", end, error);
                if (!error && (!c || end != to))
                    error = at(OraError::make(907, "missing right parenthesis"), toks[std::min(end, to - 1)]);
                if (error)
                    return failed(*error);
                if (auto e = constraints_.add(t, *c))
                    return failed(*e);
                continue;
            }
            // SUPPLEMENTAL and PERIOD items are skipped.
            if (word(toks, from, "SUPPLEMENTAL") || word(toks, from, "PERIOD"))
                continue;
            std::vector<Constraints::Constraint> inline_;
            std::vector<Identity> identities;
            std::string def =
                columnDefinition(text, toks, from, to, table.sqlname, inline_, identities, error);
            if (error)
                return failed(*error);
            // Identity columns cannot be added here; that is ORA-3001 at the column name.
            if (!identities.empty())
                return failed(at(OraError::make(3001, "unimplemented feature"), toks[from]));
            // SQLite adds a NOT NULL column only with a default; Oracle needs one too when rows exist.
            if (auto e = sql_.exec(alterSql + "ADD COLUMN " + def, "ALTER")) {
                // A rejection that mentions NOT NULL, or that comes back as code 600, is reported
                // as ORA-1758. Other errors are placed at the column name.
                if (e->text.find("NOT NULL") != std::string::npos || e->code == 600)
                    return failed(
                        at(OraError::make(1758, "table must be empty to add mandatory (NOT NULL) column"),
                           toks[from]));
                return failed(sql_.locatedError(*e, text, nameOf(toks[from])));
            }
            // Inline constraints are added only after the column exists in SQLite.
            for (const auto& c : inline_)
                if (auto e = constraints_.add(t, c))
                    return failed(*e);
        }
        return finished();
    }
    // DROP handles a constraint (CONSTRAINT n, PRIMARY KEY, UNIQUE (cols)) or columns (COLUMN c or
    // (a, b)). UNUSED is a no-op. CASCADE anywhere in the statement applies.
    if (action == "DROP") {
        size_t at0 = k + 1;
        bool cascade = false;
        for (size_t j = at0; j < toks.size(); ++j)
            cascade = cascade || toks[j].isWord("CASCADE");
        size_t next = at0;
        if (auto c = named(at0, next)) {
            // An empty result means PRIMARY KEY or UNIQUE (cols) matched nothing, and both get
            // ORA-2441.
            if (c->empty())
                return failed(at(OraError::make(2441, "Cannot drop nonexistent primary key"), toks[at0]));
            // Errors from dropping the constraint are placed at the token after DROP's first word.
            if (auto e = constraints_.drop(table.owner, *c, cascade))
                return failed(at(*e, toks[std::min(at0 + 1, toks.size() - 1)]));
            return finished();
        }
        // Column names come from DROP COLUMN c, or from the names inside DROP ( ... ) up to the
        // first ")".
        std::vector<std::string> columns;
        if (word(toks, at0, "COLUMN") && at0 + 1 < toks.size())
            columns.push_back(nameOf(toks[at0 + 1]));
        else if (at0 < toks.size() && toks[at0].isSymbol("("))
            for (size_t j = at0 + 1; j < toks.size() && !toks[j].isSymbol(")"); ++j)
                if (!toks[j].isSymbol(","))
                    columns.push_back(nameOf(toks[j]));
        // DROP UNUSED ... has no effect.
        if (word(toks, at0, "UNUSED"))
            return finished();
        if (columns.empty())
            return failed(
                at(OraError::make(904, ": invalid identifier"), toks[std::min(at0, toks.size() - 1)]));
        // Columns are dropped one at a time. An unknown column (904) is placed at its name, and
        // any other SQLite refusal is reported as ORA-12991.
        for (const auto& c : columns)
            if (auto e = sql_.exec(alterSql + "DROP COLUMN " + quote(c), "ALTER")) {
                if (e->code == 904)
                    return failed(sql_.locatedError(*e, text, c));
                return failed(at(OraError::make(12991, "column is referenced in a multi-column constraint"),
                                 toks[at0]));
            }
        return finished();
    }
    // SET UNUSED has no effect, and the columns stay in the table.
    if (action == "SET" && word(toks, k + 1, "UNUSED"))
        return finished();
    if (action == "RENAME") {
        // RENAME CONSTRAINT a TO b is passed to constraints_.rename, and an error is placed at the
        // old name.
        if (word(toks, k + 1, "CONSTRAINT") && word(toks, k + 3, "TO") && k + 4 < toks.size()) {
            if (auto e = constraints_.rename(table.owner, nameOf(toks[k + 2]), nameOf(toks[k + 4])))
                return failed(at(*e, toks[k + 2]));
            return finished();
        }
        // RENAME COLUMN a TO b renames the column in SQLite, then patches the stored constraint
        // column text for this table.
        if (word(toks, k + 1, "COLUMN") && word(toks, k + 3, "TO") && k + 4 < toks.size()) {
            if (auto e = sql_.exec(alterSql + "RENAME COLUMN " + quote(nameOf(toks[k + 2])) + " TO " +
                                       quote(nameOf(toks[k + 4])),
                                   "ALTER"))
                return failed(sql_.locatedError(*e, text, nameOf(toks[k + 2])));
            // replace() swaps every occurrence of the old name's text in columns and column_list.
            db_.exec("UPDATE standin_constraints SET columns = replace(columns, " +
                     TextUtil::quoteLiteral(nameOf(toks[k + 2])) + ", " +
                     TextUtil::quoteLiteral(nameOf(toks[k + 4])) + "), column_list = replace(column_list, " +
                     TextUtil::quoteLiteral(nameOf(toks[k + 2])) + ", " +
                     TextUtil::quoteLiteral(nameOf(toks[k + 4])) +
                     ") WHERE table_name = " + TextUtil::quoteLiteral(table.sqlname));
            return finished();
        }
        // RENAME TO only renames the catalog entry. The sqlname is kept, so no SQLite statement
        // runs.
        if (word(toks, k + 1, "TO") && k + 2 < toks.size()) {
            const std::string to = nameOf(toks[k + 2]);
            if (!catalog.nameOwner(table.owner, to).empty())
                return failed(
                    at(OraError::make(955, "name is already used by an existing object"), toks[k + 2]));
            ObjectCatalog::Object renamed = table;
            renamed.name = to;
            catalog.remove(table.owner, table.name, "TABLE");
            catalog.add(renamed);
            // Indexes and triggers that point at the old OWNER.NAME are moved to the new name.
            db_.exec("UPDATE standin_objects SET target = " + TextUtil::quoteLiteral(table.owner + "." + to) +
                     " WHERE type IN ('INDEX', 'TRIGGER') AND target = " +
                     TextUtil::quoteLiteral(table.owner + "." + table.name));
            catalog.invalidateDependents(table.owner, table.name);
            db_.commit();
            return done("Table altered.");
        }
        // Any other RENAME form is ORA-14155.
        return failed(at(OraError::make(14155, "missing PARTITION or SUBPARTITION keyword"), toks[k]));
    }
    if (action == "ENABLE" || action == "DISABLE" || action == "MODIFY") {
        // [MODIFY] {ENABLE | DISABLE} [VALIDATE | NOVALIDATE] {CONSTRAINT n | PRIMARY KEY | UNIQUE (..)}
        size_t j = k;
        // MODIFY either changes a constraint's state (MODIFY CONSTRAINT, MODIFY PRIMARY KEY,
        // MODIFY UNIQUE (..)) or lists columns, where only NOT NULL has an effect.
        if (action == "MODIFY") {
            size_t next = k + 1;
            auto c = named(k + 1, next);
            if (!c) {
                // MODIFY (col ...) / MODIFY col ...: types and defaults are kept as they were created;
                // NOT NULL becomes a constraint.
                size_t from = k + 1, to = toks.size();
                // For MODIFY (...) the items run up to the closing parenthesis. Without
                // parentheses they run to the end of the statement. MODIFY (a NUMBER(5), b NOT
                // NULL) adds only a NOT NULL constraint on B.
                if (from < toks.size() && toks[from].isSymbol("(")) {
                    to = matchParen(toks, from);
                    ++from;
                }
                size_t start = from;
                int depth = 0;
                // q reaches one past the last token inside the list, so the final item is handled
                // when end is true.
                for (size_t q = from; q <= to && q <= toks.size(); ++q) {
                    bool end = q == to || q == toks.size();
                    if (!end) {
                        depth += toks[q].isSymbol("(") ? 1 : toks[q].isSymbol(")") ? -1 : 0;
                        if (!(depth == 0 && toks[q].isSymbol(",")))
                            continue;
                    }
                    if (start < q) {
                        const std::string column = nameOf(toks[start]);
                        // Only the first NOT NULL in an item is used, and it is added as an 'N'
                        // constraint placed at the column token.
                        for (size_t w = start + 1; w + 1 < q; ++w)
                            if (toks[w].isWord("NOT") && toks[w + 1].isWord("NULL")) {
                                Constraints::Constraint nn;
                                nn.type = 'N';
                                nn.columns = {column};
                                nn.at = &toks[start];
                                // CONSTRAINT n right before NOT NULL names the constraint.
                                if (w >= 2 && toks[w - 2].isWord("CONSTRAINT"))
                                    nn.name = nameOf(toks[w - 1]);
                                if (auto e = constraints_.add(t, nn)) {
                                    // ORA-2296 is issued again with the owner and the constraint
                                    // name, or with the column when there is no name, and placed
                                    // at the column.
                                    if (e->code == 2296)
                                        return failed(
                                            at(OraError::make(2296, "cannot enable (" + table.owner + "." +
                                                                        (nn.name.empty() ? column : nn.name) +
                                                                        ") - null values found"),
                                               toks[start]));
                                    return failed(*e);
                                }
                                break;
                            }
                    }
                    start = q + 1;
                    if (end)
                        break;
                }
                return finished();
            }
            // MODIFY CONSTRAINT n {ENABLE | DISABLE} ...
            j = next;
            // After the constraint, the last ENABLE or DISABLE sets the state. NOVALIDATE anywhere
            // turns validation off. Without either word only the existence check runs.
            std::string state;
            bool validate = true;
            for (size_t q = j; q < toks.size(); ++q) {
                if (toks[q].isWord("ENABLE") || toks[q].isWord("DISABLE"))
                    state = toks[q].upper;
                if (toks[q].isWord("NOVALIDATE"))
                    validate = false;
            }
            if (c->empty())
                return failed(
                    at(OraError::make(2430, "cannot enable constraint - no such constraint"), toks[k + 1]));
            // The change goes through setEnabled, and its error is placed at the word after
            // MODIFY.
            if (!state.empty())
                if (auto e = constraints_.setEnabled(table.owner, *c, state == "ENABLE", validate))
                    return failed(at(*e, toks[k + 1]));
            return finished();
        }
        // ENABLE ROW MOVEMENT, DISABLE TABLE LOCK, ENABLE ALL TRIGGERS: nothing to do.
        if (word(toks, k + 1, "ROW") || word(toks, k + 1, "TABLE") || word(toks, k + 1, "ALL"))
            return finished();
        // Validation defaults to on for ENABLE and off for DISABLE. Any VALIDATE or NOVALIDATE
        // words change it, and the last one wins.
        bool validate = action == "ENABLE";
        j = k + 1;
        while (word(toks, j, "VALIDATE") || word(toks, j, "NOVALIDATE")) {
            validate = toks[j].isWord("VALIDATE");
            ++j;
        }
        size_t next = j;
        // A constraint must be named, and it must exist when given as PRIMARY KEY or UNIQUE.
        // Otherwise it is ORA-2430 for ENABLE or ORA-2431 for DISABLE.
        auto c = named(j, next);
        if (!c || c->empty())
            return failed(at(action == "ENABLE"
                                 ? OraError::make(2430, "cannot enable constraint - no such constraint")
                                 : OraError::make(2431, "cannot disable constraint - no such constraint"),
                             toks[std::min(j, toks.size() - 1)]));
        if (auto e = constraints_.setEnabled(table.owner, *c, action == "ENABLE", validate))
            return failed(at(*e, toks[std::min(j + 1, toks.size() - 1)]));
        return finished();
    }
    // Storage, partition and similar options are accepted as no-ops. They commit the empty write
    // transaction without invalidating dependents.
    static const std::set<std::string> noEffect = {
        "MOVE",     "LOGGING",  "NOLOGGING",   "PARALLEL",   "NOPARALLEL",   "STORAGE",
        "PCTFREE",  "COMPRESS", "NOCOMPRESS",  "SHRINK",     "CACHE",        "NOCACHE",
        "READ",     "ALLOCATE", "DEALLOCATE",  "MONITORING", "NOMONITORING", "ROW",
        "INMEMORY", "NO",       "ANNOTATIONS", "PCTUSED",    "INITRANS",     "MAXTRANS",
        "TRUNCATE", "COALESCE", "SPLIT",       "MERGE",      "EXCHANGE",     "FLASHBACK"};
    if (noEffect.count(action)) {
        db_.commit();
        return done("Table altered.");
    }
    // Any other action is ORA-1735, placed at the action word or at the last token.
    return failed(at(OraError::make(1735, "invalid ALTER TABLE option"), toks[std::min(k, toks.size() - 1)]));
}
