/*
 * Checks the block structure of PL/SQL source without running it and reports problems in Oracle's
 * wording. Walker lexes the source once, keeps the significant tokens, and for a TYPE spec only
 * checks that parentheses balance. For other units, header() walks past the unit keywords and name
 * to the IS/AS (or, for a trigger, to its DECLARE/BEGIN). step() then visits each token, keeping a
 * stack of open frames (declaration sections, bodies, IF, LOOP, CASE); each END goes to end(),
 * which pops the frame and then requires a ";" through awaitingSemicolon_. The walk stops at the
 * first problem, so run() returns at most one.
 */
#include "PlsqlChecker.h"

#include "SqlLexer.h"

namespace {

// Expectation list for PLS-00103 when END follows an empty statement list, that is, where a
// statement must start.
const char* kStatementStart =
    "( begin case declare exit for goto if loop mod null pragma raise return select update while with "
    "<an identifier> <a double-quoted delimited-identifier> <a bind variable> << continue close current "
    "delete fetch lock insert open rollback savepoint set sql execute commit forall merge pipe purge";
// Expectation list for end of file inside an open body; unlike kStatementStart it also allows END
// and EXCEPTION.
const char* kInBody = "( begin case declare end exception exit for goto if loop mod null pragma raise return "
                      "select update while with <an identifier> <a double-quoted delimited-identifier> "
                      "<a bind variable> << continue close current delete fetch lock insert open rollback "
                      "savepoint set sql execute commit forall merge pipe purge";
// Expectation list used when END or end of file arrives while a declaration section is still open,
// before its BEGIN.
const char* kInDeclarations = "begin function pragma procedure subtype type <an identifier> "
                              "<a double-quoted delimited-identifier> current cursor delete exists prior";

// One open construct on the Walker's stack; name holds the unit or subprogram name that a closing
// "END name" must repeat, and is empty for anonymous blocks and control structures.
struct Frame
{
    // Decl is a declaration section awaiting BEGIN; PackageDecl is the declaration part of a
    // package, package body or type body, which may be closed by END without any BEGIN; Body is
    // the part after BEGIN.
    enum Type
    {
        Decl,
        PackageDecl,
        Body,
        If,
        Loop,
        Case
    };
    Type type;
    std::string name;
};

// Words are shown upper-cased and all other tokens as written, e.g. the symbol ";" stays ";".
std::string symbolName(const SqlToken& t)
{
    return t.kind == SqlToken::Word ? t.upper : t.text;
}

class Walker
{
public:
    // toks_ is taken from lexer_, which is declared first and so is constructed first.
    Walker(const std::string& source, const std::string& unitType)
        : lexer_(source), toks_(lexer_.significant()), unit_(unitType)
    {
    }

