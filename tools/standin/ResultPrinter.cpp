/*
 * Lays out query results as fixed-width text. Each column gets a kind (number, date, timestamp or
 * text) from its declared type, or from its values when no type is declared. Its width comes from
 * per-column settings, a number mask, the declared size or the widest formatted value. cellText
 * formats every cell for that kind and width. render builds the heading and dash lines, pages the
 * rows, wraps long text inside its column and adds feedback, while lastRow gives the final row's
 * trimmed texts keyed by upper-cased column name.
 */
#include "ResultPrinter.h"

#include "DateFormat.h"
#include "TextUtil.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ResultPrinter::ResultPrinter(const Settings& settings, std::vector<Column> columns)
    : settings_(settings), columns_(std::move(columns))
{
}

ResultPrinter::Kind ResultPrinter::kindOf(size_t col) const
{
    // A declared type decides the kind by its prefix, and any declared type that is not matched is
    // Text.
    std::string t = TextUtil::upper(columns_[col].declType);
    if (t.rfind("DATE", 0) == 0)
        return Kind::Date;
    if (t.rfind("TIMESTAMP", 0) == 0)
        return Kind::Timestamp;
    if (!t.empty()) {
        static const char* numeric[] = {"NUMBER",        "NUMERIC", "DECIMAL", "INTEGER", "INT",
                                        "SMALLINT",      "FLOAT",   "REAL",    "DOUBLE",  "BINARY_FLOAT",
                                        "BINARY_DOUBLE", "BIGINT",  "TINYINT"};
        // Only the base name is compared, so "NUMBER(10,2)" matches as "NUMBER".
        std::string base = t.substr(0, t.find_first_of("( "));
        for (const char* n : numeric)
            if (base == n)
                return Kind::Number;
        return Kind::Text;
    }
    // Without a declared type, the values decide and NULLs are skipped. The column stays Date only
    // if maybeDate is set and every value is non-numeric, parses as a stored date and is 19
    // characters long. Any other non-numeric value makes it Text, and an all-NULL column is also
    // Text.
    bool any = false, dates = columns_[col].maybeDate;
    for (const auto& row : rows_) {
        if (!row[col].text)
            continue;
        if (dates &&
            (row[col].numeric || !DateFormat::parseStored(*row[col].text) || row[col].text->size() != 19))
            dates = false;
        if (!row[col].numeric && !dates)
            return Kind::Text;
        any = true;
    }
    if (dates && any)
        return Kind::Date;
    return any ? Kind::Number : Kind::Text;
}

size_t ResultPrinter::declaredSize(size_t col) const
{
    // Returns 0 when the declaration gives no width. "VARCHAR2(30)" gives 30, "NUMBER(10)" gives
    // 0, and a CLOB without parentheses gives 80.
    const std::string& t = columns_[col].declType;
    auto open = t.find('(');
    const std::string upper = TextUtil::upper(t);
    if (open == std::string::npos)
        return upper.find("CLOB") != std::string::npos ? 80 : 0;
    // Only character and raw types have a width in their declaration.
    if (upper.find("CHAR") == std::string::npos && upper.find("RAW") == std::string::npos)
        return 0;
    return size_t(std::max(0, std::atoi(t.c_str() + open + 1)));
}

std::string ResultPrinter::formatNumber(const Cell& cell, size_t width)
{
    if (!cell.text)
        return {};
    // Non-numeric text is shown as it is. Integer cells keep their exact text, and whole doubles
    // below 1e15 print without a fraction.
    if (!cell.numeric)
        return *cell.text;
    char buf[64];
    std::string s;
    if (cell.integer) {
        s = *cell.text;
    } else {
        double v = cell.number;
        if (v == std::floor(v) && std::fabs(v) < 1e15) {
            std::snprintf(buf, sizeof buf, "%.0f", v);
            s = buf;
        } else {
            // Fewest significant digits that still fit the column.
            for (int digits = 15; digits > 0; --digits) {
                std::snprintf(buf, sizeof buf, "%.*g", digits, v);
                s = buf;
                if (s.find('e') == std::string::npos) {
                    std::string t = s;
                    if (t.rfind("0.", 0) == 0)
                        t.erase(0, 1);
                    else if (t.rfind("-0.", 0) == 0)
                        t.erase(1, 1);
                    // At one digit the text is kept even when too wide, and the check below then
                    // handles it.
                    if (t.size() <= width || digits == 1) {
                        s = t;
                        break;
                    }
                }
            }
        }
    }
    // When the text is too wide, it falls back to scientific notation with width-7 decimals. Width
    // 10 turns 1.23456e20 into "1.235E+20", and if even that does not fit, the cell is all '#'.
    if (s.size() > width) {
        std::snprintf(buf, sizeof buf, "%.*E", int(width > 7 ? width - 7 : 0), cell.number);
        s = buf;
        if (s.size() > width)
            s = std::string(width, '#');
    }
    return s;
}

