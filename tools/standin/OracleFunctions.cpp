/*
 * Registers Oracle-style SQL functions on a SQLite connection so that statements written for the
 * server can run against SQLite. Dates travel between these functions as text in the stored form
 * that DateFormat parses and writes, and intervals travel as text such as "+01-06". Each function
 * first checks for that date text and otherwise falls back to number or plain-text handling.
 * Errors are raised with the ORA- code and message as SQLite error text. The ServiceDb handed to
 * install is the user data of SYS_CONTEXT, STANDIN_NEXTVAL and STANDIN_CURRVAL; NEXTVAL writes the
 * session's currvals map, which CURRVAL only reads, so NEXTVAL must run first for a name.
 */
#include "OracleFunctions.h"

#include "DateFormat.h"
#include "ServiceDb.h"
#include "TextUtil.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

// Reads any value as UTF-8 text; SQL NULL comes back from sqlite3_value_text as a null pointer and
// becomes the empty string here, so callers that must tell NULL from '' check the value type
// first.
std::string text(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? reinterpret_cast<const char*>(t) : "";
}

// SQLITE_TRANSIENT makes SQLite copy the bytes before returning, so the caller's temporary string
// may be destroyed right after; the explicit length keeps any embedded zero bytes.
void resultText(sqlite3_context* ctx, const std::string& s)
{
    sqlite3_result_text(ctx, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

void nvl(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // The chosen argument is handed back as it is, keeping its own storage type; only a true SQL
    // NULL in the first argument selects the second.
    sqlite3_result_value(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? a[1] : a[0]);
}

void nvl2(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // NULL first argument picks the third argument, anything else the second; the second and third
    // are never compared or converted.
    sqlite3_result_value(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? a[2] : a[1]);
}

bool sameValue(sqlite3_value* x, sqlite3_value* y)
{
    // Two NULLs count as equal, and one NULL never equals a non-NULL value.
    bool xn = sqlite3_value_type(x) == SQLITE_NULL, yn = sqlite3_value_type(y) == SQLITE_NULL;
    if (xn || yn)
        return xn && yn; // DECODE treats two NULLs as equal
    // The numeric check applies SQLite's numeric affinity, so 1 and the text '1.0' both read as
    // 1.0 and match; when either side is non-numeric text the comparison is byte-wise, so 'a' and
    // 'A' differ.
    int tx = sqlite3_value_numeric_type(x), ty = sqlite3_value_numeric_type(y);
    if ((tx == SQLITE_INTEGER || tx == SQLITE_FLOAT) && (ty == SQLITE_INTEGER || ty == SQLITE_FLOAT))
        return sqlite3_value_double(x) == sqlite3_value_double(y);
    return text(x) == text(y);
}

void decode(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    // Arguments are expr, then search/result pairs, then an optional default; fewer than three
    // arguments leaves no complete pair.
    if (n < 3) {
        sqlite3_result_error(ctx, "ORA-00938: not enough arguments for function", -1);
        return;
    }
    int i = 1;
    // Walks pairs while both members exist. With n = 6 the pairs (1,2) and (3,4) are tried, then i
    // = 5 < 6 so a[5] is the default; with n = 5 the loop ends at i = 5 == n and the result is
    // NULL.
    for (; i + 1 < n; i += 2)
        if (sameValue(a[0], a[i])) {
            sqlite3_result_value(ctx, a[i + 1]);
            return;
        }
    if (i < n)
        sqlite3_result_value(ctx, a[i]);
    else
        sqlite3_result_null(ctx);
}

void pad(sqlite3_context* ctx, int n, sqlite3_value** a, bool left)
{
    // Shared body of LPAD and RPAD. A NULL string, a width of zero or less, or an empty fill all
    // give NULL.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]);
    long long width = sqlite3_value_int64(a[1]);
    std::string fill = n > 2 ? text(a[2]) : " ";
    if (width <= 0 || fill.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    size_t w = size_t(width);
    // Width is counted in display columns from TextUtil, not bytes. A string already at or over
    // the width is cut to that many columns on the right for both LPAD and RPAD, so LPAD('abcdef',
    // 3) is 'abc'.
    if (TextUtil::displayWidth(s) >= w) {
        resultText(ctx, TextUtil::takeColumns(s, w));
        return;
    }
    std::string padding;
    // Repeats the fill until it covers the gap, then trims the excess. Example: s = 'ab', width 6,
    // fill 'xyz': 'xyz' gives 3 + 2 = 5 < 6, 'xyzxyz' stops the loop, trimming to 4 columns leaves
    // 'xyzx', and LPAD returns 'xyzxab'.
    while (TextUtil::displayWidth(padding) + TextUtil::displayWidth(s) < w)
        padding += fill;
    padding = TextUtil::takeColumns(padding, w - TextUtil::displayWidth(s));
    resultText(ctx, left ? padding + s : s + padding);
}

void lpad(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    pad(ctx, n, a, true);
}

void rpad(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    pad(ctx, n, a, false);
}

void concat(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // NULL arguments read as empty text, so CONCAT(NULL, 'a') is 'a' and two NULLs give empty text
    // rather than NULL.
    resultText(ctx, text(a[0]) + text(a[1]));
}

// TRUNC / ROUND of a date to a format: DD (the default), MM/MON/MONTH, YYYY/YEAR, Q, HH, MI, IW/D/DAY.
DateFormat::Fields dateTo(DateFormat::Fields d, const std::string& format, bool round)
{
    // The format is trimmed and upper-cased, so ' mon ' takes the month branch; a format that
    // matches no branch falls through to the day rounding at the end.
    std::string f = TextUtil::upper(TextUtil::trim(format));
    using DF = DateFormat;
    // Seconds of 30 or more round up by adding one minute (60/86400 of a day) to the time with
    // seconds cleared; toDays and fromDays carry into the hour, day, month and year, so 23:59:45
    // rounds to 00:00:00 of the next day.
    if (f == "MI") {
        if (round && d.second >= 30)
            return DF::fromDays(DF::toDays({d.year, d.month, d.day, d.hour, d.minute, 0}) + 60 / 86400.0);
        d.second = 0;
        return d;
    }
    // Minutes of 30 or more round up by one hour (1/24 of a day); seconds are not looked at, so
    // 10:29:59 rounds to 10:00:00.
    if (f == "HH" || f == "HH12" || f == "HH24") {
        if (round && d.minute >= 30)
            return DF::fromDays(DF::toDays({d.year, d.month, d.day, d.hour, 0, 0}) + 1 / 24.0);
        d.minute = d.second = 0;
        return d;
    }
    // The date at midnight, shared by the week and default branches below.
    DF::Fields day = {d.year, d.month, d.day, 0, 0, 0};
    if (f == "MM" || f == "MON" || f == "MONTH" || f == "RM") {
        DF::Fields first = {d.year, d.month, 1, 0, 0, 0};
        // Month rounding breaks at day 16: day 16 of month 3 becomes the 1st of month 4, and day
        // 15 stays in month 3. Month 12 rolls over into month 1 of the next year.
        if (round && d.day >= 16)
            return d.month == 12 ? DF::Fields{d.year + 1, 1, 1, 0, 0, 0}
                                 : DF::Fields{d.year, d.month + 1, 1, 0, 0, 0};
        return first;
    }
    if (f == "YYYY" || f == "YEAR" || f == "YYY" || f == "YY" || f == "Y" || f == "SYYYY" || f == "SYEAR" ||
        f == "RRRR" || f == "RR") {
        // Year formats round up from month 7 onward to month 1 of the next year; months 1 to 6 go
        // back to month 1 of the same year.
        if (round && d.month >= 7)
            return {d.year + 1, 1, 1, 0, 0, 0};
        return {d.year, 1, 1, 0, 0, 0};
    }
    if (f == "Q") {
        // first is the quarter's opening month, e.g. month 5 gives (4 / 3) * 3 + 1 = 4. Rounding
        // up needs the quarter's third month, or its second month from day 16 on: day 16 of month
        // 5 goes to month 7, and the fourth quarter rolls into the next year.
        int first = (d.month - 1) / 3 * 3 + 1;
        if (round && (d.month > first + 1 || (d.month == first + 1 && d.day >= 16)))
            return first + 3 > 12 ? DF::Fields{d.year + 1, 1, 1, 0, 0, 0}
                                  : DF::Fields{d.year, first + 3, 1, 0, 0, 0};
        return {d.year, first, 1, 0, 0, 0};
    }
    if (f == "IW" || f == "D" || f == "DY" || f == "DAY" || f == "WW") {
        // The week's first day: Monday for IW, Sunday otherwise (AMERICA).
        int dow = DF::dayOfWeek(day); // 1 = Sunday
        // back is how many days to step back to the week's first day. For IW, a Wednesday (dow 4)
        // gives (4 + 5) % 7 = 2, landing on Monday, and a Sunday gives 6. The round flag is not
        // used here, so TRUNC and ROUND both return the week's start.
        int back = f == "IW" ? (dow + 5) % 7 : dow - 1;
        return DF::fromDays(DF::toDays(day) - back);
    }
    // Default DD rounding: from 12:00 onward the result is the next midnight.
    if (round && d.hour >= 12)
        return DF::fromDays(DF::toDays(day) + 1);
    return day;
}

void trunc(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    // Text in stored date form is truncated as a date, with DD as the default format. Anything
    // else, including text that only looks numeric, is truncated toward zero as a number with the
    // given count of decimal places.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
        if (auto d = DateFormat::parseStored(text(a[0]))) {
            resultText(ctx, DateFormat::toStored(dateTo(*d, n > 1 ? text(a[1]) : "DD", false)));
            return;
        }
    }
    // Examples: TRUNC(123.456, 1) gives trunc(1234.56) = 1234, then / 10 = 123.4 as a double;
    // TRUNC(-7.9) gives -7 as an integer; TRUNC(1234, -2) gives trunc(12.34) = 12, then / 0.01 =
    // 1200.
    double digits = n > 1 ? sqlite3_value_double(a[1]) : 0;
    double scale = std::pow(10.0, digits);
    double v = std::trunc(sqlite3_value_double(a[0]) * scale) / scale;
    // An integer is returned only when no decimal places remain and the magnitude is below 9e15, a
    // range where a double still holds every whole number exactly.
    if (digits <= 0 && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, static_cast<long long>(v));
    else
        sqlite3_result_double(ctx, v);
}

void mod(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // NULL in either argument gives NULL. A zero divisor returns the dividend unchanged instead of
    // dividing.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    // Both arguments integral by affinity (text '10' counts) take 64-bit %, which avoids double
    // rounding on large values. Like std::fmod below, it keeps the dividend's sign: MOD(-7, 3) is
    // -1.
    if (sqlite3_value_numeric_type(a[0]) == SQLITE_INTEGER &&
        sqlite3_value_numeric_type(a[1]) == SQLITE_INTEGER) {
        long long y = sqlite3_value_int64(a[1]);
        sqlite3_result_int64(ctx, y == 0 ? sqlite3_value_int64(a[0]) : sqlite3_value_int64(a[0]) % y);
        return;
    }
    double y = sqlite3_value_double(a[1]);
    sqlite3_result_double(ctx,
                          y == 0 ? sqlite3_value_double(a[0]) : std::fmod(sqlite3_value_double(a[0]), y));
}

void toNumber(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // Numeric affinity does the parsing: '42' gives integer 42, '4.5' gives 4.5, and 'abc' raises
    // ORA-01722. Any second argument is accepted but not read.
    int t = sqlite3_value_numeric_type(a[0]);
    if (t == SQLITE_NULL)
        sqlite3_result_null(ctx);
    else if (t == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]));
    else if (t == SQLITE_FLOAT)
        sqlite3_result_double(ctx, sqlite3_value_double(a[0]));
    else
        sqlite3_result_error(ctx, "ORA-01722: invalid number", -1);
}