    std::vector<PlsqlChecker::Problem> run()
    {
        // An unclosed quote or comment is reported before any structure is checked.
        if (lexer_.unterminated())
            return failAtEnd("end-of-file", "quoted string or comment never closed");
        if (unit_ == "TYPE")
            return checkParens();
        size_t i = 0;
        if (!header(i))
            return problems_;
        // The loop ends at the first problem. closed_ means the outermost END and its ";" were
        // consumed, so any further token is reported with an empty expectation list.
        for (; i < toks_.size() && problems_.empty(); ++i) {
            if (closed_) {
                fail(toks_[i], "");
                break;
            }
            step(i);
        }
        if (problems_.empty() && !closed_) {
            // At end of file the expectation list comes from the innermost open frame; when an END
            // is still waiting for its ";", only ";" is expected.
            const char* expected = stack_.empty()                      ? ";"
                                   : stack_.back().type == Frame::If   ? "if"
                                   : stack_.back().type == Frame::Loop ? "loop"
                                   : stack_.back().type == Frame::Decl ? kInDeclarations
                                                                       : kInBody;
            if (awaitingSemicolon_)
                expected = ";";
            failAtEnd("end-of-file", expected);
        }
        return problems_;
    }

private:
    // Moves i to the first token after the header and pushes the unit's frame; returns false after
    // recording a problem. Anonymous blocks have no header, so i stays 0.
    bool header(size_t& i)
    {
        if (unit_ == "ANONYMOUS")
            return true;
        size_t k = 0;
        // Skip the unit keywords to the name.
        while (k < toks_.size() &&
               (toks_[k].isWord("PROCEDURE") || toks_[k].isWord("FUNCTION") || toks_[k].isWord("PACKAGE") ||
                toks_[k].isWord("BODY") || toks_[k].isWord("TRIGGER") || toks_[k].isWord("TYPE")))
            ++k;
        // Example: for "PACKAGE BODY owner.pkg IS" the keywords are skipped to index 2; index 3 is
        // ".", so the name becomes PKG.
        std::string name = k < toks_.size() ? toks_[k].upper : "";
        if (k + 2 < toks_.size() && toks_[k + 1].isSymbol(".")) {
            k += 2;
            name = toks_[k].upper;
        }
        if (unit_ == "TRIGGER") {
            // depth keeps a DECLARE or BEGIN inside parentheses, such as in a trigger's WHEN
            // clause, from ending the header.
            int depth = 0;
            for (; k < toks_.size(); ++k) {
                depth += toks_[k].isSymbol("(") ? 1 : toks_[k].isSymbol(")") ? -1 : 0;
                if (depth == 0 && (toks_[k].isWord("DECLARE") || toks_[k].isWord("BEGIN")))
                    break;
            }
            if (k >= toks_.size()) {
                failAtEnd("end-of-file", "begin declare");
                return false;
            }
            // No frame is pushed for a trigger: i points at its DECLARE or BEGIN, which step()
            // pushes itself.
            i = k;
            return true;
        }
        int depth = 0;
        for (; k < toks_.size(); ++k) {
            const SqlToken& t = toks_[k];
            depth += t.isSymbol("(") ? 1 : t.isSymbol(")") ? -1 : 0;
            // Only an IS/AS outside the parameter list's parentheses ends the header.
            if (depth == 0 && (t.isWord("IS") || t.isWord("AS"))) {
                // Packages and type bodies get PackageDecl so that END may follow their
                // declarations directly (see end()).
                bool package = unit_ == "PACKAGE" || unit_ == "PACKAGE BODY" || unit_ == "TYPE BODY";
                stack_.push_back({package ? Frame::PackageDecl : Frame::Decl, name});
                // prev_ is the IS/AS, so an END right after it (an empty package) counts as
                // following a finished statement.
                prev_ = &toks_[k];
                i = k + 1;
                return true;
            }
            // A ";", BEGIN or END before any IS/AS means the header has no body.
            if (depth == 0 && (t.isSymbol(";") || t.isWord("BEGIN") || t.isWord("END"))) {
                fail(t, "( ; is with authid as cluster compress order using compiled wrapped external "
                        "deterministic parallel_enable pipelined result_cache accessible sharing");
                return false;
            }
        }
        failAtEnd("end-of-file", "( ; is with authid as cluster order using external deterministic");
        return false;
    }

    // Used for TYPE specs. A ")" that takes the depth below zero is reported at that token; an
    // unclosed "(" is reported at end of file.
    std::vector<PlsqlChecker::Problem> checkParens()
    {
        int depth = 0;
        for (const auto& t : toks_) {
            depth += t.isSymbol("(") ? 1 : t.isSymbol(")") ? -1 : 0;
            if (depth < 0) {
                fail(t, ";");
                return problems_;
            }
        }
        if (depth > 0)
            failAtEnd("end-of-file", ") ,");
        return problems_;
    }

