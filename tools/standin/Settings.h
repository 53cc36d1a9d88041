#pragma once

#include <map>
#include <optional>
#include <string>

// The SET options a session carries; defaults are those of a fresh SQL*Plus.
struct Settings
{
    bool echo = false;
    bool feedbackOn = true;
    int feedbackRows = 6; // "n rows selected." only from this many rows on
    bool heading = true;
    int pagesize = 14;
    int linesize = 80;
    int numwidth = 10;
    bool verify = true;
    bool termout = true;
    bool serveroutput = false;
    bool defineOn = true;
    char defineChar = '&';
    bool sqlblanklines = false;
    std::string colsep = " ";

    // COLUMN settings, by upper-cased column name.
    struct Column
    {
        bool noprint = false;
        std::optional<std::string> heading;
        int width = 0;          // FORMAT An
        std::string numberMask; // FORMAT 999,990.99
        std::string newValue;   // NEW_VALUE variable
        std::string oldValue;   // OLD_VALUE variable
    };
    std::map<std::string, Column> columns;
};
