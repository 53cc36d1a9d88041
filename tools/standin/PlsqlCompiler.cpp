/*
 * Compiles a CREATE of a stored PL/SQL unit into the object catalog. compile() reads owner, name
 * and type from the CREATE header, rejects name clashes and triggers on tables that do not exist,
 * and sets the unit's detail. check() then preprocesses the source, checks its block structure
 * with PlsqlChecker, and for bodies and subprograms resolves the tables named by each static SQL
 * statement through RecordingResolver, collecting errors and dependencies. store() writes the
 * unit, its errors and its deduplicated dependencies, resyncs trigger tables and marks dependents
 * for recompilation when a header's source changed. recompile() runs the same check and store for
 * a unit already in the catalog.
 */
#include "PlsqlCompiler.h"

#include "PlsqlChecker.h"
#include "Preprocessor.h"
#include "ServiceDb.h"
#include "SqlLexer.h"
#include "SqlTranslator.h"
#include "StatementRunner.h"
#include "TextUtil.h"
#include "Triggers.h"

#include <set>

namespace {

// Index of the unit keyword after CREATE [OR REPLACE] [EDITIONABLE|NONEDITIONABLE].
size_t unitKeyword(const std::vector<SqlToken>& t)
{
    // Each prefix is optional: "CREATE OR REPLACE EDITIONABLE PROCEDURE p" gives 4, and text that
    // does not start with CREATE gives 0.
    size_t i = 0;
    if (i < t.size() && t[i].isWord("CREATE"))
        ++i;
    if (i + 1 < t.size() && t[i].isWord("OR") && t[i + 1].isWord("REPLACE"))
        i += 2;
    while (i < t.size() && (t[i].isWord("EDITIONABLE") || t[i].isWord("NONEDITIONABLE")))
        ++i;
    return i;
}

// A quoted identifier keeps its case with the quotes stripped ("\"Emp\"" gives Emp); other names
// are upper-cased.
std::string nameOf(const SqlToken& t)
{
    if (t.kind == SqlToken::QuotedIdent)
        return t.text.substr(1, t.text.size() - 2);
    return t.upper;
}

// Looks names up in the dictionary and remembers which were found and which were not.
class RecordingResolver : public NameResolver
{
public:
    explicit RecordingResolver(ObjectCatalog& catalog) : catalog_(catalog) {}

    // Dictionary tables and views are found first and recorded in uses. Otherwise the catalog's
    // physical table lookup is tried, and only a name that neither lookup finds is recorded as
    // missing.
    std::optional<std::string> table(const std::string& schema, const std::string& name) const override
    {
        auto r = catalog_.resolve(schema, name, {"TABLE", "VIEW", "MATERIALIZED VIEW"});
        if (r.object) {
            uses.push_back({r.object->owner, r.object->name});
            return r.object->sqlname;
        }
        auto physical = catalog_.table(schema, name); // the session's own views: DUAL, USER_TABLES, ...
        if (!physical)
            missing.push_back(name);
        return physical;
    }
    std::optional<std::string> sequence(const std::string& schema, const std::string& name) const override
    {
        return catalog_.sequence(schema, name);
    }

    // Mutable because the resolver's lookup methods are const.
    mutable std::vector<std::pair<std::string, std::string>> uses;
    mutable std::vector<std::string> missing;

private:
    ObjectCatalog& catalog_;
};

} // namespace

// Returns empty unless the text starts with CREATE followed by one of the listed unit keywords;
// BODY after PACKAGE or TYPE is added to the type.
std::string PlsqlCompiler::unitType(const std::string& text)
{
    auto t = SqlLexer(text).significant();
    if (t.empty() || !t[0].isWord("CREATE"))
        return {};
    size_t i = unitKeyword(t);
    if (i >= t.size())
        return {};
    const std::string& k = t[i].upper;
    bool body = i + 1 < t.size() && t[i + 1].isWord("BODY");
    if (k == "PROCEDURE" || k == "FUNCTION" || k == "TRIGGER")
        return k;
    if (k == "PACKAGE" || k == "TYPE")
        return body ? k + " BODY" : k;
    if (k == "LIBRARY" || k == "JAVA")
        return k;
    return {};
}

