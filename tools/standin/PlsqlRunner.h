#pragma once

#include "OraError.h"
#include "SqlToken.h"

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ServiceDb;
class StatementRunner;
struct Settings;

// Runs PL/SQL: anonymous blocks, and the stored procedures, functions and packages they call.
// Variables, records, collections and cursors hold values; IF, CASE, the loops, EXIT and CONTINUE,
// exceptions with their handlers, EXECUTE IMMEDIATE, SELECT INTO, RETURNING INTO, DBMS_OUTPUT and
// bind variables work as the server runs them. Expressions are evaluated by SQLite with the
// variables written in as literals.
class PlsqlRunner
{
public:
    struct Value
    {
        std::optional<std::string> text; // nullopt is NULL
        bool numeric = false;
    };
    using Binds = std::map<std::string, Value>;
    // What lives as long as the session: package variables, DBMS_OUTPUT's buffer.
    struct State;

    PlsqlRunner(ServiceDb& db, StatementRunner& sql, const Settings& settings, State& state);
    ~PlsqlRunner();

    static std::unique_ptr<State, void (*)(State*)> newState();

    // The error text holds the whole stack ("ORA-20001: ...\nORA-06512: at line 3"). binds: the
    // session's bind variables, read and written by :name.
    std::optional<OraError> run(const std::string& block, Binds* binds = nullptr);
    // DBMS_OUTPUT lines of the last run.
    std::vector<std::string> takeOutput();
    // A stored function called from SQL: OWNER.NAME or OWNER.PACKAGE.NAME with its arguments.
    std::optional<Value> callFunction(const std::string& qualified, const std::vector<Value>& args,
                                      OraError& error);
    // A trigger's body as Triggers::block made it, run inside the statement that fired it; binds
    // holds :NEW$COL and :OLD$COL and takes back what the trigger set.
    std::optional<OraError> fireTrigger(const std::string& owner, const std::string& name,
                                        const std::string& block, Binds& binds);

private:
    struct Failure
    {
        int code = 0;
        std::string message;            // first line
        std::vector<std::string> stack; // ORA-06512 lines, innermost first
        std::string exceptionName;      // a declared exception
    };
    struct Unit;
    struct Var;
    struct Scope;
    struct Sub;
    struct Ctx;
    struct Flow;

    Flow block(Ctx& c, size_t from, size_t to, size_t declFrom);
    std::optional<Failure> declare(Ctx& c, size_t from, size_t to);
    Flow statements(Ctx& c, size_t from, size_t to);
    Flow statement(Ctx& c, size_t from, size_t to);
    Flow ifStatement(Ctx& c, size_t from, size_t to);
    Flow caseStatement(Ctx& c, size_t from, size_t to);
    Flow loop(Ctx& c, size_t from, size_t to, const std::string& label);
    Flow forLoop(Ctx& c, size_t from, size_t to, const std::string& label);
    Flow sqlStatement(Ctx& c, size_t from, size_t to);
    Flow executeImmediate(Ctx& c, size_t from, size_t to);
    Flow callStatement(Ctx& c, size_t from, size_t to);
    Flow builtin(Ctx& c, const std::string& package, const std::string& proc, size_t args, size_t to,
                 bool& handled);
    Flow cursorStatement(Ctx& c, size_t from, size_t to);
    Flow invoke(Ctx& caller, const Sub& sub, const std::vector<std::pair<std::string, size_t>>& argRanges,
                const std::vector<size_t>& argEnds, size_t at, std::optional<Value>* result,
                const std::vector<Value>* values = nullptr);

    std::optional<Value> eval(Ctx& c, size_t from, size_t to, Failure& f);
    std::optional<bool> condition(Ctx& c, size_t from, size_t to, Failure& f);
    std::string substitute(Ctx& c, size_t from, size_t to, Failure& f, bool sql,
                           const std::vector<std::string>& columns = {});
    std::optional<Failure> assign(Ctx& c, size_t from, size_t to, const Value& v);
    // A collection filled by its constructor type(a, b, ...); open is the "(".
    std::optional<Failure> construct(Ctx& c, Var& target, size_t open, size_t to);
    std::optional<Failure> assignInto(Ctx& c, const std::vector<std::pair<size_t, size_t>>& targets,
                                      const std::vector<std::string>& names, const std::vector<Value>& row);
    Var* lookup(Ctx& c, const std::string& name);
    std::vector<std::string> tableColumns(Ctx& c, size_t from, size_t to);
    std::optional<Failure> query(Ctx& c, const std::string& sql, std::vector<std::string>& names,
                                 std::vector<std::vector<Value>>& rows);
    std::optional<Sub> findSub(Ctx& c, const std::vector<std::string>& parts, size_t args);
    std::optional<Failure> resolveCalls(const Unit& unit);
    Failure fromOra(const OraError& e) const;
    Failure failure(int code, const std::string& message) const;
    void trace(Failure& f, const Ctx& c, size_t at) const;
    size_t statementEnd(const Unit& u, size_t from, size_t to) const;
    size_t matchingEnd(const Unit& u, size_t from, size_t to) const;
    std::string literal(const Value& v) const;
    Value convert(const Var& var, const Value& v, Failure& f, bool& ok) const;
    const Unit* load(const std::string& owner, const std::string& name, const std::string& type);

    ServiceDb& db_;
    StatementRunner& sql_;
    const Settings& settings_;
    State& state_;
    Binds* binds_ = nullptr;
    int depth_ = 0;
};