    void step(size_t& i)
    {
        const SqlToken& t = toks_[i];
        // After an END only ";" is accepted; the ";" that closes the last frame marks the unit
        // finished.
        if (awaitingSemicolon_) {
            if (t.isSymbol(";")) {
                awaitingSemicolon_ = false;
                if (stack_.empty())
                    closed_ = true;
            } else {
                fail(t, ";");
            }
            prev_ = &t;
            return;
        }
        // parens_ tracks depth, so that an IS/AS inside a nested subprogram's parameter list is
        // not taken as the start of its body.
        if (t.isSymbol("("))
            ++parens_;
        else if (t.isSymbol(")"))
            --parens_;
        bool inDecl = !stack_.empty() &&
                      (stack_.back().type == Frame::Decl || stack_.back().type == Frame::PackageDecl);
        // In a declaration section PROCEDURE/FUNCTION begins a nested subprogram named by the next
        // token. It becomes a Decl frame at an IS/AS at the same parenthesis depth; a ";" first
        // means it was only declared.
        if (inDecl && (t.isWord("PROCEDURE") || t.isWord("FUNCTION"))) {
            pendingSubprogram_ = true;
            pendingName_ = i + 1 < toks_.size() ? toks_[i + 1].upper : "";
            subprogramParens_ = parens_;
        } else if (pendingSubprogram_ && parens_ == subprogramParens_ && (t.isWord("IS") || t.isWord("AS"))) {
            pendingSubprogram_ = false;
            stack_.push_back({Frame::Decl, pendingName_});
        } else if (pendingSubprogram_ && t.isSymbol(";")) {
            pendingSubprogram_ = false; // a forward declaration
        } else if (t.isWord("DECLARE")) {
            stack_.push_back({Frame::Decl, ""});
        } else if (t.isWord("BEGIN")) {
            // BEGIN turns an open declaration frame into its body and keeps that frame's name for
            // the END name check; otherwise it opens a nameless body.
            if (!stack_.empty() &&
                (stack_.back().type == Frame::Decl || stack_.back().type == Frame::PackageDecl))
                stack_.back().type = Frame::Body;
            else
                stack_.push_back({Frame::Body, ""});
        } else if (t.isWord("IF")) {
            stack_.push_back({Frame::If, ""});
        } else if (t.isWord("LOOP")) {
            stack_.push_back({Frame::Loop, ""});
        } else if (t.isWord("CASE")) {
            stack_.push_back({Frame::Case, ""});
        } else if (t.isWord("END")) {
            end(i);
            return;
        }
        prev_ = &t;
    }

    // Decides what this END closes from the next token: IF, LOOP or CASE, or none, which means a
    // body. An END with nothing open is reported with an empty expectation list.
    void end(size_t& i)
    {
        const SqlToken& endTok = toks_[i];
        const SqlToken* next = i + 1 < toks_.size() ? &toks_[i + 1] : nullptr;
        if (stack_.empty()) {
            fail(endTok, "");
            return;
        }
        Frame top = stack_.back();
        Frame::Type closes = Frame::Body;
        bool keyword = false;
        if (next && next->isWord("IF")) {
            closes = Frame::If;
            keyword = true;
        } else if (next && next->isWord("LOOP")) {
            closes = Frame::Loop;
            keyword = true;
        } else if (next && next->isWord("CASE")) {
            closes = Frame::Case;
            keyword = true;
        }
        // A bare END while CASE is on top closes a CASE expression; it needs no ";" and pops the
        // frame at once.
        if (!keyword && top.type == Frame::Case) {
            // END of a CASE expression.
            stack_.pop_back();
            prev_ = &endTok;
            return;
        }
        // A body's END must follow a ";". In a package's declaration part an IS/AS just before END
        // is accepted as well.
        bool prevEndsStatement = prev_ && prev_->isSymbol(";");
        if (top.type == Frame::PackageDecl)
            prevEndsStatement = prevEndsStatement || (prev_ && (prev_->isWord("IS") || prev_->isWord("AS")));
        // Reached when END comes while declarations are still open, i.e. a subprogram or DECLARE
        // without BEGIN.
        if (top.type == Frame::Decl) {
            fail(endTok, kInDeclarations);
            return;
        }
        // If the statement list is empty (END directly after BEGIN, THEN, ELSE, LOOP or
        // EXCEPTION), the statement-start list is reported; otherwise the ";" of the last
        // statement is missing.
        if (!prevEndsStatement) {
            bool emptyList =
                prev_ && (prev_->isWord("BEGIN") || prev_->isWord("THEN") || prev_->isWord("ELSE") ||
                          prev_->isWord("LOOP") || prev_->isWord("EXCEPTION"));
            fail(endTok, emptyList ? kStatementStart : ";");
            return;
        }
        // END IF, END LOOP and END CASE must match the top frame's type; a bare END closes a body
        // or package section. Example: top is If and END LOOP follows, so the problem is reported
        // at LOOP, expecting "if". If the top is a Body and END IF follows, ";" is expected at IF.
        bool matches =
            keyword ? top.type == closes : (top.type == Frame::Body || top.type == Frame::PackageDecl);
        if (!matches) {
            const char* want = top.type == Frame::If ? "if" : top.type == Frame::Loop ? "loop" : "case";
            if (keyword)
                fail(*next, top.type == Frame::Body || top.type == Frame::PackageDecl ? ";" : want);
            else if (next)
                fail(*next, want);
            else
                failAtEnd("end-of-file", want);
            return;
        }
        stack_.pop_back();
        // Steps over the IF/LOOP/CASE keyword, so the next token examined is the optional label or
        // name.
        if (keyword)
            ++i;
        // Optional label or unit name, then ";".
        if (i + 1 < toks_.size() &&
            (toks_[i + 1].kind == SqlToken::Word || toks_[i + 1].kind == SqlToken::QuotedIdent)) {
            ++i;
            // Only the name after a bare END is compared, and only when the frame has a name;
            // labels after END IF/LOOP/CASE are not checked.
            if (!keyword && !top.name.empty() && toks_[i].upper != top.name) {
                PlsqlChecker::Problem p;
                p.line = toks_[i].line;
                p.col = toks_[i].col;
                p.text = "PLS-00113: END identifier '" + toks_[i].upper + "' must match '" + top.name +
                         "' at line " + std::to_string(toks_.front().line) + ", column " +
                         std::to_string(nameCol()) + "";
                problems_.push_back(p);
                return;
            }
        }
        // prev_ now points at END or its name, and the next step() must see ";".
        prev_ = &toks_[i];
        awaitingSemicolon_ = true;
    }

