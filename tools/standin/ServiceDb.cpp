/*
 * Opens a service's SQLite file as a logged-on session and runs all later work through that one
 * handle. logon opens the file, installs the cancel and busy hooks, checks the account against
 * standin_users, and records the user, service and start time. It then upgrades the dictionary and
 * registers the SQL functions; any failure closes the handle and returns an ORA error. acquire and
 * release pool prepared statements per SQL text: idle_ holds reset statements by text and busy_
 * maps each one handed out back to its text. close finalizes both sets before committing any open
 * transaction.
 */
#include "ServiceDb.h"

#include "Dictionary.h"
#include "Interrupt.h"
#include "JsonFunctions.h"
#include "OracleFunctions.h"
#include "TextUtil.h"
#include "Triggers.h"

#include <ctime>
#include <sqlite3.h>

namespace {

// A cancel request stops a running statement within a few thousand VM steps.
int progress(void*)
{
    // A nonzero return makes SQLite abort the running statement; logon registers this hook to run
    // every 1000 VM instructions.
    return Interrupt::pending() ? 1 : 0;
}

// Waits for the write lock up to 60 s, as the busy timeout did, but gives up on a cancel request.
int busyWait(void*, int attempts)
{
    if (Interrupt::pending())
        return 0;
    // The first 100 attempts sleep 10 ms each and later ones 100 ms, so the estimate is
    // attempts*10 up to 1000 ms and then grows by 100 ms per attempt. Example: attempt 150 has
    // waited about 1000 + 50*100 = 6000 ms.
    const int waited = attempts < 100 ? attempts * 10 : 1000 + (attempts - 100) * 100;
    // The limit is reached at attempt 690, since 1000 + 590*100 = 60000; returning 0 makes SQLite
    // give up with SQLITE_BUSY.
    if (waited >= 60000)
        return 0;
    sqlite3_sleep(attempts < 100 ? 10 : 100);
    return 1;
}

} // namespace

ServiceDb::~ServiceDb()
{
    close();
}

std::optional<OraError> ServiceDb::logon(const std::string& file, const std::string& user,
                                         const std::string& password)
{
    close();
    // READWRITE without CREATE makes a missing file fail here instead of creating an empty
    // database, and the failure is reported as an unresolvable connect identifier.
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 may leave a handle even when it fails; close() releases it and clears
        // the session fields.
        close();
        return OraError::make(12154, "TNS:could not resolve the connect identifier specified");
    }
    sqlite3_busy_handler(db_, busyWait, nullptr);
    sqlite3_progress_handler(db_, 1000, progress, nullptr);
    // The user name is upper-cased before the lookup, so the name is matched without regard to
    // case while the password must match exactly.
    auto stored = queryText("SELECT password FROM standin_users WHERE name = ?1", TextUtil::upper(user));
    // A missing account and a wrong password both give ORA-01017, so the two cases cannot be told
    // apart.
    if (!stored || *stored != password) {
        close();
        return OraError::make(1017, "invalid username/password; logon denied");
    }
    user_ = TextUtil::upper(user);
    schema_ = user_;
    // The service name is the file name without its folder and without a trailing ".db":
    // "/srv/hr.db" becomes "hr". A name of exactly ".db" is kept, because the size must exceed 3.
    auto slash = file.find_last_of('/');
    service_ = file.substr(slash == std::string::npos ? 0 : slash + 1);
    if (service_.size() > 3 && service_.compare(service_.size() - 3, 3, ".db") == 0)
        service_.resize(service_.size() - 3);
    char now[32];
    std::time_t t = std::time(nullptr);
    std::strftime(now, sizeof now, "%Y-%m-%d %H:%M:%S", std::localtime(&t));
    started_ = now;
    // SQLite leaves foreign keys off on each new connection, so they are switched on at every
    // logon.
    exec("PRAGMA foreign_keys=ON");
    // Functions are registered even when the upgrade failed. installViews runs only after a clean
    // upgrade, and either error ends the logon as ORA-00600 carrying the SQLite text.
    std::string err = Dictionary::upgrade(db_, user_);
    registerFunctions();
    if (err.empty())
        err = Dictionary::installViews(*this);
    if (!err.empty()) {
        close();
        return OraError::make(600, "internal error code, arguments: [sqlite], [" + err + "]");
    }
    return std::nullopt;
}

sqlite3_stmt* ServiceDb::acquire(const std::string& sql)
{
    if (!db_)
        return nullptr;
    // operator[] creates an empty idle list the first time a text is seen, so the map keeps an
    // entry for every text ever acquired.
    auto& idle = idle_[sql];
    sqlite3_stmt* st = nullptr;
    // A pooled statement for the same text is reused. Otherwise a new one is prepared with the
    // PERSISTENT hint, which tells SQLite it will be kept and reused.
    if (!idle.empty()) {
        st = idle.back();
        idle.pop_back();
    } else if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
               SQLITE_OK) {
        // On a failed prepare the caller gets null, and no entry is made in busy_.
        sqlite3_finalize(st);
        return nullptr;
    }
    // busy_ records the text so that release can file the statement back under the same key.
    busy_[st] = sql;
    return st;
}