void toDate(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]);
    // With a mask, only that mask is tried. Without one, the stored form is tried first and then
    // the default mask; if both fail the call raises ORA-01858. The result is always the stored
    // form.
    auto d = n > 1 ? DateFormat::parse(s, text(a[1])) : DateFormat::parseStored(s);
    if (!d && n == 1)
        d = DateFormat::parse(s, DateFormat::defaultMask());
    if (!d) {
        sqlite3_result_error(ctx, "ORA-01858: a non-numeric character was found where a numeric was expected",
                             -1);
        return;
    }
    resultText(ctx, DateFormat::toStored(*d));
}

void toChar(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]);
    // Only text holding a stored date is formatted, using the default mask when none is given.
    // Numbers and other text come back as their text unchanged, so a number format argument has no
    // effect.
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
        if (auto d = DateFormat::parseStored(s)) {
            resultText(ctx, DateFormat::format(*d, n > 1 ? text(a[1]) : DateFormat::defaultMask()));
            return;
        }
    }
    resultText(ctx, s);
}

void extreme(sqlite3_context* ctx, int n, sqlite3_value** a, bool greatest)
{
    // Any NULL argument ends the scan with NULL. With zero arguments best stays null, and the
    // result is NULL too.
    sqlite3_value* best = nullptr;
    for (int i = 0; i < n; ++i) {
        if (sqlite3_value_type(a[i]) == SQLITE_NULL) {
            sqlite3_result_null(ctx);
            return;
        }
        if (!best) {
            best = a[i];
            continue;
        }
        // Each pair is compared numerically only when both the candidate and the current best are
        // numeric by affinity; otherwise they are compared byte-wise as text. Ties keep the
        // earlier argument. GREATEST(2, '10') returns the '10' argument (10 > 2), while
        // GREATEST('b', 10) returns 'b' because '10' < 'b' as text.
        bool numeric = sqlite3_value_numeric_type(a[i]) != SQLITE_TEXT &&
                       sqlite3_value_numeric_type(best) != SQLITE_TEXT;
        bool bigger =
            numeric ? sqlite3_value_double(a[i]) > sqlite3_value_double(best) : text(a[i]) > text(best);
        bool smaller =
            numeric ? sqlite3_value_double(a[i]) < sqlite3_value_double(best) : text(a[i]) < text(best);
        if (greatest ? bigger : smaller)
            best = a[i];
    }
    if (best)
        sqlite3_result_value(ctx, best);
    else
        sqlite3_result_null(ctx);
}

void greatest(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    extreme(ctx, n, a, true);
}

void least(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    extreme(ctx, n, a, false);
}

void nextval(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // The ServiceDb pointer given to install as user data; it must still be alive whenever the
    // function runs.
    auto* session = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    std::string name = text(a[0]);
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    long long value = 0;
    bool found = false;
    // A single UPDATE ... RETURNING both advances the sequence row and reports the value before
    // the increment. With next_value 5 and increment 1, the row becomes 6 and the call returns 5.
    if (sqlite3_prepare_v2(db,
                           "UPDATE standin_sequences SET next_value = next_value + increment WHERE name = ?1"
                           " RETURNING next_value - increment",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            value = sqlite3_column_int64(st, 0);
            found = true;
        }
        // Further rows, if any, are stepped through so the statement runs to completion before it
        // is finalized.
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
    }
    sqlite3_finalize(st);
    // A failed prepare or an unknown name both give ORA-02289, and currvals is left unchanged.
    if (!found) {
        sqlite3_result_error(ctx, "ORA-02289: sequence does not exist", -1);
        return;
    }
    // The value is recorded per session, so STANDIN_CURRVAL can answer without reading the table.
    session->currvals()[name] = value;
    sqlite3_result_int64(ctx, value);
}

void currval(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto* session = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    std::string name = text(a[0]);
    // Looks the name up exactly as given, with no case folding. Until NEXTVAL has succeeded for
    // that name in this session, the call raises ORA-08002.
    auto it = session->currvals().find(name);
    if (it == session->currvals().end()) {
        std::string msg = "ORA-08002: sequence " + name + ".CURRVAL is not yet defined in this session";
        sqlite3_result_error(ctx, msg.c_str(), -1);
        return;
    }
    sqlite3_result_int64(ctx, it->second);
}

// LISTAGG: the rows' values with their sort keys, ordered and joined at the end.
struct ListaggState
{
    struct Row
    {
        // Empty for a NULL measure; such rows still take part in sorting but add nothing to the
        // result.
        std::optional<std::string> value;
        // Duplicated ORDER BY values owned by the row; listaggFinal frees them after sorting.
        std::vector<sqlite3_value*> keys;
    };
    // The option string taken from the first row of the group; its layout is decoded in
    // listaggFinal.
    std::string flags;
    // Empty when the separator argument is NULL, which then joins with no separator.
    std::optional<std::string> separator;
    std::vector<Row> rows;
};

