/*
 * Command-line administration of services, each kept as a SQLite file in the home's data
 * directory. main takes argv[1] as a subcommand and demands its exact argument count; any mismatch
 * falls through to usage. Creating a service is left to OracleHome; users are written straight
 * into the service file's standin_users table; dropping deletes the database file with its WAL and
 * shared-memory companions; listing prints the .db entries of the data directory.
 */
#include "OracleHome.h"
#include "TextUtil.h"

#include <cstdio>
#include <dirent.h>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: standin-admin create-service NAME\n"
                         "       standin-admin create-user SERVICE USER PASSWORD\n"
                         "       standin-admin drop-service NAME\n"
                         "       standin-admin list-services\n");
    // Exit status 2 marks bad usage, apart from the 1 a failed command returns.
    return 2;
}

int createUser(const OracleHome& home, const std::string& service, const std::string& user,
               const std::string& password)
{
    if (!home.hasService(service)) {
        std::fprintf(stderr, "standin-admin: no service %s\n", TextUtil::upper(service).c_str());
        return 1;
    }
    sqlite3* db = nullptr;
    sqlite3_open_v2(home.serviceFile(service).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db, 60000);
    sqlite3_stmt* st = nullptr;
    // INSERT OR REPLACE gives an existing user of the same name the new password instead of
    // failing.
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO standin_users(name, password) VALUES(?1, ?2)", -1, &st,
                       nullptr);
    // The name is stored upper-cased, so "scott" and "SCOTT" are one user; the password is kept
    // exactly as given.
    std::string name = TextUtil::upper(user);
    sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, password.c_str(), -1, SQLITE_TRANSIENT);
    // A failed prepare leaves st null, which counts as failure and reports SQLite's message.
    bool ok = st && sqlite3_step(st) == SQLITE_DONE;
    if (!ok)
        std::fprintf(stderr, "standin-admin: %s\n", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    OracleHome home = OracleHome::ofRunningProgram();
    std::string cmd = argv[1];
    if (cmd == "create-service" && argc == 3) {
        std::string error;
        if (!home.createService(argv[2], error)) {
            std::fprintf(stderr, "standin-admin: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (cmd == "create-user" && argc == 5)
        return createUser(home, argv[2], argv[3], argv[4]);
    if (cmd == "drop-service" && argc == 3) {
        if (!home.hasService(argv[2])) {
            std::fprintf(stderr, "standin-admin: no service %s\n", TextUtil::upper(argv[2]).c_str());
            return 1;
        }
        std::string file = home.serviceFile(argv[2]);
        // The empty suffix removes the database itself; unlink results are ignored, so absent
        // companion files do no harm.
        for (const char* suffix : {"", "-wal", "-shm"})
            unlink((file + suffix).c_str());
        return 0;
    }
    if (cmd == "list-services" && argc == 2) {
        if (DIR* d = opendir(home.dataDir().c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                // "ORCL.db" prints "ORCL"; the size check skips a bare ".db".
                if (n.size() > 3 && n.compare(n.size() - 3, 3, ".db") == 0)
                    std::printf("%s\n", n.substr(0, n.size() - 3).c_str());
            }
            closedir(d);
        }
        return 0;
    }
    return usage();
}