const Settings::Column* ResultPrinter::setting(size_t col) const
{
    // Settings are keyed by upper-cased column name; nullptr means the column has none.
    auto it = settings_.columns.find(TextUtil::upper(columns_[col].name));
    return it == settings_.columns.end() ? nullptr : &it->second;
}

std::string ResultPrinter::formatMask(double value, const std::string& mask)
{
    // 999,990.99: digits before and after the point, group separators where the mask has them.
    std::string m = TextUtil::upper(mask);
    bool dollar = m.find('$') != std::string::npos;
    std::string digitsMask;
    for (char c : m)
        if (c == '9' || c == '0' || c == ',' || c == '.')
            digitsMask += c;
    auto point = digitsMask.find('.');
    std::string intMask = digitsMask.substr(0, point);
    size_t decimals = point == std::string::npos ? 0 : digitsMask.size() - point - 1;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", int(decimals), std::fabs(value));
    std::string number = buf;
    std::string intPart = number.substr(0, number.find('.'));
    std::string frac = decimals ? number.substr(number.find('.')) : "";
    size_t intSlots = 0;
    for (char c : intMask)
        intSlots += c == '9' || c == '0';
    bool zeroLead = intMask.find('0') != std::string::npos;
    // With no 0 in the integer part of the mask, a value below 1 loses its zero, so mask "99.99"
    // shows 0.5 as ".50".
    if (intPart == "0" && !zeroLead && decimals)
        intPart.clear();
    // One character wider than the mask, which leaves room for the sign. render sizes such columns
    // the same way.
    const size_t width = mask.size() + 1;
    // More integer digits than slots fill the field with '#', so 12345 with "999" gives "####".
    if (intPart.size() > intSlots)
        return std::string(width, '#');
    // Digits right to left through the mask, commas where it has them.
    std::string out;
    size_t d = intPart.size();
    for (size_t k = intMask.size(); k-- > 0;) {
        char c = intMask[k];
        if (c == ',') {
            // A comma is written only when digits are still left to place before it, so leading
            // group separators are dropped.
            if (d > 0)
                out.insert(out.begin(), ',');
            continue;
        }
        if (d > 0)
            out.insert(out.begin(), intPart[--d]);
        else if (c == '0')
            out.insert(out.begin(), '0');
    }
    out += frac;
    if (dollar)
        out.insert(out.begin(), '$');
    if (value < 0)
        out.insert(out.begin(), '-');
    return std::string(width > out.size() ? width - out.size() : 0, ' ') + out;
}