void listaggStep(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    // The aggregate context holds only a pointer, zero-filled when first allocated, so a null
    // pointer marks the group's first row. The state is heap-allocated there and owned until
    // listaggFinal. A null slot, meaning SQLite could not allocate, drops the row.
    auto** slot = static_cast<ListaggState**>(sqlite3_aggregate_context(ctx, sizeof(ListaggState*)));
    if (!slot)
        return;
    if (!*slot) {
        *slot = new ListaggState;
        (*slot)->flags = text(a[0]);
        // Flags and separator are read only on the first row; later rows' values in those
        // positions are ignored.
        if (sqlite3_value_type(a[2]) != SQLITE_NULL)
            (*slot)->separator = text(a[2]);
    }
    ListaggState::Row row;
    if (sqlite3_value_type(a[1]) != SQLITE_NULL)
        row.value = text(a[1]);
    // Argument layout: 0 flags, 1 value, 2 separator, 3 onward sort keys. Keys are duplicated
    // because argument values are valid only during this call.
    for (int i = 3; i < n; ++i)
        row.keys.push_back(sqlite3_value_dup(a[i]));
    (*slot)->rows.push_back(std::move(row));
}

int compareValues(sqlite3_value* x, sqlite3_value* y)
{
    // Three-way result whose sign is all that matters: numeric when both values are numeric by
    // affinity, otherwise std::string::compare on the text.
    int tx = sqlite3_value_numeric_type(x), ty = sqlite3_value_numeric_type(y);
    if ((tx == SQLITE_INTEGER || tx == SQLITE_FLOAT) && (ty == SQLITE_INTEGER || ty == SQLITE_FLOAT)) {
        double dx = sqlite3_value_double(x), dy = sqlite3_value_double(y);
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    return text(x).compare(text(y));
}

void listaggFinal(sqlite3_context* ctx)
{
    // Size 0 asks for the existing context without allocating, so a group that never stepped gives
    // NULL. The unique_ptr then deletes the state on every return path.
    auto** slot = static_cast<ListaggState**>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot) {
        sqlite3_result_null(ctx);
        return;
    }
    std::unique_ptr<ListaggState> state(*slot);
    // flags: [D]|E or T|count 1 or 0|key directions (AL, DF, ...)|overflow indicator
    std::vector<std::string> f;
    size_t pos = 0;
    // Splits off the first four '|' fields; whatever follows the fourth bar, further bars
    // included, is the overflow indicator. "D|T|1|DL,AF|..." gives f = D, T, 1, "DL,AF" and
    // indicator "...". Fewer bars leave the later fields empty.
    for (int part = 0; part < 4; ++part) {
        size_t bar = state->flags.find('|', pos);
        f.push_back(state->flags.substr(pos, bar - pos));
        pos = bar == std::string::npos ? state->flags.size() : bar + 1;
    }
    std::string indicator = state->flags.substr(pos);
    std::vector<std::string> dirs;
    // Key directions are two-letter codes every three characters: "DL,AF" gives DL and AF. The
    // first letter D sorts descending, and the second letter F puts NULLs first. Keys without a
    // code use AL.
    for (size_t b = 0; b < f[3].size(); b += 3)
        dirs.push_back(f[3].substr(b, 2));
    // stable_sort keeps arrival order among rows whose keys compare equal; when rows carry
    // different key counts, only the common prefix is compared.
    std::stable_sort(state->rows.begin(), state->rows.end(), [&](const auto& x, const auto& y) {
        for (size_t k = 0; k < x.keys.size() && k < y.keys.size(); ++k) {
            bool xn = sqlite3_value_type(x.keys[k]) == SQLITE_NULL,
                 yn = sqlite3_value_type(y.keys[k]) == SQLITE_NULL;
            std::string d = k < dirs.size() ? dirs[k] : "AL";
            if (xn || yn) {
                if (xn == yn)
                    continue;
                // One side NULL: with F the NULL side sorts first, otherwise the non-NULL side
                // does. For 'AF' with x NULL the result is true, so x goes before y.
                return d[1] == 'F' ? xn : yn;
            }
            int c = compareValues(x.keys[k], y.keys[k]);
            if (c != 0)
                return d[0] == 'D' ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<std::string> values;
    for (const auto& r : state->rows) {
        // DISTINCT (f[0] == "D") keeps the first occurrence in sorted order, found by linear
        // search. NULL values are skipped, and every row's keys are freed here whether or not its
        // value is kept.
        if (r.value && (f[0] != "D" || std::find(values.begin(), values.end(), *r.value) == values.end()))
            values.push_back(*r.value);
        for (auto* v : r.keys)
            sqlite3_value_free(v);
    }
    // Only NULL values in the group give NULL.
    if (values.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string sep = state->separator.value_or("");
    std::string joined = TextUtil::join(values, sep);
    // VARCHAR2 holds 4000 bytes.
    const size_t limit = 4000;
    // Over 4000 bytes, the call raises ORA-01489 unless f[1] is "T" (truncate on overflow).
    if (joined.size() > limit) {
        if (f[1] != "T") {
            sqlite3_result_error(ctx, "ORA-01489: result of string concatenation is too long", -1);
            return;
        }
        // Whole values only, then the separator, the indicator and the count of values left out.
        std::string kept;
        size_t n = 0;
        // Greedily keeps whole values while the kept text plus its ending would still fit; the
        // ending counts the values left out if this one is kept. With three 1500-byte values, ','
        // and '...': value 1 fits with ",...(2)", value 2 reaches 3001 + 7 = 3008 and fits, value
        // 3 would reach 4502, so the loop stops at n = 2.
        for (; n < values.size(); ++n) {
            std::string next = kept + (n ? sep : "") + values[n];
            std::string ending =
                sep + indicator + (f[2] == "1" ? "(" + std::to_string(values.size() - n - 1) + ")" : "");
            if (next.size() + ending.size() > limit)
                break;
            kept = next;
        }
        // Ends with the separator, the indicator and, when f[2] is "1", the count left out; the
        // example above ends in ",...(1)". If not even the first value fits, kept is empty and the
        // full count is shown.
        joined = kept + sep + indicator + (f[2] == "1" ? "(" + std::to_string(values.size() - n) + ")" : "");
    }
    resultText(ctx, joined);
}

bool isNull(sqlite3_value* v)
{
    return sqlite3_value_type(v) == SQLITE_NULL;
}

std::optional<DateFormat::Fields> dateArg(sqlite3_value* v)
{
    // Only TEXT values can be dates; a number never is, whatever its digits.
    if (sqlite3_value_type(v) != SQLITE_TEXT)
        return std::nullopt;
    return DateFormat::parseStored(text(v));
}

void round(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Dates take the same path as TRUNC with rounding turned on, and DD is the default format.
    if (auto d = dateArg(a[0])) {
        resultText(ctx, DateFormat::toStored(dateTo(*d, n > 1 ? text(a[1]) : "DD", true)));
        return;
    }
    double digits = n > 1 ? sqlite3_value_double(a[1]) : 0;
    double scale = std::pow(10.0, digits);
    double x = sqlite3_value_double(a[0]) * scale;
    // Rounds half away from zero: ROUND(-2.5) is -floor(3.0) = -3, and ROUND(1250, -2) rounds 12.5
    // up to 13 and returns the integer 1300.
    double v = (x < 0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)) / scale;
    if (digits <= 0 && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, static_cast<long long>(v));
    else
        sqlite3_result_double(ctx, v);
}

// CHR(n): the character whose AL32UTF8 bytes are n.
void chr(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Bytes come off from the low end and are each put in front, so 0xC3A9 yields C3 then A9 and
    // 65 yields one byte 'A'; zero still yields one zero byte because the loop body runs once.
    unsigned long long n = static_cast<unsigned long long>(sqlite3_value_int64(a[0]));
    std::string bytes;
    do {
        bytes.insert(bytes.begin(), char(n & 0xFF));
        n >>= 8;
    } while (n);
    resultText(ctx, bytes);
}

void appendUtf8(std::string& out, unsigned cp)
{
    // One to four UTF-8 bytes chosen by code point range; 0x4E2D encodes as E4 B8 AD.
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// UNISTR('\4E2D\6587'): UTF-16 code units written as \XXXX, \\ for a backslash.
void unistr(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]), out;
    // Holds a high surrogate (D800 to DBFF) until the low one that follows completes the pair.
    unsigned high = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            out += s[i];
            continue;
        }
        // A doubled backslash is a literal backslash; both characters are consumed.
        if (i + 1 < s.size() && s[i + 1] == '\\') {
            out += '\\';
            ++i;
            continue;
        }
        unsigned unit = 0;
        // Reads exactly four hex digits. Running past the end yields 'x', which fails the hex
        // test, so a short escape such as '\4E' raises ORA-30186.
        for (size_t k = 1; k <= 4; ++k) {
            char c = i + k < s.size() ? s[i + k] : 'x';
            if (!std::isxdigit(static_cast<unsigned char>(c))) {
                sqlite3_result_error(
                    ctx, "ORA-30186: '\\' must be followed by four hexadecimal characters or another '\\'",
                    -1);
                return;
            }
            unit = unit * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c))
                                            ? c - '0'
                                            : (std::toupper(c) - 'A' + 10));
        }
        // Skips the four digits; the loop's ++i then steps past the last of them.
        i += 4;
        if (unit >= 0xD800 && unit < 0xDC00) {
            high = unit;
            continue;
        }
        // Combines a pair: \D83D\DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as
        // four UTF-8 bytes.
        if (unit >= 0xDC00 && unit < 0xE000 && high) {
            appendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        appendUtf8(out, unit);
    }
    resultText(ctx, out);
}

