#include "OracleFunctions.h"

#include "DateFormat.h"
#include "ServiceDb.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

std::string text(sqlite3_value* v)
{
    const unsigned char* t = sqlite3_value_text(v);
    return t ? reinterpret_cast<const char*>(t) : "";
}

void resultText(sqlite3_context* ctx, const std::string& s)
{
    sqlite3_result_text(ctx, s.c_str(), int(s.size()), SQLITE_TRANSIENT);
}

void nvl(sqlite3_context* ctx, int, sqlite3_value** a)
{
    sqlite3_result_value(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? a[1] : a[0]);
}

void nvl2(sqlite3_context* ctx, int, sqlite3_value** a)
{
    sqlite3_result_value(ctx, sqlite3_value_type(a[0]) == SQLITE_NULL ? a[2] : a[1]);
}

bool sameValue(sqlite3_value* x, sqlite3_value* y)
{
    bool xn = sqlite3_value_type(x) == SQLITE_NULL, yn = sqlite3_value_type(y) == SQLITE_NULL;
    if (xn || yn)
        return xn && yn; // DECODE treats two NULLs as equal
    int tx = sqlite3_value_numeric_type(x), ty = sqlite3_value_numeric_type(y);
    if ((tx == SQLITE_INTEGER || tx == SQLITE_FLOAT) && (ty == SQLITE_INTEGER || ty == SQLITE_FLOAT))
        return sqlite3_value_double(x) == sqlite3_value_double(y);
    return text(x) == text(y);
}

void decode(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (n < 3) {
        sqlite3_result_error(ctx, "ORA-00938: not enough arguments for function", -1);
        return;
    }
    int i = 1;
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
    if (TextUtil::displayWidth(s) >= w) {
        resultText(ctx, TextUtil::takeColumns(s, w));
        return;
    }
    std::string padding;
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
    resultText(ctx, text(a[0]) + text(a[1]));
}

void trunc(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    if (sqlite3_value_type(a[0]) == SQLITE_TEXT) {
        if (auto d = DateFormat::parseStored(text(a[0]))) {
            d->hour = d->minute = d->second = 0;
            resultText(ctx, DateFormat::toStored(*d));
            return;
        }
    }
    double digits = n > 1 ? sqlite3_value_double(a[1]) : 0;
    double scale = std::pow(10.0, digits);
    double v = std::trunc(sqlite3_value_double(a[0]) * scale) / scale;
    if (digits <= 0 && std::fabs(v) < 9e15)
        sqlite3_result_int64(ctx, static_cast<long long>(v));
    else
        sqlite3_result_double(ctx, v);
}

void mod(sqlite3_context* ctx, int, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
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
    auto* session = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    std::string name = text(a[0]);
    sqlite3* db = sqlite3_context_db_handle(ctx);
    sqlite3_stmt* st = nullptr;
    long long value = 0;
    bool found = false;
    if (sqlite3_prepare_v2(db,
                           "UPDATE standin_sequences SET next_value = next_value + increment WHERE name = ?1"
                           " RETURNING next_value - increment",
                           -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW) {
            value = sqlite3_column_int64(st, 0);
            found = true;
        }
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
    }
    sqlite3_finalize(st);
    if (!found) {
        sqlite3_result_error(ctx, "ORA-02289: sequence does not exist", -1);
        return;
    }
    session->currvals()[name] = value;
    sqlite3_result_int64(ctx, value);
}

void currval(sqlite3_context* ctx, int, sqlite3_value** a)
{
    auto* session = static_cast<ServiceDb*>(sqlite3_user_data(ctx));
    std::string name = text(a[0]);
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
        std::optional<std::string> value;
        std::vector<sqlite3_value*> keys;
    };
    std::string flags;
    std::optional<std::string> separator;
    std::vector<Row> rows;
};

