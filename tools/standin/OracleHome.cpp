/*
 * Finds the client's home folder from the running executable's path and manages one SQLite
 * database file per service under its data folder. ofRunningProgram drops the executable name and
 * the folder holding it. hasService accepts a service only when its file exists as a regular file.
 * createService makes the data folder, refuses a service that already exists, builds the
 * dictionary schema and SYSTEM account in one transaction, and deletes the file again if that
 * fails.
 */
#include "OracleHome.h"

#include "Dictionary.h"
#include "TextUtil.h"

#include <climits>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
const char* const separators = "/\\";

std::string runningExecutable()
{
    char buf[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    // A result equal to the buffer size means the path was cut short, so the current folder is
    // used instead.
    return n > 0 && n < sizeof buf ? std::string(buf, n) : std::string(".");
}

void makeDir(const std::string& path)
{
    CreateDirectoryA(path.c_str(), nullptr);
}
#else
const char* const separators = "/";

std::string runningExecutable()
{
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink adds no terminating NUL, so the string is built from the returned length.
    return n > 0 ? std::string(buf, size_t(n)) : std::string(".");
}

void makeDir(const std::string& path)
{
    mkdir(path.c_str(), 0777);
}
#endif

} // namespace

OracleHome OracleHome::ofRunningProgram()
{
    std::string exe = runningExecutable();
    // For "/opt/ora/bin/sqlplus", binDir is "/opt/ora/bin" and root becomes "/opt/ora".
    std::string binDir =
        exe.substr(0, exe.find_last_of(separators) == std::string::npos ? 0 : exe.find_last_of(separators));
    auto slash = binDir.find_last_of(separators);
    std::string root = slash == std::string::npos ? std::string(".") : binDir.substr(0, slash);
    // For "/bin/x", binDir is "/bin" and its slash sits at 0, which leaves an empty root that is
    // turned into "/".
    if (root.empty())
        root = "/";
    return OracleHome(root);
}

std::string OracleHome::serviceFile(const std::string& service) const
{
    return dataDir() + "/" + TextUtil::upper(service) + ".db";
}

bool OracleHome::hasService(const std::string& service) const
{
    // A name holding a separator is rejected so that the file path stays directly inside the data
    // folder.
    if (service.empty() || service.find_first_of(separators) != std::string::npos)
        return false;
    struct stat st;
    return stat(serviceFile(service).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OracleHome::createService(const std::string& service, std::string& error) const
{
    // Spaces and tabs are refused here as well, though hasService does not check for them.
    if (service.empty() || service.find_first_of("/\\ \t") != std::string::npos) {
        error = "invalid service name: " + service;
        return false;
    }
    // The result is ignored, so a data folder that already exists does no harm.
    makeDir(dataDir());
    if (hasService(service)) {
        error = "service " + TextUtil::upper(service) + " already exists";
        return false;
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(serviceFile(service).c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        error = db ? sqlite3_errmsg(db) : "cannot create database";
        sqlite3_close(db);
        return false;
    }
    // Other clients holding a lock are waited on for up to 60 seconds before a call fails.
    sqlite3_busy_timeout(db, 60000);
    // WAL lets readers go on while another client writes.
    const std::string schema =
        std::string("PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;") + Dictionary::schema() +
        "INSERT OR IGNORE INTO standin_users(name, password) VALUES('SYSTEM', 'manager');"
        "COMMIT;";
    char* msg = nullptr;
    bool ok = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &msg) == SQLITE_OK;
    if (!ok) {
        error = msg ? msg : "cannot create dictionary";
        sqlite3_free(msg);
    }
    sqlite3_close(db);
    // The half-built file is removed so that hasService does not report a service with no
    // dictionary.
    if (!ok)
        unlink(serviceFile(service).c_str());
    return ok;
}