// TO_TIMESTAMP: as TO_DATE; fractions of a second are not kept.
void toTimestamp(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]);
    std::optional<DateFormat::Fields> d;
    // A given mask is the only one tried. Without a mask the order is: stored form, then the
    // timestamp mask with fractions and AM/PM, then the default date mask.
    if (n > 1) {
        d = DateFormat::parse(s, text(a[1]));
    } else {
        d = DateFormat::parseStored(s);
        if (!d)
            d = DateFormat::parse(s, "DD-MON-RR HH.MI.SSXFF AM");
        if (!d)
            d = DateFormat::parse(s, DateFormat::defaultMask());
    }
    // Last resort: text cut at its first dot and parsed as the stored form, so 'YYYY-MM-DD
    // HH24:MI:SS.123' keeps everything up to the seconds. Any failure reports ORA-01830.
    if (!d) {
        // "YYYY-MM-DD HH24:MI:SS.FF" in the stored form, fractions dropped.
        auto dot = s.find('.');
        if (dot != std::string::npos)
            d = DateFormat::parseStored(s.substr(0, dot));
    }
    if (!d) {
        sqlite3_result_error(ctx, "ORA-01830: date format picture ends before converting entire input string",
                             -1);
        return;
    }
    resultText(ctx, DateFormat::toStored(*d));
}

void addMonths(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // NULL or non-date first argument, or NULL months, gives NULL.
    auto d = dateArg(a[0]);
    if (!d || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    long long months = sqlite3_value_int64(a[1]);
    // The last day of a month stays on the last day, and other days are clipped to the target
    // month's length. Day 31 of month 1 plus 1 gives day 28 of month 2 in a common year; day 30 of
    // month 4, a last day, plus 1 gives day 31 of month 5. The time of day is kept.
    bool lastDay = d->day == DateFormat::daysInMonth(d->year, d->month);
    // Months are counted from year 0 as year * 12 + (month - 1), then split back into year and
    // month.
    long long total = (long long)d->year * 12 + (d->month - 1) + months;
    DateFormat::Fields r = *d;
    r.year = int(total / 12);
    r.month = int(total % 12) + 1;
    int dim = DateFormat::daysInMonth(r.year, r.month);
    r.day = lastDay || d->day > dim ? dim : d->day;
    resultText(ctx, DateFormat::toStored(r));
}

void monthsBetween(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto x = dateArg(a[0]), y = dateArg(a[1]);
    if (!x || !y) {
        sqlite3_result_null(ctx);
        return;
    }
    // Whole months come from year and month alone. A fraction over a 31-day month is added only
    // when the days differ and are not both month ends. Day 15 vs day 1 of the same month at
    // midnight gives 14 / 31 ≈ 0.4516; day 28 of month 2 in a common year vs day 31 of month 1
    // gives exactly 1.
    double months = (x->year - y->year) * 12.0 + (x->month - y->month);
    bool bothLast = x->day == DateFormat::daysInMonth(x->year, x->month) &&
                    y->day == DateFormat::daysInMonth(y->year, y->month);
    if (x->day != y->day && !bothLast)
        months += (x->day - y->day + (x->hour - y->hour) / 24.0 + (x->minute - y->minute) / 1440.0 +
                   (x->second - y->second) / 86400.0) /
                  31.0;
    sqlite3_result_double(ctx, months);
}

void lastDay(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto d = dateArg(a[0]);
    if (!d) {
        sqlite3_result_null(ctx);
        return;
    }
    // Moves to the month's last day and keeps the time of day.
    d->day = DateFormat::daysInMonth(d->year, d->month);
    resultText(ctx, DateFormat::toStored(*d));
}

void nextDay(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto d = dateArg(a[0]);
    if (!d || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    static const char* days[] = {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"};
    // Only the first three letters are compared, case-folded, so 'monday' and 'Mon' both match;
    // targets count 1 = Sunday, as dayOfWeek does.
    std::string want = TextUtil::upper(text(a[1])).substr(0, 3);
    int target = 0;
    for (int k = 0; k < 7; ++k)
        if (want == days[k])
            target = k + 1;
    if (!target) {
        sqlite3_result_error(ctx, "ORA-01846: not a valid day of the week", -1);
        return;
    }
    int dow = DateFormat::dayOfWeek(*d);
    // ahead counts days forward to the target weekday. Zero means the same weekday, which jumps a
    // full week, so the result is always later. From a Wednesday (4) to 'FRI' (6), ahead is 2.
    int ahead = (target - dow + 7) % 7;
    resultText(ctx, DateFormat::toStored(DateFormat::fromDays(DateFormat::toDays(*d) + (ahead ? ahead : 7))));
}

// Interval text as Oracle shows it: +YY-MM (year to month), +DDDDDDDDD HH:MI:SS.FFFFFFFFF (day to
// second). Returns months or days in the one that matches.
bool yearMonth(const std::string& t, long long& months)
{
    std::smatch m;
    // Accepts optional sign, years, a hyphen and months, with surrounding spaces.
    static const std::regex re(R"(^\s*([+-])?(\d+)-(\d+)\s*$)");
    if (!std::regex_match(t, m, re))
        return false;
    // '1-6' gives 18 and '-2-3' gives -27. Months are not range-checked, so '1-15' gives 27.
    months = std::stoll(m[2]) * 12 + std::stoll(m[3]);
    if (m[1] == "-")
        months = -months;
    return true;
}

bool daySecond(const std::string& t, double& days)
{
    std::smatch m;
    // Needs exactly one space between days and time, and the fraction is optional.
    static const std::regex re(R"(^\s*([+-])?(\d+) (\d+):(\d+):(\d+)(\.\d+)?\s*$)");
    if (!std::regex_match(t, m, re))
        return false;
    // The fraction group keeps its dot, so stod('.5') is 0.5. '+000000001 12:00:00.5' gives 1 +
    // 43200.5 / 86400 days.
    days = std::stod(m[2]) + (std::stod(m[3]) * 3600 + std::stod(m[4]) * 60 + std::stod(m[5]) +
                              (m[6].matched ? std::stod(m[6]) : 0.0)) /
                                 86400.0;
    if (m[1] == "-")
        days = -days;
    return true;
}

DateFormat::Fields plusMonths(DateFormat::Fields d, long long months)
{
    // Same year * 12 + month arithmetic as addMonths, but the day is only clipped, with no
    // last-day rule: day 30 of month 4 plus one month stays day 30.
    long long total = (long long)d.year * 12 + (d.month - 1) + months;
    d.year = int(total / 12);
    d.month = int(total % 12) + 1;
    d.day = std::min(d.day, DateFormat::daysInMonth(d.year, d.month));
    return d;
}

std::string ymText(long long months)
{
    char buf[32];
    // 18 gives "+01-06" and -27 gives "-02-03"; years wider than two digits print in full.
    std::snprintf(buf, sizeof buf, "%c%02lld-%02lld", months < 0 ? '-' : '+', std::llabs(months) / 12,
                  std::llabs(months) % 12);
    return buf;
}

std::string dsText(double days)
{
    // Rounded to whole seconds first, so the nine fraction digits are always zeros: 1.5 days is
    // 129600 s and prints as "+000000001 12:00:00.000000000".
    long long s = (long long)std::llround(days * 86400.0);
    long long abs = std::llabs(s);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%c%09lld %02lld:%02lld:%02lld.000000000", s < 0 ? '-' : '+', abs / 86400,
                  abs / 3600 % 24, abs / 60 % 60, abs % 60);
    return buf;
}

// A date moved by a number of days or an interval; nullopt when y is neither.
std::optional<std::string> moved(const DateFormat::Fields& d, sqlite3_value* y, int sign)
{
    // Interval text is tried first, year-month before day-second.
    if (sqlite3_value_type(y) == SQLITE_TEXT) {
        std::string t = text(y);
        long long months = 0;
        double days = 0;
        if (yearMonth(t, months)) {
            // Unlike ADD_MONTHS, a month interval keeps the day: 31 January + 1 month is no date.
            DateFormat::Fields r = plusMonths(d, sign * months);
            // A clipped day means the target month is too short for the day. The text "ORA-01839"
            // is returned as a marker that both callers check before treating the result as a
            // date.
            if (r.day != d.day)
                return std::string("ORA-01839");
            return DateFormat::toStored(r);
        }
        if (daySecond(t, days))
            return DateFormat::toStored(DateFormat::fromDays(DateFormat::toDays(d) + sign * days));
    }
    // Other text that is not numeric by affinity gives nullopt, which callers report as ORA-00932;
    // text such as '1.5' counts as 1.5 days.
    if (sqlite3_value_numeric_type(y) == SQLITE_TEXT)
        return std::nullopt;
    // Fractional days carry a time: adding 0.5 moves the date 12 hours forward.
    return DateFormat::toStored(DateFormat::fromDays(DateFormat::toDays(d) + sign * sqlite3_value_double(y)));
}

// date + n, date - n, date - date: Oracle's date arithmetic; numbers go on as numbers.
void dateAdd(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // NULL on either side gives NULL before any type check.
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto x = dateArg(a[0]), y = dateArg(a[1]);
    if (x && y) {
        sqlite3_result_error(ctx, "ORA-00975: date + date not allowed", -1);
        return;
    }
    // A date on either side works, so 1 + date moves the date just as date + 1 does.
    if (x || y) {
        auto r = moved(x ? *x : *y, x ? a[1] : a[0], 1);
        if (r && *r == "ORA-01839")
            sqlite3_result_error(ctx, "ORA-01839: date not valid for month specified", -1);
        else if (r)
            resultText(ctx, *r);
        else
            sqlite3_result_error(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got CHAR", -1);
        return;
    }
    // Neither side is a date: plain addition, with two integral values added in 64 bits;
    // non-numeric text raises ORA-01722.
    if (sqlite3_value_numeric_type(a[0]) == SQLITE_INTEGER &&
        sqlite3_value_numeric_type(a[1]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]) + sqlite3_value_int64(a[1]));
    else if (sqlite3_value_numeric_type(a[0]) == SQLITE_TEXT ||
             sqlite3_value_numeric_type(a[1]) == SQLITE_TEXT)
        sqlite3_result_error(ctx, "ORA-01722: invalid number", -1);
    else
        sqlite3_result_double(ctx, sqlite3_value_double(a[0]) + sqlite3_value_double(a[1]));
}

void dateSub(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    auto x = dateArg(a[0]), y = dateArg(a[1]);
    if (x && y) {
        // Date minus date gives days, as an integer when whole and as a double otherwise: a gap of
        // 2 days and 12 hours gives 2.5.
        double diff = DateFormat::toDays(*x) - DateFormat::toDays(*y);
        if (diff == std::floor(diff))
            sqlite3_result_int64(ctx, (long long)diff);
        else
            sqlite3_result_double(ctx, diff);
        return;
    }
    if (x) {
        // The sign of -1 runs interval or number subtraction through the same code as addition.
        auto r = moved(*x, a[1], -1);
        if (r && *r == "ORA-01839")
            sqlite3_result_error(ctx, "ORA-01839: date not valid for month specified", -1);
        else if (r)
            resultText(ctx, *r);
        else
            sqlite3_result_error(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got CHAR", -1);
        return;
    }
    // A number minus a date is not allowed.
    if (y) {
        sqlite3_result_error(ctx, "ORA-00932: inconsistent datatypes: expected NUMBER got DATE", -1);
        return;
    }
    if (sqlite3_value_numeric_type(a[0]) == SQLITE_INTEGER &&
        sqlite3_value_numeric_type(a[1]) == SQLITE_INTEGER)
        sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]) - sqlite3_value_int64(a[1]));
    else if (sqlite3_value_numeric_type(a[0]) == SQLITE_TEXT ||
             sqlite3_value_numeric_type(a[1]) == SQLITE_TEXT)
        sqlite3_result_error(ctx, "ORA-01722: invalid number", -1);
    else
        sqlite3_result_double(ctx, sqlite3_value_double(a[0]) - sqlite3_value_double(a[1]));
}

