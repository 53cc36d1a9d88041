#include "DateFormat.h"

#include "TextUtil.h"

#include <cctype>
#include <cstdio>

namespace {

const char* kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
const char* kMonthNames[] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                             "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};

// Mask elements, longest first so that HH24 wins over HH.
const char* kElements[] = {"YYYY", "RRRR", "HH24", "HH12", "MONTH", "YY", "RR",
                           "MM",   "MON",  "DD",   "HH",   "MI",    "SS"};

std::string matchElement(const std::string& upperMask, size_t i)
{
    for (const char* e : kElements)
        if (upperMask.compare(i, std::char_traits<char>::length(e), e) == 0)
            return e;
    return {};
}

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
    int n =
        std::sscanf(t.c_str(), "%d-%d-%d %d:%d:%d", &f.year, &f.month, &f.day, &f.hour, &f.minute, &f.second);
    if (n != 3 && n != 6)
        return std::nullopt;
    if (t.size() < 10 || t[4] != '-')
        return std::nullopt;
    return valid(f) ? std::optional<Fields>(f) : std::nullopt;
}

std::string DateFormat::toStored(const Fields& f)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return buf;
}

std::optional<DateFormat::Fields> DateFormat::parse(const std::string& text, const std::string& mask)
{
    Fields f;
    std::string m = TextUtil::upper(mask);
    std::string t = TextUtil::upper(text);
    size_t i = 0, j = 0;
    while (i < m.size()) {
        std::string e = matchElement(m, i);
        if (e.empty()) {
            // Separators in the mask match any separator in the text.
            if (j < t.size() && !std::isalnum(static_cast<unsigned char>(t[j])))
                ++j;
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
            ok = readNumber(t, j, 2, f.hour);
        } else if (e == "MI") {
            ok = readNumber(t, j, 2, f.minute);
        } else if (e == "SS") {
            ok = readNumber(t, j, 2, f.second);
        }
        if (!ok)
            return std::nullopt;
    }
    if (TextUtil::trim(t.substr(std::min(j, t.size()))).size() > 0 || !valid(f))
        return std::nullopt;
    return f;
}

std::string DateFormat::format(const Fields& f, const std::string& mask)
{
    std::string m = TextUtil::upper(mask);
    std::string out;
    char buf[16];
    size_t i = 0;
    while (i < m.size()) {
        std::string e = matchElement(m, i);
        if (e.empty()) {
            out += mask[i++];
            continue;
        }
        i += e.size();
        if (e == "YYYY" || e == "RRRR")
            std::snprintf(buf, sizeof buf, "%04d", f.year);
        else if (e == "YY" || e == "RR")
            std::snprintf(buf, sizeof buf, "%02d", f.year % 100);
        else if (e == "MM")
            std::snprintf(buf, sizeof buf, "%02d", f.month);
        else if (e == "MON")
            std::snprintf(buf, sizeof buf, "%s", kMonths[f.month - 1]);
        else if (e == "MONTH")
            std::snprintf(buf, sizeof buf, "%-9s", kMonthNames[f.month - 1]);
        else if (e == "DD")
            std::snprintf(buf, sizeof buf, "%02d", f.day);
        else if (e == "HH24")
            std::snprintf(buf, sizeof buf, "%02d", f.hour);
        else if (e == "HH" || e == "HH12")
            std::snprintf(buf, sizeof buf, "%02d", f.hour % 12 == 0 ? 12 : f.hour % 12);
        else if (e == "MI")
            std::snprintf(buf, sizeof buf, "%02d", f.minute);
        else
            std::snprintf(buf, sizeof buf, "%02d", f.second);
        out += buf;
    }
    return out;
}
