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
    std::string t = TextUtil::upper(columns_[col].declType);
    if (t.rfind("DATE", 0) == 0 || t.rfind("TIMESTAMP", 0) == 0)
        return Kind::Date;
    if (!t.empty()) {
        // SQLite's affinity rules decide, as they decided how the values were stored.
        if (t.find("CHAR") != std::string::npos || t.find("CLOB") != std::string::npos ||
            t.find("TEXT") != std::string::npos || t.find("BLOB") != std::string::npos ||
            t.find("RAW") != std::string::npos)
            return Kind::Text;
        return Kind::Number;
    }
    bool any = false;
    for (const auto& row : rows_) {
        if (!row[col].text)
            continue;
        if (!row[col].numeric)
            return Kind::Text;
        any = true;
    }
    return any ? Kind::Number : Kind::Text;
}

size_t ResultPrinter::declaredSize(size_t col) const
{
    const std::string& t = columns_[col].declType;
    auto open = t.find('(');
    if (open == std::string::npos)
        return TextUtil::upper(t).find("CLOB") != std::string::npos ? 80 : 0;
    return size_t(std::max(0, std::atoi(t.c_str() + open + 1)));
}

std::string ResultPrinter::formatNumber(const Cell& cell, size_t width)
{
    if (!cell.text)
        return {};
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
                    if (t.size() <= width || digits == 1) {
                        s = t;
                        break;
                    }
                }
            }
        }
    }
    if (s.size() > width) {
        std::snprintf(buf, sizeof buf, "%.*E", int(width > 7 ? width - 7 : 0), cell.number);
        s = buf;
        if (s.size() > width)
            s = std::string(width, '#');
    }
    return s;
}

std::string ResultPrinter::render() const
{
    std::string out;
    const size_t n = columns_.size();
    if (rows_.empty()) {
        if (settings_.feedbackOn)
            out += "\nno rows selected\n\n";
        return out;
    }
    std::vector<Kind> kinds(n);
    std::vector<size_t> widths(n);
    for (size_t c = 0; c < n; ++c) {
        kinds[c] = kindOf(c);
        size_t headLen = TextUtil::displayWidth(columns_[c].name);
        if (kinds[c] == Kind::Number) {
            widths[c] = std::max(size_t(settings_.numwidth), headLen);
        } else if (kinds[c] == Kind::Date) {
            widths[c] = 9;
        } else {
            size_t w = declaredSize(c);
            if (w == 0)
                for (const auto& row : rows_)
                    if (row[c].text)
                        w = std::max(w, TextUtil::displayWidth(*row[c].text));
            widths[c] = std::max<size_t>(w, 1);
        }
    }
    auto cellText = [&](const Cell& cell, size_t c) -> std::string {
        if (!cell.text)
            return {};
        if (kinds[c] == Kind::Number)
            return formatNumber(cell, widths[c]);
        if (kinds[c] == Kind::Date)
            if (auto d = DateFormat::parseStored(*cell.text))
                return DateFormat::format(*d, DateFormat::defaultMask());
        return *cell.text;
    };
    auto pad = [&](const std::string& s, size_t c, bool right) {
        size_t w = TextUtil::displayWidth(s);
        std::string fill(w < widths[c] ? widths[c] - w : 0, ' ');
        return right ? fill + s : s + fill;
    };
    auto emitLine = [&](std::string line) { out += TextUtil::trimRight(line) + "\n"; };

    std::string heading, dashes;
    for (size_t c = 0; c < n; ++c) {
        if (c) {
            heading += settings_.colsep;
            dashes += settings_.colsep;
        }
        std::string name = TextUtil::takeColumns(columns_[c].name, widths[c]);
        heading += pad(name, c, kinds[c] == Kind::Number);
        dashes += std::string(widths[c], '-');
    }
    const bool paged = settings_.pagesize > 0;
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
        for (size_t c = 0; c < n; ++c) {
            texts[c] = cellText(rows_[r][c], c);
            if (kinds[c] != Kind::Number)
                height = std::max(height, (TextUtil::displayWidth(texts[c]) + widths[c] - 1) / widths[c]);
        }
        for (size_t h = 0; h < height; ++h) {
            std::string line;
            for (size_t c = 0; c < n; ++c) {
                if (c)
                    line += settings_.colsep;
                std::string piece;
                if (kinds[c] == Kind::Number) {
                    piece = h == 0 ? texts[c] : "";
                } else {
                    std::string rest = texts[c];
                    for (size_t k = 0; k < h; ++k)
                        rest = rest.substr(TextUtil::takeColumns(rest, widths[c]).size());
                    piece = TextUtil::takeColumns(rest, widths[c]);
                }
                line += pad(piece, c, kinds[c] == Kind::Number);
            }
            emitLine(line);
        }
        ++onPage;
    }
    if (paged)
        out += "\n";
    size_t count = rows_.size();
    if (settings_.feedbackOn && count >= size_t(settings_.feedbackRows)) {
        if (!paged)
            out += "\n";
        out += std::to_string(count) + (count == 1 ? " row selected.\n\n" : " rows selected.\n\n");
    }
    return out;
}
