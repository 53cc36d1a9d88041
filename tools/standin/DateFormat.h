#pragma once

#include <optional>
#include <string>

// Dates are stored as 'YYYY-MM-DD HH:MM:SS' text; this converts to and from Oracle format masks.
class DateFormat
{
public:
    struct Fields
    {
        int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    };

    static std::optional<Fields> parseStored(const std::string& text);
    static std::string toStored(const Fields& f);
    // Parses text with an Oracle mask (YYYY, RR, MM, MON, DD, HH24, MI, SS, ...).
    static std::optional<Fields> parse(const std::string& text, const std::string& mask);
    static std::string format(const Fields& f, const std::string& mask);
    // The session default, DD-MON-RR.
    static const char* defaultMask() { return "DD-MON-RR"; }

    // Days since a fixed origin, the time of day as a fraction: differences are Oracle's date
    // arithmetic.
    static double toDays(const Fields& f);
    static Fields fromDays(double days);
    static int daysInMonth(int year, int month);
    // 1 = Sunday ... 7 = Saturday.
    static int dayOfWeek(const Fields& f);
    static int dayOfYear(const Fields& f);
};
