#include "ServiceDb.h"

#include "JsonFunctions.h"
#include "OracleFunctions.h"
#include "TextUtil.h"

#include <sqlite3.h>

namespace {

const char* kSessionViews =
    "PRAGMA temp_store=MEMORY;"
    "CREATE TEMP VIEW DUAL AS SELECT 'X' AS DUMMY;"
    "CREATE TEMP VIEW USER_OBJECTS AS"
    " SELECT name AS OBJECT_NAME, upper(type) AS OBJECT_TYPE, 'VALID' AS STATUS FROM main.sqlite_master"
    "  WHERE type IN ('table','view','index') AND name NOT LIKE 'sqlite%' AND name NOT LIKE 'standin%'"
    " UNION ALL SELECT name, type, status FROM main.standin_objects;"
    "CREATE TEMP VIEW USER_TABLES AS SELECT name AS TABLE_NAME FROM main.sqlite_master"
    " WHERE type='table' AND name NOT LIKE 'sqlite%' AND name NOT LIKE 'standin%';"
    "CREATE TEMP VIEW USER_VIEWS AS SELECT name AS VIEW_NAME, sql AS TEXT FROM main.sqlite_master"
    " WHERE type='view';"
    "CREATE TEMP VIEW USER_INDEXES AS SELECT name AS INDEX_NAME, tbl_name AS TABLE_NAME FROM "
    "main.sqlite_master"
    " WHERE type='index' AND name NOT LIKE 'sqlite%' AND name NOT LIKE 'standin%';"
    "CREATE TEMP VIEW USER_SEQUENCES AS SELECT name AS SEQUENCE_NAME, increment AS INCREMENT_BY,"
    " next_value AS LAST_NUMBER FROM main.standin_sequences;"
    "CREATE TEMP VIEW USER_ERRORS AS SELECT name AS NAME, type AS TYPE, sequence AS SEQUENCE, line AS LINE,"
    " position AS POSITION, text AS TEXT FROM main.standin_errors;"
    "CREATE TEMP VIEW ALL_USERS AS SELECT name AS USERNAME, created AS CREATED FROM main.standin_users;";

} // namespace

ServiceDb::~ServiceDb()
{
    close();
}

std::optional<OraError> ServiceDb::logon(const std::string& file, const std::string& user,
                                         const std::string& password)
{
    close();
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        close();
        return OraError::make(12154, "TNS:could not resolve the connect identifier specified");
    }
    sqlite3_busy_timeout(db_, 60000);
    auto stored = queryText("SELECT password FROM standin_users WHERE name = ?1", TextUtil::upper(user));
    if (!stored || *stored != password) {
        close();
        return OraError::make(1017, "invalid username/password; logon denied");
    }
    user_ = TextUtil::upper(user);
    exec("PRAGMA foreign_keys=ON");
    exec(kSessionViews);
    registerFunctions();
    return std::nullopt;
}

void ServiceDb::close()
{
    if (db_) {
        if (!sqlite3_get_autocommit(db_))
            exec("COMMIT");
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    user_.clear();
    currvals_.clear();
}

std::optional<OraError> ServiceDb::beginWrite()
{
    if (inTransaction())
        return std::nullopt;
    std::string err = exec("BEGIN IMMEDIATE");
    if (!err.empty())
        return OraError::make(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    return std::nullopt;
}

bool ServiceDb::inTransaction() const
{
    return db_ && !sqlite3_get_autocommit(db_);
}

void ServiceDb::commit()
{
    if (inTransaction())
        exec("COMMIT");
}

void ServiceDb::rollback()
{
    if (inTransaction())
        exec("ROLLBACK");
}

std::string ServiceDb::exec(const std::string& sql)
{
    if (!db_)
        return "not connected";
    char* msg = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK)
        return {};
    std::string r = msg ? msg : "error";
    sqlite3_free(msg);
    return r;
}

std::optional<std::string> ServiceDb::queryText(const std::string& sql, const std::string& arg)
{
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return std::nullopt;
    if (!arg.empty() || sqlite3_bind_parameter_count(st) > 0)
        sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<std::string> r;
    if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        r = t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    }
    sqlite3_finalize(st);
    return r;
}

void ServiceDb::registerFunctions()
{
    OracleFunctions::install(db_, this);
    JsonFunctions::install(db_);
}