void ServiceDb::release(sqlite3_stmt* st)
{
    if (!st)
        return;
    auto it = busy_.find(st);
    // The statement is reset and its bindings cleared before it is pooled, so the next caller
    // starts with no pending row and all parameters NULL.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    // A statement that acquire did not hand out is finalized instead of pooled.
    if (it == busy_.end()) {
        sqlite3_finalize(st);
        return;
    }
    idle_[it->second].push_back(st);
    busy_.erase(it);
}

void ServiceDb::close()
{
    // Every statement must be finalized before sqlite3_close_v2, or the connection cannot be fully
    // closed. This covers statements still out on loan in busy_.
    for (auto& [sql, list] : idle_)
        for (auto* st : list)
            sqlite3_finalize(st);
    idle_.clear();
    for (auto& [st, sql] : busy_)
        sqlite3_finalize(st);
    busy_.clear();
    if (db_) {
        // An open transaction is committed, not rolled back, when the session closes. service_ and
        // started_ keep their last values.
        if (!sqlite3_get_autocommit(db_))
            exec("COMMIT");
        sqlite3_close_v2(db_);
    }
    db_ = nullptr;
    user_.clear();
    schema_.clear();
    currvals_.clear();
}

std::optional<OraError> ServiceDb::beginWrite()
{
    // While a transaction is open the write lock is already held, so a later change takes no new
    // lock.
    if (inTransaction())
        return std::nullopt;
    // BEGIN IMMEDIATE waits in busyWait for the write lock. If it fails, a pending cancel is
    // reported as ORA-01013 and any other failure, such as the 60 s limit, as ORA-00054.
    std::string err = exec("BEGIN IMMEDIATE");
    if (!err.empty() && Interrupt::pending())
        return OraError::make(1013, "user requested cancel of current operation");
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
    sqlite3_stmt* st = acquire(sql);
    if (!st)
        return std::nullopt;
    // The argument is bound when it is non-empty or the statement has a parameter. So "?1" with an
    // empty arg gets an empty string rather than NULL.
    if (!arg.empty() || sqlite3_bind_parameter_count(st) > 0)
        sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    std::optional<std::string> r;
    // Only the first row is read. No row gives nullopt, and a NULL first column gives an empty
    // string.
    if (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        r = t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    }
    release(st);
    return r;
}

namespace {

// Carries STANDIN_CALL(name, args...) to the session's call handler. The first SQL argument names
// the function; the rest become CallValues, where NULL stays nullopt and INTEGER or FLOAT values
// are marked numeric with their text form kept.
void callStored(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    auto* db = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    const unsigned char* name = sqlite3_value_text(a[0]);
    std::vector<ServiceDb::CallValue> args;
    for (int i = 1; i < n; ++i) {
        ServiceDb::CallValue v;
        if (sqlite3_value_type(a[i]) != SQLITE_NULL) {
            v.text = reinterpret_cast<const char*>(sqlite3_value_text(a[i]));
            v.numeric =
                sqlite3_value_type(a[i]) == SQLITE_INTEGER || sqlite3_value_type(a[i]) == SQLITE_FLOAT;
        }
        args.push_back(v);
    }
    OraError error;
    std::optional<ServiceDb::CallValue> r;
    if (db->callHandler())
        r = db->callHandler()(name ? reinterpret_cast<const char*>(name) : "", args, error);
    // With no handler, or a handler that fails without setting error.text, the statement fails
    // with the fixed ORA-06575 message.
    if (!r) {
        std::string msg =
            error.text.empty() ? "ORA-06575: Package or function is in an invalid state" : error.text;
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return;
    }
    // Numeric results go back as int64 when the text is an integer and as double otherwise, so SQL
    // comparisons see numbers. Anything else goes back as text, copied by SQLite.
    if (!r->text)
        sqlite3_result_null(ctx);
    else if (r->numeric && TextUtil::isInteger(*r->text))
        sqlite3_result_int64(ctx, std::atoll(r->text->c_str()));
    else if (r->numeric)
        sqlite3_result_double(ctx, std::strtod(r->text->c_str(), nullptr));
    else
        sqlite3_result_text(ctx, r->text->c_str(), -1, SQLITE_TRANSIENT);
}

} // namespace

void ServiceDb::registerFunctions()
{
    // An argument count of -1 lets STANDIN_CALL take any number of arguments; this is passed as
    // user data so callStored can find the session.
    sqlite3_create_function(db_, "STANDIN_CALL", -1, SQLITE_UTF8, this, callStored, nullptr, nullptr);
    OracleFunctions::install(db_, this);
    Triggers::install(db_, this);
    JsonFunctions::install(db_);
}