// Example: "PACKAGE BODY" becomes "Package body".
std::string PlsqlCompiler::label(const std::string& type)
{
    std::string l = TextUtil::lower(type);
    if (!l.empty())
        l[0] = char(std::toupper(static_cast<unsigned char>(l[0])));
    return l;
}

std::vector<ObjectCatalog::Error> PlsqlCompiler::check(const ObjectCatalog::Object& unit,
                                                       std::vector<std::pair<std::string, std::string>>& uses)
{
    std::vector<ObjectCatalog::Error> errors;
    // A preprocessor error ends the check with that single error, located where the preprocessor
    // reports it.
    auto pre = Preprocessor::run(unit.source, unit.name, db_.ccflags(), sql_);
    if (pre.error) {
        errors.push_back({pre.line, pre.col, *pre.error});
        return errors;
    }
    for (const auto& p : PlsqlChecker::check(pre.text, unit.type))
        errors.push_back({p.line, p.col, p.text});
    ObjectCatalog catalog(db_);
    // A package or type body is checked against its header only if its structure is sound. A
    // header that is present becomes a dependency.
    if (errors.empty() && (unit.type == "PACKAGE BODY" || unit.type == "TYPE BODY")) {
        std::string header = unit.type == "PACKAGE BODY" ? "PACKAGE" : "TYPE";
        if (!catalog.find(unit.owner, unit.name, header))
            errors.push_back({1, 14, "PLS-00201: identifier '" + unit.name + "' must be declared"});
        else
            uses.push_back({unit.owner, unit.name});
    }
    // Package and type headers have no static SQL to check, and a unit that already has errors
    // skips this step.
    if (!errors.empty() || unit.type == "TYPE" || unit.type == "PACKAGE")
        return errors;
    // The tables static SQL names must exist, as the compiler resolves them.
    auto toks = SqlLexer(pre.text).significant();
    std::string schema = db_.schema();
    // The previous schema is saved so it can be restored after the loop; the only return that
    // follows setSchema is the final one.
    db_.setSchema(unit.owner); // a unit's names are looked up in its owner's schema
    for (size_t k = 0; k < toks.size(); ++k) {
        const SqlToken& t = toks[k];
        // A candidate statement starts with a DML keyword, or with WITH whose second following
        // token is AS, as in "WITH q AS (...)".
        if (!(t.isWord("SELECT") || t.isWord("INSERT") || t.isWord("UPDATE") || t.isWord("DELETE") ||
              t.isWord("MERGE") || (t.isWord("WITH") && k + 2 < toks.size() && toks[k + 2].isWord("AS"))))
            continue;
        const SqlToken* prev = k > 0 ? &toks[k - 1] : nullptr;
        // The keyword counts only at a statement's start: after ";", a block or branch keyword,
        // "(", FOR, a label's ">>", or a declaration's IS/AS. For example SELECT in "CURSOR c IS
        // SELECT" and "FOR r IN (SELECT" qualifies.
        if (prev &&
            !(prev->isSymbol(";") || prev->isWord("BEGIN") || prev->isWord("THEN") || prev->isWord("ELSE") ||
              prev->isWord("LOOP") || prev->isWord("IS") || prev->isWord("AS") || prev->isSymbol("(") ||
              prev->isWord("FOR") || prev->isSymbol(">>") || prev->isWord("DECLARE")))
            continue;
        if (t.isWord("UPDATE") && prev && prev->isWord("FOR"))
            continue; // SELECT ... FOR UPDATE
        // The statement runs to ";" or to the ")" closing a cursor's query.
        size_t end = k;
        int depth = 0;
        for (; end < toks.size(); ++end) {
            depth += toks[end].isSymbol("(") ? 1 : toks[end].isSymbol(")") ? -1 : 0;
            if (depth < 0 || (depth == 0 && toks[end].isSymbol(";")))
                break;
        }
        if (end <= k)
            continue;
        // The text runs from the keyword to the end of the last token before the ";" or ")".
        const std::string statement =
            pre.text.substr(t.offset, toks[end - 1].offset + toks[end - 1].text.size() - t.offset);
        RecordingResolver recorder(catalog);
        // The translation is run only so that the recorder sees every table name; its SQL output
        // is not used.
        SqlTranslator::translate(statement, db_.user(), &recorder);
        uses.insert(uses.end(), recorder.uses.begin(), recorder.uses.end());
        if (!recorder.missing.empty()) {
            // Only the first missing name is reported. It is placed at its first occurrence in the
            // statement that is not the keyword itself and not preceded by "."; if there is none,
            // it is placed at the keyword.
            const std::string& missing = recorder.missing.front();
            int line = t.line, col = t.col;
            for (size_t j = k; j < end; ++j)
                if ((toks[j].kind == SqlToken::Word || toks[j].kind == SqlToken::QuotedIdent) &&
                    nameOf(toks[j]) == missing && j > k && !toks[j - 1].isSymbol(".")) {
                    line = toks[j].line;
                    col = toks[j].col;
                    break;
                }
            // The compiler reports the inner error first; SHOW ERRORS lists them by place.
            errors.push_back({line, col, "PL/SQL: ORA-00942: table or view does not exist"});
            errors.push_back({t.line, t.col, "PL/SQL: SQL Statement ignored"});
        }
        // Jumps past the statement, so a nested SELECT inside it is not checked a second time.
        k = end;
    }
    db_.setSchema(schema);
    return errors;
}