    // Takes the unit's name to be the token just before the first IS or AS and returns its column;
    // returns 1 when there is no IS/AS.
    int nameCol() const
    {
        for (size_t k = 0; k + 1 < toks_.size(); ++k)
            if (toks_[k].isWord("IS") || toks_[k].isWord("AS"))
                return toks_[k - (k > 0 ? 1 : 0)].col;
        return 1;
    }

    void fail(const SqlToken& at, const std::string& expected)
    {
        PlsqlChecker::Problem p;
        p.line = at.line;
        p.col = at.col;
        p.text = "PLS-00103: Encountered the symbol \"" + symbolName(at) + "\"";
        if (!expected.empty())
            p.text += " when expecting one of the following: " + expected;
        // When a statement's ";" is missing before END, Oracle's substitution note is appended.
        if (expected == ";" && at.isWord("END"))
            p.text += " The symbol \";\" was substituted for \"END\" to continue.";
        problems_.push_back(p);
    }

    // Places an end-of-file problem at the lexer's end position. It returns problems_, so callers
    // can return its result directly.
    std::vector<PlsqlChecker::Problem> failAtEnd(const std::string& symbol, const std::string& expected)
    {
        PlsqlChecker::Problem p;
        p.line = lexer_.endLine();
        p.col = lexer_.endCol();
        // When the text ends with a newline, the end position is column 1 of a later line. The
        // problem then moves just past the last token instead; e.g. a last token ";" at column 9
        // gives column 10.
        if (!toks_.empty() && lexer_.endCol() == 1 && p.line > toks_.back().line) {
            // Point just past the last token, as Oracle does when the text ends with a newline.
            p.line = toks_.back().line;
            p.col = toks_.back().col + int(toks_.back().text.size());
        }
        p.text = "PLS-00103: Encountered the symbol \"" + symbol +
                 "\" when expecting one of the following: " + expected;
        problems_.push_back(p);
        return problems_;
    }

    SqlLexer lexer_;
    std::vector<SqlToken> toks_;
    std::string unit_;
    std::vector<Frame> stack_;
    std::vector<PlsqlChecker::Problem> problems_;
    const SqlToken* prev_ = nullptr;
    bool awaitingSemicolon_ = false;
    bool closed_ = false;
    bool pendingSubprogram_ = false;
    std::string pendingName_;
    int parens_ = 0;
    int subprogramParens_ = 0;
};

} // namespace

// Each call builds a fresh Walker, so no state carries over between checks.
std::vector<PlsqlChecker::Problem> PlsqlChecker::check(const std::string& source, const std::string& unitType)
{
    return Walker(source, unitType).run();
}