std::string ResultPrinter::cellText(const Cell& cell, size_t c, Kind kind, size_t width) const
{
    if (!cell.text)
        return {};
    if (kind == Kind::Number) {
        const Settings::Column* s = setting(c);
        // A mask applies only to numeric cells, and its padding is trimmed because render pads on
        // its own.
        if (s && !s->numberMask.empty() && cell.numeric)
            return TextUtil::trim(formatMask(cell.number, s->numberMask));
        return formatNumber(cell, width);
    }
    // A date that fails to parse falls through and is shown as its stored text.
    if (kind == Kind::Date)
        if (auto d = DateFormat::parseStored(*cell.text))
            return DateFormat::format(*d, DateFormat::defaultMask());
    const std::string decl = TextUtil::upper(columns_[c].declType);
    if (kind == Kind::Timestamp)
        if (auto d = DateFormat::parseStored(cell.text->substr(0, 19))) {
            // NLS_TIMESTAMP_FORMAT and NLS_TIMESTAMP_TZ_FORMAT of AMERICA.
            std::string fraction = "000000";
            // The fraction after the 19-character stamp is padded or cut to six digits, so "5"
            // becomes "500000" and "1234567" becomes "123456". Without a fraction it is all zeros.
            auto dot = cell.text->find('.', 19);
            if (dot != std::string::npos)
                fraction = (cell.text->substr(dot + 1) + "000000").substr(0, 6);
            std::string r = DateFormat::format(*d, "DD-MON-RR HH.MI.SS") + "." + fraction + " " +
                            (d->hour < 12 ? "AM" : "PM");
            // WITH TIME ZONE columns always show +00:00.
            if (decl.find("WITH TIME ZONE") != std::string::npos)
                r += " +00:00";
            return r;
        }
    // Intervals show as many digits as their column declares: DAY(2) TO SECOND(6) unless said.
    if (decl.rfind("INTERVAL DAY", 0) == 0 || decl.rfind("INTERVAL YEAR", 0) == 0) {
        auto precision = [&](const std::string& unit, int dflt) {
            auto at = decl.find(unit + "(");
            return at == std::string::npos ? dflt : std::atoi(decl.c_str() + at + unit.size() + 1);
        };
        const std::string& v = *cell.text;
        char sign = !v.empty() && (v[0] == '-' || v[0] == '+') ? v[0] : '+';
        std::string body = !v.empty() && (v[0] == '-' || v[0] == '+') ? v.substr(1) : v;
        // The value is an optional sign, then "days hh:mm:ss[.fraction]" or "years-months". A
        // value without the expected space or dash is shown raw.
        auto space = body.find(' '), dash = body.find('-');
        char buf[64];
        if (decl.rfind("INTERVAL DAY", 0) == 0 && space != std::string::npos) {
            long long days = std::atoll(body.substr(0, space).c_str());
            std::string time = body.substr(space + 1, 8);
            // The fraction starts 10 characters past the space, skipping the eight time characters
            // and the point. "+3 04:05:06.5" under the default precisions prints "+03
            // 04:05:06.500000", and SECOND(0) leaves out the point.
            std::string frac = body.size() > space + 10 ? body.substr(space + 10) : "";
            int fd = precision("SECOND", 6);
            frac = (frac + std::string(9, '0')).substr(0, size_t(fd));
            std::snprintf(buf, sizeof buf, "%c%0*lld %s%s%s", sign, precision("DAY", 2), days, time.c_str(),
                          fd ? "." : "", frac.c_str());
            return buf;
        }
        if (decl.rfind("INTERVAL YEAR", 0) == 0 && dash != std::string::npos) {
            // Only the years are zero-padded, and months are copied as written, so "1-6" under
            // YEAR(3) prints "+001-6".
            std::snprintf(buf, sizeof buf, "%c%0*lld-%s", sign, precision("YEAR", 2),
                          std::atoll(body.substr(0, dash).c_str()), body.substr(dash + 1).c_str());
            return buf;
        }
    }
    return *cell.text;
}

std::vector<std::pair<std::string, std::optional<std::string>>> ResultPrinter::lastRow() const
{
    std::vector<std::pair<std::string, std::optional<std::string>>> r;
    if (rows_.empty())
        return r;
    for (size_t c = 0; c < columns_.size(); ++c) {
        const Cell& cell = rows_.back()[c];
        Kind kind = kindOf(c);
        std::optional<std::string> v;
        if (cell.text)
            v = TextUtil::trim(cellText(cell, c, kind, 40));
        r.push_back({TextUtil::upper(columns_[c].name), v});
    }
    return r;
}

