#include "PlsqlCompiler.h"

#include "ObjectCatalog.h"
#include "PlsqlChecker.h"
#include "ServiceDb.h"
#include "SqlLexer.h"
#include "StatementRunner.h"
#include "TextUtil.h"

namespace {

// Index of the unit keyword after CREATE [OR REPLACE] [EDITIONABLE|NONEDITIONABLE].
size_t unitKeyword(const std::vector<SqlToken>& t)
{
    size_t i = 0;
    if (i < t.size() && t[i].isWord("CREATE"))
        ++i;
    if (i + 1 < t.size() && t[i].isWord("OR") && t[i + 1].isWord("REPLACE"))
        i += 2;
    while (i < t.size() && (t[i].isWord("EDITIONABLE") || t[i].isWord("NONEDITIONABLE")))
        ++i;
    return i;
}

} // namespace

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

std::string PlsqlCompiler::label(const std::string& type)
{
    std::string l = TextUtil::lower(type);
    if (!l.empty())
        l[0] = char(std::toupper(static_cast<unsigned char>(l[0])));
    return l;
}

PlsqlCompiler::Result PlsqlCompiler::compile(const std::string& text)
{
    Result r;
    auto toks = SqlLexer(text).significant();
    r.type = unitType(text);
    size_t i = unitKeyword(toks);
    bool orReplace = i >= 3 && toks[1].isWord("OR");
    size_t keyword = i;
    i += (r.type.find("BODY") != std::string::npos) ? 2 : 1;
    if (i + 2 < toks.size() && toks[i + 1].isSymbol("."))
        i += 2;
    if (i >= toks.size()) {
        r.error = OraError::make(901, "invalid CREATE command");
        return r;
    }
    r.name = toks[i].kind == SqlToken::QuotedIdent ? toks[i].text.substr(1, toks[i].text.size() - 2)
                                                   : toks[i].upper;
    const std::string source = text.substr(toks[keyword].offset);
    ObjectCatalog catalog(db_);

    auto nameError = [&]() {
        OraError e = OraError::make(955, "name is already used by an existing object");
        return e;
    };
    std::string owner = catalog.nameOwner(r.name, r.type);
    if (!owner.empty() && r.type != "TRIGGER" && r.type.find("BODY") == std::string::npos) {
        r.error = nameError();
        return r;
    }
    if (!orReplace && catalog.find(r.name, r.type)) {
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
                if (n + 2 < toks.size() && toks[n + 1].isSymbol("."))
                    n += 2;
                if (toks[n].isWord("DATABASE") || toks[n].isWord("SCHEMA"))
                    break;
                if (!catalog.tableExists(toks[n].upper)) {
                    r.error = OraError::make(942, "table or view does not exist");
                    r.error->line = toks[n].line;
                    r.error->col = toks[n].col;
                    r.error->located = true;
                }
                break;
            }
        }
        if (r.error)
            return r;
    }
    std::vector<ObjectCatalog::Error> errors;
    for (const auto& p : PlsqlChecker::check(source, r.type))
        errors.push_back({p.line, p.col, p.text});
    if (errors.empty() && (r.type == "PACKAGE BODY" || r.type == "TYPE BODY")) {
        std::string header = r.type == "PACKAGE BODY" ? "PACKAGE" : "TYPE";
        if (!catalog.find(r.name, header))
            errors.push_back({1, 14, "PLS-00201: identifier '" + r.name + "' must be declared"});
    }
    db_.commit();
    if (auto e = db_.beginWrite()) {
        r.error = e;
        return r;
    }
    catalog.store({r.name, r.type, errors.empty() ? "VALID" : "INVALID", source}, errors);
    db_.commit();
    r.feedback = errors.empty() ? label(r.type) + " created."
                                : "Warning: " + label(r.type) + " created with compilation errors.";
    return r;
}