// Text as Oracle writes a value it joins: numbers without a leading zero, dates in DD-MON-RR.
std::string asText(sqlite3_value* v)
{
    std::string s = text(v);
    // SQLite's text for a float is trimmed to Oracle's look: trailing zeros after the point are
    // dropped, then a bare point, then a leading zero. 3.0 becomes '3', 0.50 becomes '.5', and
    // -0.25 becomes '-.25'. Exponent forms are not trimmed.
    if (sqlite3_value_type(v) == SQLITE_FLOAT) {
        if (s.find('.') != std::string::npos && s.find_first_of("eE") == std::string::npos) {
            while (!s.empty() && s.back() == '0')
                s.pop_back();
            if (!s.empty() && s.back() == '.')
                s.pop_back();
        }
        if (s.rfind("0.", 0) == 0)
            s.erase(0, 1);
        else if (s.rfind("-0.", 0) == 0)
            s.erase(1, 1);
        return s;
    }
    // Only 19-character text is tried as a stored date; when it parses, it is rewritten in the
    // default mask.
    if (sqlite3_value_type(v) == SQLITE_TEXT && s.size() == 19)
        if (auto d = DateFormat::parseStored(s))
            return DateFormat::format(*d, DateFormat::defaultMask());
    return s;
}

void concatenate(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // Oracle's || treats NULL as empty text, and an empty result is NULL because Oracle's '' is
    // NULL; only two NULLs short-circuit before that.
    if (isNull(a[0]) && isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string r = (isNull(a[0]) ? "" : asText(a[0])) + (isNull(a[1]) ? "" : asText(a[1]));
    if (r.empty())
        sqlite3_result_null(ctx); // '' is NULL
    else
        resultText(ctx, r);
}

void lengthb(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Counts the bytes of the value in its text form, so numbers are measured by their printed
    // digits.
    sqlite3_result_int64(ctx, sqlite3_value_bytes(a[0]));
}

// DUMP(text [, 16]): "Typ=1 Len=n: b1,b2,..." with the stored bytes.
void dump(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (isNull(a[0])) {
        resultText(ctx, "NULL");
        return;
    }
    // % 1000 ignores any thousands digit in the format, so both 16 and 1016 select hex. DUMP('AB',
    // 16) gives "Typ=1 Len=2: 41,42", and without 16 the bytes print as 65,66.
    const bool hex = n > 1 && sqlite3_value_int(a[1]) % 1000 == 16;
    std::string s = text(a[0]);
    // Type 1 for text and 2 for anything else; for numbers, the bytes listed are those of their
    // text.
    const int type = sqlite3_value_type(a[0]) == SQLITE_TEXT ? 1 : 2;
    std::string r = "Typ=" + std::to_string(type) + " Len=" + std::to_string(s.size()) + ": ";
    char buf[8];
    for (size_t i = 0; i < s.size(); ++i) {
        std::snprintf(buf, sizeof buf, hex ? "%x" : "%u", unsigned(static_cast<unsigned char>(s[i])));
        r += (i ? "," : "") + std::string(buf);
    }
    resultText(ctx, r);
}

// INSTR(s, sub [, position [, occurrence]]); a negative position searches from the end.
void instr(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]), sub = text(a[1]);
    long long pos = n > 2 ? sqlite3_value_int64(a[2]) : 1;
    long long occ = n > 3 ? sqlite3_value_int64(a[3]) : 1;
    // A position of 0, an occurrence below 1 or an empty search string gives 0.
    if (pos == 0 || occ <= 0 || sub.empty()) {
        sqlite3_result_int64(ctx, 0);
        return;
    }
    // Positions count characters.
    std::vector<size_t> starts;
    // starts holds the byte offset of each character's first byte, skipping UTF-8 continuation
    // bytes (10xxxxxx). charIndex maps a byte hit back to a 1-based character position by binary
    // search.
    for (size_t i = 0; i < s.size(); ++i)
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80)
            starts.push_back(i);
    auto charIndex = [&](size_t byte) {
        return (long long)(std::lower_bound(starts.begin(), starts.end(), byte) - starts.begin()) + 1;
    };
    long long found = 0;
    if (pos > 0) {
        // A start beyond the last character searches from the end and finds nothing. Each next
        // search begins one byte after the previous hit, so overlapping matches count:
        // INSTR('aaa', 'aa', 1, 2) is 2.
        size_t from = pos - 1 < (long long)starts.size() ? starts[size_t(pos - 1)] : s.size();
        while (occ-- > 0) {
            size_t hit = s.find(sub, from);
            if (hit == std::string::npos) {
                sqlite3_result_int64(ctx, 0);
                return;
            }
            found = charIndex(hit);
            from = hit + 1;
        }
    } else {
        // A negative position counts back from the last character, and rfind accepts matches
        // starting at or before from. INSTR('abcabc', 'bc', -1) gives fromChar 5, finds byte 4 and
        // returns 5.
        long long fromChar = (long long)starts.size() + pos; // 0-based character index
        if (fromChar < 0) {
            sqlite3_result_int64(ctx, 0);
            return;
        }
        size_t from = starts[size_t(fromChar)];
        while (occ-- > 0) {
            size_t hit = s.rfind(sub, from);
            if (hit == std::string::npos) {
                sqlite3_result_int64(ctx, 0);
                return;
            }
            found = charIndex(hit);
            // A hit at byte 0 cannot search further back; if more occurrences were still wanted,
            // the answer is 0.
            if (hit == 0) {
                if (occ > 0)
                    found = 0;
                break;
            }
            from = hit - 1;
        }
    }
    sqlite3_result_int64(ctx, found);
}