void PlsqlCompiler::store(const ObjectCatalog::Object& unit, const std::vector<ObjectCatalog::Error>& errors,
                          const std::vector<std::pair<std::string, std::string>>& uses)
{
    ObjectCatalog catalog(db_);
    // The stored version is read before it is overwritten so that its target table and source can
    // be compared afterwards.
    auto before = catalog.find(unit.owner, unit.name, unit.type);
    catalog.store(unit, errors);
    // The set removes duplicate dependencies and sorts them; a unit's dependency on its own owner
    // and name is dropped.
    std::set<std::pair<std::string, std::string>> unique(uses.begin(), uses.end());
    unique.erase({unit.owner, unit.name});
    std::vector<std::pair<std::string, std::string>> list(unique.begin(), unique.end());
    if (unit.type.find("BODY") != std::string::npos)
        list.push_back({unit.owner, unit.name}); // a body depends on its package header
    catalog.recordDependencies(unit, list);
    if (unit.type == "TRIGGER") {
        Triggers triggers(db_);
        // The trigger's table is resynced, and so is its previous table if the trigger moved to
        // another one.
        triggers.sync(unit.target);
        if (before && before->target != unit.target)
            triggers.sync(before->target);
    }
    // A package header or type that changed leaves what uses it to be compiled again.
    if (before && before->source != unit.source && unit.type.find("BODY") == std::string::npos) {
        // The body records a dependency on (owner, name) too: it is among those marked.
        catalog.invalidateDependents(unit.owner, unit.name);
        // Once dependents are marked, the unit's own status is set back to VALID if it compiled
        // without errors.
        if (errors.empty())
            catalog.setStatus(unit.owner, unit.name, unit.type, "VALID");
    }
}

