/*
 * Converts dates between text and a Fields record of year, month, day, hour, minute and second,
 * and between Fields and a day count. parseStored and toStored handle the fixed "YYYY-MM-DD
 * HH:MI:SS" text. parse and format walk a mask such as "DD-MON-YYYY" element by element. At each
 * position matchElement picks the element, and the month and day name tables supply the words.
 * toDays and fromDays map Fields to and from days since 1970-01-01, with the time of day as a
 * fraction, and dayOfWeek builds on toDays.
 */
#include "DateFormat.h"

#include "TextUtil.h"

#include <cctype>
#include <cmath>
#include <cstdio>

namespace {

// Indexed by month - 1. At each index parse tries the full name in kMonthNames before this
// abbreviation; format uses this table for MON and kMonthNames for MONTH.
const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* kMonthNames[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                             "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
// Indexed by dayOfWeek - 1, so index 0 is Sunday, matching dayOfWeek's 1 for Sunday.
const char* kDays[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
const char* kDayNames[] = {"SUNDAY", "MONDAY", "TUESDAY", "WEDNESDAY", "THURSDAY", "FRIDAY", "SATURDAY"};

// Mask elements, longest first so that HH24 wins over HH.
const char* kElements[] = {"TZH", "TZM", "TZR", "TZD", "YYYY", "RRRR", "HH24", "HH12", "MONTH", "YYY", "DDD",
                           "DAY", "FF9", "FF6", "FF3", "FF",   "YY",   "RR",   "MM",   "MON",   "DY",  "DD",
                           "HH",  "MI",  "SS",  "AM",  "PM",   "A.M.", "P.M.", "FM",   "Q",     "D",   "Y"};

// Returns the first table entry that is a prefix of the mask at i, so the table order decides
// between overlapping elements. An empty result makes parse treat the character as a separator and
// format copy it as it is.
std::string matchElement(const std::string& upperMask, size_t i)
{
    for (const char* e : kElements)
        if (upperMask.compare(i, std::char_traits<char>::length(e), e) == 0)
            return e;
    return {};
}

// Reads at most maxDigits digits and moves i past them. Returns false without moving i when no
// digit is at i. With maxDigits 2, "0512" gives 5 and leaves i on "12".
bool readNumber(const std::string& s, size_t& i, int maxDigits, int& out)
{
    size_t b = i;
    while (i < s.size() && i - b < size_t(maxDigits) && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i;
    if (i == b)
        return false;
    out = std::stoi(s.substr(b, i - b));
    return true;
}

// Range check only: month 1..12, day up to the table's count for that month, hour below 24, minute
// and second below 60.
bool valid(const DateFormat::Fields& f)
{
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= days[f.month - 1] && f.hour < 24 &&
           f.minute < 60 && f.second < 60;
}

} // namespace

std::optional<DateFormat::Fields> DateFormat::parseStored(const std::string& t)
{
    Fields f;
    // sscanf reports how many numbers it converted: 3 for "2024-05-01", 6 with a time. A time cut
    // short (4 or 5) is rejected. With 3, the time fields keep the values Fields starts with.
    int n =
        std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
    if (n != 3 && n != 6)
        return std::nullopt;
    // Requires a four-digit year: "24-05-01" scans as three numbers but fails here because index 4
    // is not a dash.
    if (t.size() < 10 || t[4] != '-')
        return std::nullopt;
    return valid(f) ? std::optional<Fields>(f) : std::nullopt;
}

std::string DateFormat::toStored(const Fields& f)
{
    char buf[32];
    // Always writes the time, so parseStored reads it back with n == 6. For example,
    // {2024,5,1,9,3,0} becomes "2024-05-01 09:03:00".
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return buf;
}

std::optional<DateFormat::Fields> DateFormat::parse(const std::string& text, const std::string& mask)
{
    Fields f;
    // Both are uppercased, so elements and month names match whatever case the caller used.
    std::string m = TextUtil::upper(mask);
    std::string t = TextUtil::upper(text);
    // i walks the mask and j the text; they move independently.
    size_t i = 0, j = 0;
    while (i < m.size()) {
        std::string e = matchElement(m, i);
        if (e.empty()) {
            // Separators in the mask match any separator in the text.
            if (j < t.size() && !std::isalnum(static_cast<unsigned char>(t[j])))
                ++j;
            // A mask separator with no separator at j consumes no text, so "DD-MM" also reads
            // "0105".
            ++i;
            continue;
        }
        i += e.size();
        bool ok = true;
        if (e == "YYYY" || e == "RRRR") {
            ok = readNumber(t, j, 4, f.year);
        } else if (e == "YY" || e == "RR") {
            ok = readNumber(t, j, 2, f.year);
            if (ok)
                f.year += (e == "RR" && f.year >= 50) ? 1900 : 2000;
        } else if (e == "MM") {
            ok = readNumber(t, j, 2, f.month);
        } else if (e == "MON" || e == "MONTH") {
            ok = false;
            // At each month the full name is tried first, so "MARCH" is consumed whole instead of
            // leaving "CH" behind. Either form is accepted for both MON and MONTH.
            for (int k = 0; k < 12 && !ok; ++k) {
                std::string full = kMonthNames[k];
                if (t.compare(j, full.size(), full) == 0) {
                    f.month = k + 1;
                    j += full.size();
                    ok = true;
                } else if (t.compare(j, 3, kMonths[k]) == 0) {
                    f.month = k + 1;
                    j += 3;
                    ok = true;
                }
            }
        } else if (e == "DD") {
            ok = readNumber(t, j, 2, f.day);
        } else if (e == "HH24" || e == "HH" || e == "HH12") {
            // 12-hour values are stored as read. A later AM/PM element shifts them, which only
            // works when the mask puts the hour first.
            ok = readNumber(t, j, 2, f.hour);
        } else if (e == "MI") {
            ok = readNumber(t, j, 2, f.minute);
        } else if (e == "SS") {
            ok = readNumber(t, j, 2, f.second);
        } else if (e.rfind("FF", 0) == 0) {
            while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
                ++j; // fractions of a second are not kept
        } else if (e == "AM" || e == "PM" || e == "A.M." || e == "P.M.") {
            // Skips two characters for AM/PM and four otherwise, for A.M./P.M. "12 AM" becomes
            // hour 0 and "01 PM" becomes hour 13.
            bool pm = t.compare(j, 1, "P") == 0;
            j += t.compare(j, 2, "AM") == 0 || t.compare(j, 2, "PM") == 0 ? 2 : 4;
            if (pm && f.hour < 12)
                f.hour += 12;
            if (!pm && f.hour == 12)
                f.hour = 0;
        } else if (e == "DY" || e == "DAY") {
            // Day names are skipped, not checked against the date. No match leaves j where it was
            // and still counts as success.
            for (int k = 0; k < 7; ++k) {
                std::string full = kDayNames[k];
                if (t.compare(j, full.size(), full) == 0) {
                    j += full.size();
                    break;
                }
                if (t.compare(j, 3, kDays[k]) == 0) {
                    j += 3;
                    break;
                }
            }
        } else if (e == "FM") {
        } else if (e == "TZH" || e == "TZM" || e == "TZR" || e == "TZD") {
            // Time zones are read and not kept (times are not converted).
            if (j < t.size() && (t[j] == '+' || t[j] == '-'))
                ++j;
            // TZR also takes colons, so "+05:30" is passed over whole. With TZH only "05" goes,
            // and the mask's ':' and TZM handle the rest.
            while (j < t.size() && (std::isalnum(static_cast<unsigned char>(t[j])) || t[j] == '/' ||
                                    t[j] == '_' || (e == "TZR" && t[j] == ':')))
                ++j;
        } else {
            int ignored = 0;
            // DDD, D, Q, Y and YYY are read only to move past them. DDD takes up to three digits
            // and the others take one.
            ok = readNumber(t, j, e == "DDD" ? 3 : 1, ignored);
        }
        if (!ok)
            return std::nullopt;
    }
    // Anything but whitespace left in the text after the mask ends, or any out-of-range field,
    // rejects the whole text.
    if (TextUtil::trim(t.substr(std::min(j, t.size()))).size() > 0 || !valid(f))
        return std::nullopt;
    return f;
}

std::string DateFormat::format(const Fields& f, const std::string& mask)
{
    std::string m = TextUtil::upper(mask);
    std::string out;
    char buf[32];
    size_t i = 0;
    // Each FM toggles the flag, so a second FM turns padding back on.
    bool fill = true; // FM switches padding off
    while (i < m.size()) {
        // Quotes are looked for in the mask as written. An unclosed quote copies the rest of the
        // mask and ends the loop.
        if (mask[i] == '"') {
            // Quoted text is copied as it is.
            size_t close = mask.find('"', i + 1);
            out += mask.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? m.size() : close + 1;
            continue;
        }
        std::string e = matchElement(m, i);
        if (e.empty()) {
            out += mask[i++];
            continue;
        }
        // Month and day names follow the case the mask is written in: Mon, MON, mon.
        const bool lowerFirst = std::islower(static_cast<unsigned char>(mask[i]));
        // "Mon" gives "May", "mon" gives "may", and "MON" gives "MAY".
        const bool lowerRest = i + 1 < mask.size() && std::islower(static_cast<unsigned char>(mask[i + 1]));
        i += e.size();
        auto cased = [&](std::string word) {
            for (size_t k = 0; k < word.size(); ++k)
                if ((k == 0 && lowerFirst) || (k > 0 && lowerRest))
                    word[k] = char(std::tolower(static_cast<unsigned char>(word[k])));
            return word;
        };
        auto number = [&](int v, int width) {
            // With fill, the value is zero-padded to width. Year 5 under YYYY gives "0005", or "5"
            // after FM.
            std::snprintf(buf, sizeof buf, fill ? "%0*d" : "%d", width, v);
            return std::string(buf);
        };
        if (e == "FM") {
            fill = !fill;
            continue;
        }
        if (e == "YYYY" || e == "RRRR")
            out += number(f.year, 4);
        else if (e == "YYY")
            out += number(f.year % 1000, 3);
        else if (e == "YY" || e == "RR")
            out += number(f.year % 100, 2);
        else if (e == "Y")
            out += number(f.year % 10, 1);
        else if (e == "MM")
            out += number(f.month, 2);
        else if (e == "MON")
            out += cased(kMonths[f.month - 1]);
        else if (e == "MONTH") {
            // Padded to nine characters, the length of SEPTEMBER and WEDNESDAY, so "MAY" becomes
            // "MAY" plus six spaces unless FM is on.
            std::snprintf(buf, sizeof buf, fill ? "%-9s" : "%s", kMonthNames[f.month - 1]);
            out += cased(buf);
        } else if (e == "DD")
            out += number(f.day, 2);
        else if (e == "DDD")
            out += number(dayOfYear(f), 3);
        else if (e == "D")
            out += number(dayOfWeek(f), 1);
        else if (e == "DY")
            out += cased(kDays[dayOfWeek(f) - 1]);
        else if (e == "DAY") {
            std::snprintf(buf, sizeof buf, fill ? "%-9s" : "%s", kDayNames[dayOfWeek(f) - 1]);
            out += cased(buf);
        } else if (e == "Q")
            out += number((f.month - 1) / 3 + 1, 1);
        else if (e == "HH24")
            out += number(f.hour, 2);
        else if (e == "HH" || e == "HH12")
            out += number(f.hour % 12 == 0 ? 12 : f.hour % 12, 2);
        else if (e == "MI")
            out += number(f.minute, 2);
        else if (e == "SS")
            out += number(f.second, 2);
        else if (e.rfind("FF", 0) == 0)
            out += std::string(e.size() > 2 ? size_t(e[2] - '0') : 6, '0');
        else if (e == "AM" || e == "PM")
            out += f.hour < 12 ? "AM" : "PM";
        else if (e == "A.M." || e == "P.M.")
            out += f.hour < 12 ? "A.M." : "P.M.";
        else if (e == "TZH")
            out += "+00";
        else if (e == "TZM")
            out += "00";
        else if (e == "TZR")
            out += "+00:00";
        else if (e == "TZD")
            out += "UTC";
    }
    return out;
}

int DateFormat::daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Gregorian leap rule: 2000 is a leap year and 1900 is not. The modulo keeps the index inside
    // the table.
    return month == 2 && leap ? 29 : days[(month - 1) % 12];
}

double DateFormat::toDays(const Fields& f)
{
    // Days from civil (proleptic Gregorian), after Howard Hinnant's algorithm.
    int y = f.year - (f.month <= 2 ? 1 : 0);
    // Worked for 1970-01-01: y=1969, era=4, yoe=369, mp=10, doy=306, doe=135080. Then
    // 4*146097+135080-719468 = 0, so day 0 is 1970-01-01. The y - 399 makes the division round
    // down for negative years.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    // Months are counted from March, so February comes last and a leap day falls at the end of the
    // counted year.
    const int mp = (f.month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + f.day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long days = long(era) * 146097 + doe - 719468;
    // The time is a fraction of a day: 12:00:00 adds 0.5.
    return double(days) + (f.hour * 3600 + f.minute * 60 + f.second) / 86400.0;
}

DateFormat::Fields DateFormat::fromDays(double value)
{
    long days = long(std::floor(value));
    // Rounds to the nearest second. A fraction that rounds up to 86400 carries into the next day
    // at 00:00:00.
    long seconds = long(std::llround((value - double(days)) * 86400.0));
    if (seconds >= 86400) {
        ++days;
        seconds -= 86400;
    }
    long z = days + 719468;
    // Inverse of toDays: the day count is split into 400-year eras of 146097 days, then year,
    // March-based month and day.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    Fields f;
    f.day = int(doy - (153 * mp + 2) / 5 + 1);
    f.month = int(mp < 10 ? mp + 3 : mp - 9);
    f.year = int(yoe + era * 400 + (f.month <= 2 ? 1 : 0));
    f.hour = int(seconds / 3600);
    f.minute = int(seconds / 60 % 60);
    f.second = int(seconds % 60);
    return f;
}

int DateFormat::dayOfWeek(const Fields& f)
{
    Fields midnight = f;
    midnight.hour = midnight.minute = midnight.second = 0;
    // Time is cleared first, so the truncation to long does not depend on the time of day.
    long days = long(toDays(midnight));
    // 1970-01-01 (day 0) was a Thursday.
    return int(((days % 7) + 7 + 4) % 7) + 1;
}

int DateFormat::dayOfYear(const Fields& f)
{
    int n = f.day;
    // Adds the full months before this one: March 1 in a leap year gives 31+29+1 = 61.
    for (int m = 1; m < f.month; ++m)
        n += daysInMonth(f.year, m);
    return n;
}