// REPLACE(s, what): what is removed.
void replace2(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]), what = text(a[1]), out;
    // An empty search string, which includes a NULL second argument, leaves s unchanged.
    if (what.empty()) {
        resultText(ctx, s);
        return;
    }
    // Removes non-overlapping matches left to right, so REPLACE('aaa', 'aa') gives 'a'.
    size_t pos = 0;
    for (size_t hit; (hit = s.find(what, pos)) != std::string::npos; pos = hit + what.size())
        out += s.substr(pos, hit - pos);
    resultText(ctx, out + s.substr(pos));
}

void translate(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1]) || isNull(a[2])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Splits into whole UTF-8 characters so that multibyte characters map one to one.
    auto chars = [](const std::string& s) {
        std::vector<std::string> r;
        for (size_t i = 0; i < s.size();) {
            size_t n = 1;
            while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80)
                ++n;
            r.push_back(s.substr(i, n));
            i += n;
        }
        return r;
    };
    auto s = chars(text(a[0])), from = chars(text(a[1])), to = chars(text(a[2]));
    std::string out;
    // A character with no partner in the third argument is deleted, and a character listed twice
    // in the second uses its first position: TRANSLATE('abc', 'ab', 'x') gives 'xc'.
    for (const auto& c : s) {
        auto hit = std::find(from.begin(), from.end(), c);
        if (hit == from.end())
            out += c;
        else if (size_t(hit - from.begin()) < to.size())
            out += to[size_t(hit - from.begin())];
    }
    resultText(ctx, out);
}

void initcap(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string s = text(a[0]);
    bool start = true;
    for (char& c : s) {
        unsigned char u = static_cast<unsigned char>(c);
        // Case changes apply to bytes that std::isalnum accepts, and any ASCII non-alphanumeric
        // starts a new word: 'hello wORLD-x' becomes 'Hello World-X'. A byte of 0x80 or above does
        // not start a word, so letters right after a multibyte character stay lower-case.
        if (std::isalnum(u)) {
            c = char(start ? std::toupper(u) : std::tolower(u));
            start = false;
        } else {
            start = u < 0x80;
        }
    }
    resultText(ctx, s);
}

// DBMS_RANDOM.VALUE [(low, high)]
void randomValue(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    // One engine per process, seeded once from std::random_device. Registration leaves out
    // SQLITE_DETERMINISTIC, so each row gets a fresh draw.
    static std::mt19937_64 engine{std::random_device{}()};
    // Two arguments give a draw in [low, high); any other count gives one in [0, 1).
    double low = n == 2 ? sqlite3_value_double(a[0]) : 0, high = n == 2 ? sqlite3_value_double(a[1]) : 1;
    sqlite3_result_double(ctx, std::uniform_real_distribution<double>(low, high)(engine));
}

// DBMS_RANDOM.STRING(option, length): U upper, L lower, A mixed, X upper and digits, P printable.
void randomString(sqlite3_context* ctx, int, sqlite3_value** a)
{
    static std::mt19937_64 engine{std::random_device{}()};
    const std::string option = TextUtil::upper(text(a[0]));
    std::string chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // An option matching none of these keeps the upper-case letters, the same set as 'U'.
    if (option == "L")
        chars = "abcdefghijklmnopqrstuvwxyz";
    else if (option == "A")
        chars += "abcdefghijklmnopqrstuvwxyz";
    else if (option == "X")
        chars += "0123456789";
    else if (option == "P")
        for (char c = ' '; c <= '~'; ++c)
            chars += c;
    std::string out;
    // The length is capped at 4000, and zero or a negative length gives empty text.
    for (long long n = std::min<long long>(sqlite3_value_int64(a[1]), 4000); n > 0; --n)
        out += chars[std::uniform_int_distribution<size_t>(0, chars.size() - 1)(engine)];
    resultText(ctx, out);
}

// DBMS_LOB.SUBSTR(lob [, amount [, offset]])
void lobSubstr(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string s = text(a[0]);
    // Defaults: 32767 bytes from byte 1. An offset below 1 or past the end, or an amount below 1,
    // gives NULL; substr clips the amount at the end, so ('abcdef', 2, 3) is 'bcd'.
    const long long amount = n > 1 ? sqlite3_value_int64(a[1]) : 32767;
    const long long offset = n > 2 ? sqlite3_value_int64(a[2]) : 1;
    if (offset < 1 || amount < 1 || size_t(offset) > s.size()) {
        sqlite3_result_null(ctx);
        return;
    }
    resultText(ctx, s.substr(size_t(offset - 1), size_t(amount)));
}

// DBMS_UTILITY.GET_TIME: hundredths of a second.
void getTime(sqlite3_context* ctx, int, sqlite3_value**)
{
    using namespace std::chrono;
    // steady_clock has no fixed epoch, so only differences between calls mean anything;
    // milliseconds / 10 gives hundredths.
    sqlite3_result_int64(ctx,
                         duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 10);
}

// ASCII(s): the first character's code in the database character set (its UTF-8 bytes).
void ascii(sqlite3_context* ctx, int, sqlite3_value** a)
{
    const std::string s = text(a[0]);
    // NULL and empty text both give NULL.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || s.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto lead = static_cast<unsigned char>(s[0]);
    // The lead byte sets how many bytes form the character, and the code is those bytes read
    // big-endian: C3 A9 gives 0xC3A9 = 50089.
    size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    long long code = 0;
    for (size_t i = 0; i < n && i < s.size(); ++i)
        code = code * 256 + static_cast<unsigned char>(s[i]);
    sqlite3_result_int64(ctx, code);
}

