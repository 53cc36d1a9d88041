#pragma once

#include <string>

// The folder tree the client lives in: <home>/bin/<exe>, <home>/oradata/<SERVICE>.db.
class OracleHome
{
public:
    // The home of the running executable: the parent of the folder holding it.
    static OracleHome ofRunningProgram();

    explicit OracleHome(std::string root) : root_(std::move(root)) {}

    const std::string& root() const { return root_; }
    std::string dataDir() const { return root_ + "/oradata"; }
    // Service names are matched case-insensitively, as TNS aliases are.
    std::string serviceFile(const std::string& service) const;
    bool hasService(const std::string& service) const;

    // Creates the database with its dictionary tables and the SYSTEM account.
    bool createService(const std::string& service, std::string& error) const;

private:
    std::string root_;
};