PlsqlCompiler::Result PlsqlCompiler::compile(const std::string& text)
{
    Result r;
    auto toks = SqlLexer(text).significant();
    r.type = unitType(text);
    size_t i = unitKeyword(toks);
    // OR REPLACE is present when the unit keyword is at index 3 or later and token 1 is OR; e.g.
    // "CREATE OR REPLACE PROCEDURE" has the keyword at 3.
    bool orReplace = i >= 3 && toks[1].isWord("OR");
    size_t keyword = i;
    // Skips the unit keyword, plus BODY for a body type.
    i += (r.type.find("BODY") != std::string::npos) ? 2 : 1;
    if (i < toks.size() && toks[i].isWord("IF") && i + 2 < toks.size() && toks[i + 1].isWord("NOT") &&
        toks[i + 2].isWord("EXISTS"))
        i += 3;
    r.owner = db_.schema();
    // "owner.name" sets the owner from the first part; otherwise the unit belongs to the current
    // schema.
    if (i + 2 < toks.size() && toks[i + 1].isSymbol(".")) {
        r.owner = nameOf(toks[i]);
        i += 2;
    }
    if (i >= toks.size()) {
        r.error = OraError::make(901, "invalid CREATE command");
        return r;
    }
    r.name = nameOf(toks[i]);
    ObjectCatalog catalog(db_);
    ObjectCatalog::Object unit;
    unit.owner = r.owner;
    unit.name = r.name;
    unit.type = r.type;
    // The stored source starts at the unit keyword, so CREATE [OR REPLACE] [EDITIONABLE] is not
    // kept.
    unit.source = text.substr(toks[keyword].offset);

    auto nameError = [&]() { return OraError::make(955, "name is already used by an existing object"); };
    std::string taken = catalog.nameOwner(r.owner, r.name, r.type);
    // The name must not be taken by an object of another type, except for triggers and bodies,
    // which skip this check.
    if (!taken.empty() && r.type != "TRIGGER" && r.type.find("BODY") == std::string::npos) {
        r.error = nameError();
        return r;
    }
    // Without OR REPLACE, an existing unit of the same owner, name and type is also a clash.
    if (!orReplace && catalog.find(r.owner, r.name, r.type)) {
        r.error = nameError();
        return r;
    }
    if (r.type == "TRIGGER") {
        // The table a trigger fires on must exist, or nothing is created.
        for (size_t k = i; k + 1 < toks.size(); ++k) {
            if (toks[k].isWord("BEGIN") || toks[k].isWord("DECLARE"))
                break;
            if (toks[k].isWord("ON")) {
                size_t n = k + 1;
                std::string schema;
                if (n + 2 < toks.size() && toks[n + 1].isSymbol(".")) {
                    schema = nameOf(toks[n]);
                    n += 2;
                }
                if (toks[n].isWord("DATABASE") || toks[n].isWord("SCHEMA"))
                    break;
                auto table = catalog.resolve(schema, nameOf(toks[n]), {"TABLE", "VIEW"});
                if (!table.object) {
                    r.error = OraError::make(942, "table or view does not exist");
                    r.error->line = toks[n].line;
                    r.error->col = toks[n].col;
                    r.error->located = true;
                    return r;
                }
                // target is stored as OWNER.NAME; store() uses it to resync the table's triggers.
                unit.target = table.object->owner + "." + table.object->name;
                if (Triggers::parse(unit.source).disabled)
                    unit.detail = "DISABLED";
                break;
            }
        }
    }
    // A TYPE whose AS/IS is followed by TABLE, VARRAY or VARYING is recorded as COLLECTION;
    // anything else is OBJECT.
    if (r.type == "TYPE") {
        bool collection = false;
        for (size_t k = i; k + 1 < toks.size(); ++k)
            if ((toks[k].isWord("AS") || toks[k].isWord("IS")) &&
                (toks[k + 1].isWord("TABLE") || toks[k + 1].isWord("VARRAY") ||
                 toks[k + 1].isWord("VARYING"))) {
                collection = true;
                break;
            }
        unit.detail = collection ? "COLLECTION" : "OBJECT";
    }
    std::vector<std::pair<std::string, std::string>> uses;
    auto errors = check(unit, uses);
    // The reads made by check() are committed before store() runs in its own write transaction. If
    // that transaction cannot start, nothing is stored and the error is returned.
    db_.commit();
    if (auto e = db_.beginWrite()) {
        r.error = e;
        return r;
    }
    store(unit, errors, uses);
    db_.commit();
    r.feedback = errors.empty() ? label(r.type) + " created."
                                : "Warning: " + label(r.type) + " created with compilation errors.";
    return r;
}

// Runs the same check and store as compile() on a unit already in the catalog, without the name
// and trigger-table checks.
PlsqlCompiler::Result PlsqlCompiler::recompile(const ObjectCatalog::Object& unit)
{
    Result r;
    r.owner = unit.owner;
    r.name = unit.name;
    r.type = unit.type;
    std::vector<std::pair<std::string, std::string>> uses;
    auto errors = check(unit, uses);
    db_.commit();
    if (auto e = db_.beginWrite()) {
        r.error = e;
        return r;
    }
    ObjectCatalog::Object same = unit;
    store(same, errors, uses);
    db_.commit();
    r.feedback = errors.empty() ? label(r.type) + " altered."
                                : "Warning: " + label(r.type) + " altered with compilation errors.";
    return r;
}