// STANDIN_TRIM(mode, chars, s): TRIM(LEADING | TRAILING | BOTH chars FROM s).
void trimFrom(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // The mode argument is not NULL-checked: 'L' trims leading only, 'T' trailing only, and
    // anything else both ends.
    if (sqlite3_value_type(a[1]) == SQLITE_NULL || sqlite3_value_type(a[2]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string mode = text(a[0]), chars = text(a[1]);
    std::string s = text(a[2]);
    if (mode != "T") {
        // chars is used as a set of bytes, and a result trimmed to nothing is NULL.
        size_t b = s.find_first_not_of(chars);
        s = b == std::string::npos ? std::string() : s.substr(b);
    }
    if (mode != "L") {
        size_t e = s.find_last_not_of(chars);
        s = e == std::string::npos ? std::string() : s.substr(0, e + 1);
    }
    if (s.empty())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, s);
}

// A divisor: zero is ORA-01476, as Oracle divides.
void divisor(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // The value passes through unchanged unless it is stored as a number equal to zero; the check
    // reads the storage type, so text '0' passes.
    const int type = sqlite3_value_type(a[0]);
    if ((type == SQLITE_INTEGER || type == SQLITE_FLOAT) && sqlite3_value_double(a[0]) == 0) {
        sqlite3_result_error(ctx, "ORA-01476: divisor is equal to zero", -1);
        return;
    }
    sqlite3_result_value(ctx, a[0]);
}

void bitand_(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    // Both arguments are read as 64-bit integers, so fractions are truncated before the AND.
    sqlite3_result_int64(ctx, sqlite3_value_int64(a[0]) & sqlite3_value_int64(a[1]));
}

void sysGuid(sqlite3_context* ctx, int, sqlite3_value**)
{
    unsigned char bytes[16];
    // Sixteen bytes from SQLite's own random source are written as 32 upper-case hex digits.
    sqlite3_randomness(sizeof bytes, bytes);
    char hex[40];
    for (int i = 0; i < 16; ++i)
        std::snprintf(hex + 2 * i, 3, "%02X", bytes[i]);
    resultText(ctx, hex);
}

void sysContext(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto* session = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    // Namespace and key are upper-cased, so 'userenv' works; any namespace other than USERENV
    // gives NULL.
    std::string ns = TextUtil::upper(text(a[0])), key = TextUtil::upper(text(a[1]));
    if (ns != "USERENV") {
        sqlite3_result_null(ctx);
        return;
    }
    std::string v;
    if (key == "CURRENT_SCHEMA")
        v = session->schema();
    else if (key == "SESSION_USER" || key == "CURRENT_USER" || key == "AUTHENTICATED_IDENTITY" ||
             key == "PROXY_USER")
        v = session->user();
    else if (key == "DB_NAME" || key == "INSTANCE_NAME" || key == "SERVICE_NAME" || key == "DB_UNIQUE_NAME" ||
             key == "CON_NAME")
        v = TextUtil::upper(session->service());
    else if (key == "LANGUAGE")
        v = "AMERICAN_AMERICA.AL32UTF8";
    else if (key == "NLS_DATE_FORMAT")
        v = DateFormat::defaultMask();
    else if (key == "NLS_TERRITORY")
        v = "AMERICA";
    else if (key == "ISDBA")
        v = session->user() == "SYS" ? "TRUE" : "FALSE";
    else if (key == "SERVER_HOST" || key == "HOST")
        v = "localhost";
    else if (key == "DB_DOMAIN" || key == "MODULE" || key == "ACTION" || key == "CLIENT_INFO" ||
             key == "TERMINAL")
        v = "";
    else if (key == "SESSIONID" || key == "SID" || key == "INSTANCE")
        v = "1";
    // Keys mapped to "" and unknown keys both leave v empty, which gives NULL. ISDBA is TRUE only
    // when the user is exactly "SYS".
    if (v.empty())
        sqlite3_result_null(ctx);
    else
        resultText(ctx, v);
}

void regexpLike(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        auto flags = std::regex::ECMAScript;
        // An 'i' anywhere in the match parameter turns on case-insensitive matching, and other
        // letters are ignored. regex_search lets the pattern match anywhere in the text.
        if (n > 2 && text(a[2]).find('i') != std::string::npos)
            flags |= std::regex::icase;
        std::regex re(text(a[1]), flags);
        sqlite3_result_int(ctx, std::regex_search(text(a[0]), re) ? 1 : 0);
    } catch (const std::regex_error&) {
        // Every std::regex_error is reported with this one code, whatever the cause.
        sqlite3_result_error(ctx, "ORA-12726: unmatched bracket in regular expression", -1);
    }
}

void regexpReplace(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        std::regex re(text(a[1]));
        std::string with = n > 2 ? text(a[2]) : "";
        // \1 in Oracle is $1 in ECMAScript.
        std::string fmt;
        // Oracle's \1 is rewritten to $1: the backslash becomes '$' and the digit is copied on the
        // next pass. A literal '$' is doubled so that regex_replace takes it as a dollar sign.
        // 'x\1y$' becomes 'x$1y$$'. Every match is replaced.
        for (size_t i = 0; i < with.size(); ++i)
            if (with[i] == '\\' && i + 1 < with.size() &&
                std::isdigit(static_cast<unsigned char>(with[i + 1])))
                fmt += '$';
            else if (with[i] == '$')
                fmt += "$$";
            else
                fmt += with[i];
        resultText(ctx, std::regex_replace(text(a[0]), re, fmt));
    } catch (const std::regex_error&) {
        sqlite3_result_error(ctx, "ORA-12726: unmatched bracket in regular expression", -1);
    }
}

void regexpSubstr(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (isNull(a[0]) || isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    try {
        std::regex re(text(a[1]));
        std::string s = text(a[0]);
        long long pos = n > 2 ? sqlite3_value_int64(a[2]) : 1;
        long long occ = n > 3 ? sqlite3_value_int64(a[3]) : 1;
        // The position is a byte offset, and a position of 1 or less, or one past the end,
        // searches the whole string.
        std::string rest = pos > 1 && size_t(pos - 1) < s.size() ? s.substr(size_t(pos - 1)) : s;
        std::smatch m;
        while (occ-- > 0) {
            if (!std::regex_search(rest, m, re)) {
                sqlite3_result_null(ctx);
                return;
            }
            // rest is replaced only when another occurrence is still wanted, because m's matches
            // point into rest and must stay valid for m.str(0). ('a1b22c333', '\d+', 1, 2) gives
            // '22'.
            if (occ > 0)
                rest = m.suffix().str();
        }
        resultText(ctx, m.str(0));
    } catch (const std::regex_error&) {
        sqlite3_result_error(ctx, "ORA-12726: unmatched bracket in regular expression", -1);
    }
}

void xml(sqlite3_context* ctx, int, sqlite3_value** a)
{
    // The argument is returned unchanged.
    sqlite3_result_value(ctx, a[0]);
}

// An object or collection built by its type's constructor, kept as the text Oracle shows for it;
// without a type name, one element of a collection.
void construct(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    // An empty type name with one argument gives a single collection element: NULL becomes the
    // text 'NULL', text is quoted with TextUtil::quoteLiteral, and numbers keep their text.
    if (text(a[0]).empty() && n == 2) {
        if (isNull(a[1]))
            resultText(ctx, "NULL");
        else if (sqlite3_value_type(a[1]) == SQLITE_TEXT)
            resultText(ctx, TextUtil::quoteLiteral(text(a[1])));
        else
            resultText(ctx, text(a[1]));
        return;
    }
    std::string r = text(a[0]) + "(";
    for (int i = 1; i < n; ++i) {
        if (i > 1)
            r += ", ";
        // Text arguments are quoted unless they hold a stored date or contain '(', which is taken
        // as an element already built by a nested constructor. STANDIN_CONSTRUCT('PT', 1, 'a',
        // NULL) gives PT(1, 'a', NULL) with 'a' quoted by quoteLiteral.
        if (isNull(a[i]))
            r += "NULL";
        else if (sqlite3_value_type(a[i]) == SQLITE_TEXT && !dateArg(a[i]) &&
                 text(a[i]).find('(') == std::string::npos)
            r += TextUtil::quoteLiteral(text(a[i]));
        else
            r += text(a[i]);
    }
    resultText(ctx, r + ")");
}

// Intervals are kept as the text Oracle shows: TO_YMINTERVAL('1-6') -> +01-06.
void toYmInterval(sqlite3_context* ctx, int, sqlite3_value** a)
{
    long long months = 0;
    // NULL gives NULL, and text yearMonth rejects raises ORA-01867.
    if (isNull(a[0]) || !yearMonth(text(a[0]), months)) {
        if (isNull(a[0]))
            sqlite3_result_null(ctx);
        else
            sqlite3_result_error(ctx, "ORA-01867: the interval is invalid", -1);
        return;
    }
    resultText(ctx, ymText(months));
}

void toDsInterval(sqlite3_context* ctx, int, sqlite3_value** a)
{
    double days = 0;
    // Text daySecond accepts is re-rendered, with its fraction rounded away to whole seconds.
    if (isNull(a[0]) || !daySecond(text(a[0]), days)) {
        if (isNull(a[0]))
            sqlite3_result_null(ctx);
        else
            sqlite3_result_error(ctx, "ORA-01867: the interval is invalid", -1);
        return;
    }
    resultText(ctx, dsText(days));
}

void numToInterval(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[0])) {
        sqlite3_result_null(ctx);
        return;
    }
    double v = sqlite3_value_double(a[0]);
    std::string unit = TextUtil::upper(text(a[1]));
    // Both NUMTO functions share this body, so the unit alone picks the form. 1.5 'YEAR' gives 18
    // months, "+01-06"; 36 'HOUR' gives 1.5 days; a unit matching none of the names is taken as
    // seconds.
    if (unit == "YEAR" || unit == "MONTH")
        resultText(ctx, ymText((long long)std::llround(unit == "YEAR" ? v * 12 : v)));
    else
        resultText(ctx, dsText(unit == "DAY"      ? v
                               : unit == "HOUR"   ? v / 24
                               : unit == "MINUTE" ? v / 1440
                                                  : v / 86400));
}

