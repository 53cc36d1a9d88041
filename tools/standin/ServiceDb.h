#pragma once

#include "OraError.h"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A live connection to one service: the SQLite file plus the session's own state.
class ServiceDb
{
public:
    ServiceDb() = default;
    ~ServiceDb();
    ServiceDb(const ServiceDb&) = delete;
    ServiceDb& operator=(const ServiceDb&) = delete;

    // Opens the file and checks the account; on failure returns the ORA error to report.
    std::optional<OraError> logon(const std::string& file, const std::string& user,
                                  const std::string& password);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    sqlite3* handle() const { return db_; }
    // The account logged on, and the schema names without an owner are looked up in (ALTER SESSION
    // SET CURRENT_SCHEMA); objects created without an owner go there too.
    const std::string& user() const { return user_; }
    const std::string& schema() const { return schema_; }
    void setSchema(const std::string& schema) { schema_ = schema; }
    const std::string& service() const { return service_; }
    const std::string& started() const { return started_; }

    // Oracle starts a transaction implicitly with the first change; take the write lock up front
    // so that two clients queue on the busy timeout instead of failing on a stale snapshot.
    std::optional<OraError> beginWrite();
    bool inTransaction() const;
    void commit();
    void rollback();

    // A prepared statement for sql from the session's cache (dictionary lookups repeat a lot);
    // give it back with release(), which resets it. Null when sql does not prepare.
    sqlite3_stmt* acquire(const std::string& sql);
    void release(sqlite3_stmt* st);

    // Runs a statement without result rows; returns the SQLite error text, empty on success.
    std::string exec(const std::string& sql);
    // First column of the first row, or nullopt.
    std::optional<std::string> queryText(const std::string& sql, const std::string& arg = {});

    std::map<std::string, long long>& currvals() { return currvals_; }

    // Stored PL/SQL functions called from SQL (STANDIN_CALL) are run by this handler.
    struct CallValue
    {
        std::optional<std::string> text;
        bool numeric = false;
    };
    using CallHandler =
        std::function<std::optional<CallValue>(const std::string&, const std::vector<CallValue>&, OraError&)>;
    void setCallHandler(CallHandler handler) { callHandler_ = std::move(handler); }
    const CallHandler& callHandler() const { return callHandler_; }
    // PLSQL_CCFLAGS set by ALTER SESSION: name -> value as SQL text.
    std::map<std::string, std::string>& ccflags() { return ccflags_; }

    // PL/SQL triggers are run by this handler: the trigger's block with :NEW$COL / :OLD$COL binds,
    // which it may change.
    using Binds = std::map<std::string, CallValue>;
    using FireHandler = std::function<std::optional<OraError>(
        const std::string& owner, const std::string& name, const std::string& block, Binds& binds)>;
    void setFireHandler(FireHandler handler) { fireHandler_ = std::move(handler); }
    const FireHandler& fireHandler() const { return fireHandler_; }
    // Row triggers in flight (see Triggers).
    struct TriggerRow
    {
        bool changed = false;  // a BEFORE trigger set :NEW
        bool applying = false; // the new values are being written by an UPDATE
        std::vector<CallValue> values;
    };
    struct TriggerState
    {
        std::vector<TriggerRow> rows; // BEFORE results to write
        std::map<std::pair<std::string, long long>, std::vector<CallValue>> pending; // UPDATE: table, rowid
        bool applying = false;
        std::vector<int> written;                                     // rows triggers wrote, per statement
        std::vector<std::optional<std::set<std::string>>> setColumns; // UPDATE ... SET columns, per statement
    };
    TriggerState& triggerState() { return triggerState_; }

private:
    void registerFunctions();

    sqlite3* db_ = nullptr;
    std::string user_;
    std::string schema_;
    std::string service_;
    std::string started_;
    std::map<std::string, long long> currvals_;
    std::map<std::string, std::vector<sqlite3_stmt*>> idle_; // prepared statements not in use
    std::map<sqlite3_stmt*, std::string> busy_;
    std::map<std::string, std::string> ccflags_;
    CallHandler callHandler_;
    FireHandler fireHandler_;
    TriggerState triggerState_;
};
