#pragma once

#include <string>

// A logon as SQL*Plus takes it: user[/password][@service], /nolog, optional AS SYSDBA.
struct ConnectString
{
    std::string user;
    std::string password;
    std::string service;
    bool hasPassword = false;
    bool nolog = false;

    static ConnectString parse(const std::string& text);
};