// EXTRACT(part FROM value): the translation calls STANDIN_EXTRACT('YEAR', value).
void extract(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (isNull(a[1])) {
        sqlite3_result_null(ctx);
        return;
    }
    std::string part = TextUtil::upper(text(a[0]));
    // Date text is tried first. Otherwise text with '-' at index 4 and at least 10 characters is
    // cut to its first 19 characters and parsed, which covers timestamps with fractions.
    auto d = dateArg(a[1]);
    if (!d) {
        std::string t = text(a[1]);
        if (t.size() >= 10 && t[4] == '-') // a timestamp with fractions
            d = DateFormat::parseStored(t.substr(0, 19));
    }
    if (!d) {
        sqlite3_result_error(ctx, "ORA-30076: invalid extract field for extract source", -1);
        return;
    }
    // A part matching none of the names reads the seconds field.
    int v = part == "YEAR"     ? d->year
            : part == "MONTH"  ? d->month
            : part == "DAY"    ? d->day
            : part == "HOUR"   ? d->hour
            : part == "MINUTE" ? d->minute
                               : d->second;
    sqlite3_result_int(ctx, v);
}

} // namespace

// Registers every function on the connection. Arity -1 accepts any argument count, and each
// function checks n only for its optional trailing arguments. REPLACE is registered for two
// arguments only, so three-argument calls do not reach replace2.
void OracleFunctions::install(sqlite3* db, ServiceDb* session)
{
    // Deterministic functions let SQLite treat a call with constant arguments as constant. The
    // random, clock, GUID, session and sequence functions, and the aggregate, are registered
    // without the flag.
    const int det = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function(db, "NVL", 2, det, nullptr, nvl, nullptr, nullptr);
    sqlite3_create_function(db, "NVL2", 3, det, nullptr, nvl2, nullptr, nullptr);
    sqlite3_create_function(db, "DECODE", -1, det, nullptr, decode, nullptr, nullptr);
    sqlite3_create_function(db, "LPAD", -1, det, nullptr, lpad, nullptr, nullptr);
    sqlite3_create_function(db, "RPAD", -1, det, nullptr, rpad, nullptr, nullptr);
    sqlite3_create_function(db, "CONCAT", 2, det, nullptr, concat, nullptr, nullptr);
    sqlite3_create_function(db, "TRUNC", -1, det, nullptr, trunc, nullptr, nullptr);
    sqlite3_create_function(db, "MOD", 2, det, nullptr, mod, nullptr, nullptr);
    sqlite3_create_function(db, "TO_NUMBER", -1, det, nullptr, toNumber, nullptr, nullptr);
    sqlite3_create_function(db, "TO_DATE", -1, det, nullptr, toDate, nullptr, nullptr);
    sqlite3_create_function(db, "TO_CHAR", -1, det, nullptr, toChar, nullptr, nullptr);
    sqlite3_create_function(db, "GREATEST", -1, det, nullptr, greatest, nullptr, nullptr);
    sqlite3_create_function(db, "LEAST", -1, det, nullptr, least, nullptr, nullptr);
    // An aggregate: step runs for each row and final once per group, with no scalar callback.
    sqlite3_create_function(db, "STANDIN_LISTAGG", -1, SQLITE_UTF8, nullptr, nullptr, listaggStep,
                            listaggFinal);
    sqlite3_create_function(db, "ROUND", -1, det, nullptr, round, nullptr, nullptr);
    sqlite3_create_function(db, "CHR", 1, det, nullptr, chr, nullptr, nullptr);
    sqlite3_create_function(db, "UNISTR", 1, det, nullptr, unistr, nullptr, nullptr);
    sqlite3_create_function(db, "TO_TIMESTAMP", -1, det, nullptr, toTimestamp, nullptr, nullptr);
    sqlite3_create_function(db, "TO_TIMESTAMP_TZ", -1, det, nullptr, toTimestamp, nullptr, nullptr);
    sqlite3_create_function(db, "ADD_MONTHS", 2, det, nullptr, addMonths, nullptr, nullptr);
    sqlite3_create_function(db, "MONTHS_BETWEEN", 2, det, nullptr, monthsBetween, nullptr, nullptr);
    sqlite3_create_function(db, "LAST_DAY", 1, det, nullptr, lastDay, nullptr, nullptr);
    sqlite3_create_function(db, "NEXT_DAY", 2, det, nullptr, nextDay, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_DATE_ADD", 2, det, nullptr, dateAdd, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_DATE_SUB", 2, det, nullptr, dateSub, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_CONCAT", 2, det, nullptr, concatenate, nullptr, nullptr);
    sqlite3_create_function(db, "LENGTHB", 1, det, nullptr, lengthb, nullptr, nullptr);
    sqlite3_create_function(db, "DUMP", -1, det, nullptr, dump, nullptr, nullptr);
    sqlite3_create_function(db, "INSTR", -1, det, nullptr, instr, nullptr, nullptr);
    sqlite3_create_function(db, "REPLACE", 2, det, nullptr, replace2, nullptr, nullptr);
    sqlite3_create_function(db, "TRANSLATE", 3, det, nullptr, translate, nullptr, nullptr);
    sqlite3_create_function(db, "INITCAP", 1, det, nullptr, initcap, nullptr, nullptr);
    sqlite3_create_function(db, "BITAND", 2, det, nullptr, bitand_, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_DIVISOR", 1, det, nullptr, divisor, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_TRIM", 3, det, nullptr, trimFrom, nullptr, nullptr);
    sqlite3_create_function(db, "ASCII", 1, det, nullptr, ascii, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_RANDOM_VALUE", -1, SQLITE_UTF8, nullptr, randomValue, nullptr,
                            nullptr);
    sqlite3_create_function(db, "STANDIN_RANDOM_STRING", 2, SQLITE_UTF8, nullptr, randomString, nullptr,
                            nullptr);
    sqlite3_create_function(db, "STANDIN_LOB_SUBSTR", -1, det, nullptr, lobSubstr, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_GET_TIME", 0, SQLITE_UTF8, nullptr, getTime, nullptr, nullptr);
    sqlite3_create_function(db, "SYS_GUID", 0, SQLITE_UTF8, nullptr, sysGuid, nullptr, nullptr);
    // session becomes the user data that sysContext, nextval and currval read through
    // sqlite3_user_data.
    sqlite3_create_function(db, "SYS_CONTEXT", -1, SQLITE_UTF8, session, sysContext, nullptr, nullptr);
    sqlite3_create_function(db, "REGEXP_LIKE", -1, det, nullptr, regexpLike, nullptr, nullptr);
    sqlite3_create_function(db, "REGEXP_REPLACE", -1, det, nullptr, regexpReplace, nullptr, nullptr);
    sqlite3_create_function(db, "REGEXP_SUBSTR", -1, det, nullptr, regexpSubstr, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_CONSTRUCT", -1, det, nullptr, construct, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_XML", 1, det, nullptr, xml, nullptr, nullptr);
    sqlite3_create_function(db, "TO_YMINTERVAL", 1, det, nullptr, toYmInterval, nullptr, nullptr);
    sqlite3_create_function(db, "TO_DSINTERVAL", 1, det, nullptr, toDsInterval, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_EXTRACT", 2, det, nullptr, extract, nullptr, nullptr);
    sqlite3_create_function(db, "NUMTOYMINTERVAL", 2, det, nullptr, numToInterval, nullptr, nullptr);
    sqlite3_create_function(db, "NUMTODSINTERVAL", 2, det, nullptr, numToInterval, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_NEXTVAL", 1, SQLITE_UTF8, session, nextval, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_CURRVAL", 1, SQLITE_UTF8, session, currval, nullptr, nullptr);
}