std::string ResultPrinter::render() const
{
    std::string out;
    // With no rows, only the feedback line can be printed: no headings.
    if (rows_.empty()) {
        if (settings_.feedbackOn)
            out += "\nno rows selected\n\n";
        return out;
    }
    // NOPRINT columns take part in the query but are not shown.
    std::vector<size_t> shown;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (!(setting(c) && setting(c)->noprint))
            shown.push_back(c);
    const size_t n = shown.size();
    std::vector<Kind> kinds(n);
    std::vector<size_t> widths(n);
    std::vector<std::string> names(n);
    for (size_t i = 0; i < n; ++i) {
        const size_t c = shown[i];
        const Settings::Column* s = setting(c);
        kinds[i] = kindOf(c);
        names[i] = s && s->heading ? *s->heading : columns_[c].name;
        size_t headLen = TextUtil::displayWidth(names[i]);
        if (kinds[i] == Kind::Number) {
            // A number column is as wide as its mask plus one or numwidth, but never narrower than
            // its heading. Other kinds may truncate the heading instead.
            widths[i] = s && !s->numberMask.empty() ? s->numberMask.size() + 1 : size_t(settings_.numwidth);
            widths[i] = std::max(widths[i], headLen);
        } else if (s && s->width > 0) {
            widths[i] = size_t(s->width);
        } else if (kinds[i] == Kind::Date) {
            widths[i] = 9;
        } else if (kinds[i] == Kind::Timestamp) {
            // As wide as the format makes them.
            size_t w = 0;
            for (const auto& row : rows_)
                if (row[c].text)
                    w = std::max(w, TextUtil::displayWidth(cellText(row[c], c, kinds[i], 0)));
            widths[i] = std::max(w, size_t(1));
        } else {
            size_t w = declaredSize(c);
            if (w == 0)
                for (const auto& row : rows_)
                    if (row[c].text)
                        w = std::max(w, TextUtil::displayWidth(cellText(row[c], c, kinds[i], 0)));
            widths[i] = std::max<size_t>(w, 1);
        }
    }
    // Numbers are right-aligned and everything else left-aligned, measured by display width rather
    // than bytes.
    auto pad = [&](const std::string& s, size_t i, bool right) {
        size_t w = TextUtil::displayWidth(s);
        std::string fill(w < widths[i] ? widths[i] - w : 0, ' ');
        return right ? fill + s : s + fill;
    };
    // Trailing blanks of every line are trimmed, so padding of the last column never shows.
    auto emitLine = [&](std::string line) { out += TextUtil::trimRight(line) + "\n"; };

    std::string heading, dashes;
    for (size_t i = 0; i < n; ++i) {
        if (i) {
            heading += settings_.colsep;
            dashes += settings_.colsep;
        }
        std::string name = TextUtil::takeColumns(names[i], widths[i]);
        heading += pad(name, i, kinds[i] == Kind::Number);
        dashes += std::string(widths[i], '-');
    }
    const bool paged = settings_.pagesize > 0;
    // Each page spends one blank line, plus heading and dashes when headings are on, so pagesize
    // 14 with headings gives 11 rows. Pagesize 0 turns paging off, which also means no heading is
    // printed at all.
    const size_t perPage = paged ? size_t(std::max(1, settings_.pagesize - (settings_.heading ? 3 : 1))) : 0;
    size_t onPage = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (paged && (r == 0 || onPage == perPage)) {
            out += "\n";
            if (settings_.heading) {
                emitLine(heading);
                emitLine(dashes);
            }
            onPage = 0;
        }
        // Long text wraps inside its column.
        std::vector<std::string> texts(n);
        size_t height = 1;
        for (size_t i = 0; i < n; ++i) {
            texts[i] = cellText(rows_[r][shown[i]], shown[i], kinds[i], widths[i]);
            if (kinds[i] != Kind::Number)
                height = std::max(height, (TextUtil::displayWidth(texts[i]) + widths[i] - 1) / widths[i]);
        }
        for (size_t h = 0; h < height; ++h) {
            std::string line;
            for (size_t i = 0; i < n; ++i) {
                if (i)
                    line += settings_.colsep;
                std::string piece;
                if (kinds[i] == Kind::Number) {
                    piece = h == 0 ? texts[i] : "";
                } else {
                    std::string rest = texts[i];
                    // Line h of a wrapped cell is what remains after dropping h column-widths from
                    // its start.
                    for (size_t k = 0; k < h; ++k)
                        rest = rest.substr(TextUtil::takeColumns(rest, widths[i]).size());
                    piece = TextUtil::takeColumns(rest, widths[i]);
                }
                line += pad(piece, i, kinds[i] == Kind::Number);
            }
            emitLine(line);
        }
        ++onPage;
    }
    if (paged)
        out += "\n";
    size_t count = rows_.size();
    // Feedback appears only from feedbackRows rows up, and unpaged output gets a blank line before
    // it.
    if (settings_.feedbackOn && count >= size_t(settings_.feedbackRows)) {
        if (!paged)
            out += "\n";
        out += std::to_string(count) + (count == 1 ? " row selected.\n\n" : " rows selected.\n\n");
    }
    return out;
}