void listaggStep(sqlite3_context* ctx, int n, sqlite3_value** a)
{
    auto** slot = static_cast<ListaggState**>(sqlite3_aggregate_context(ctx, sizeof(ListaggState*)));
    if (!slot)
        return;
    if (!*slot) {
        *slot = new ListaggState;
        (*slot)->flags = text(a[0]);
        if (sqlite3_value_type(a[2]) != SQLITE_NULL)
            (*slot)->separator = text(a[2]);
    }
    ListaggState::Row row;
    if (sqlite3_value_type(a[1]) != SQLITE_NULL)
        row.value = text(a[1]);
    for (int i = 3; i < n; ++i)
        row.keys.push_back(sqlite3_value_dup(a[i]));
    (*slot)->rows.push_back(std::move(row));
}

int compareValues(sqlite3_value* x, sqlite3_value* y)
{
    int tx = sqlite3_value_numeric_type(x), ty = sqlite3_value_numeric_type(y);
    if ((tx == SQLITE_INTEGER || tx == SQLITE_FLOAT) && (ty == SQLITE_INTEGER || ty == SQLITE_FLOAT)) {
        double dx = sqlite3_value_double(x), dy = sqlite3_value_double(y);
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    return text(x).compare(text(y));
}

void listaggFinal(sqlite3_context* ctx)
{
    auto** slot = static_cast<ListaggState**>(sqlite3_aggregate_context(ctx, 0));
    if (!slot || !*slot) {
        sqlite3_result_null(ctx);
        return;
    }
    std::unique_ptr<ListaggState> state(*slot);
    // flags: [D]|E or T|count 1 or 0|key directions (AL, DF, ...)|overflow indicator
    std::vector<std::string> f;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        size_t bar = state->flags.find('|', pos);
        f.push_back(state->flags.substr(pos, bar - pos));
        pos = bar == std::string::npos ? state->flags.size() : bar + 1;
    }
    std::string indicator = state->flags.substr(pos);
    std::vector<std::string> dirs;
    for (size_t b = 0; b < f[3].size(); b += 3)
        dirs.push_back(f[3].substr(b, 2));
    std::stable_sort(state->rows.begin(), state->rows.end(), [&](const auto& x, const auto& y) {
        for (size_t k = 0; k < x.keys.size() && k < y.keys.size(); ++k) {
            bool xn = sqlite3_value_type(x.keys[k]) == SQLITE_NULL,
                 yn = sqlite3_value_type(y.keys[k]) == SQLITE_NULL;
            std::string d = k < dirs.size() ? dirs[k] : "AL";
            if (xn || yn) {
                if (xn == yn)
                    continue;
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
        if (r.value && (f[0] != "D" || std::find(values.begin(), values.end(), *r.value) == values.end()))
            values.push_back(*r.value);
        for (auto* v : r.keys)
            sqlite3_value_free(v);
    }
    if (values.empty()) {
        sqlite3_result_null(ctx);
        return;
    }
    const std::string sep = state->separator.value_or("");
    std::string joined = TextUtil::join(values, sep);
    // VARCHAR2 holds 4000 bytes.
    const size_t limit = 4000;
    if (joined.size() > limit) {
        if (f[1] != "T") {
            sqlite3_result_error(ctx, "ORA-01489: result of string concatenation is too long", -1);
            return;
        }
        // Whole values only, then the separator, the indicator and the count of values left out.
        std::string kept;
        size_t n = 0;
        for (; n < values.size(); ++n) {
            std::string next = kept + (n ? sep : "") + values[n];
            std::string ending =
                sep + indicator + (f[2] == "1" ? "(" + std::to_string(values.size() - n - 1) + ")" : "");
            if (next.size() + ending.size() > limit)
                break;
            kept = next;
        }
        joined = kept + sep + indicator + (f[2] == "1" ? "(" + std::to_string(values.size() - n) + ")" : "");
    }
    resultText(ctx, joined);
}

} // namespace

void OracleFunctions::install(sqlite3* db, ServiceDb* session)
{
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
    sqlite3_create_function(db, "STANDIN_LISTAGG", -1, SQLITE_UTF8, nullptr, nullptr, listaggStep,
                            listaggFinal);
    sqlite3_create_function(db, "STANDIN_NEXTVAL", 1, SQLITE_UTF8, session, nextval, nullptr, nullptr);
    sqlite3_create_function(db, "STANDIN_CURRVAL", 1, SQLITE_UTF8, session, currval, nullptr, nullptr);
}
