#pragma once

#include "OraError.h"

#include <map>
#include <optional>
#include <string>

struct sqlite3;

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
    const std::string& user() const { return user_; }

    // Oracle starts a transaction implicitly with the first change; take the write lock up front
    // so that two clients queue on the busy timeout instead of failing on a stale snapshot.
    std::optional<OraError> beginWrite();
    bool inTransaction() const;
    void commit();
    void rollback();

    // Runs a statement without result rows; returns the SQLite error text, empty on success.
    std::string exec(const std::string& sql);
    // First column of the first row, or nullopt.
    std::optional<std::string> queryText(const std::string& sql, const std::string& arg = {});

    std::map<std::string, long long>& currvals() { return currvals_; }

private:
    void registerFunctions();

    sqlite3* db_ = nullptr;
    std::string user_;
    std::map<std::string, long long> currvals_;
};
