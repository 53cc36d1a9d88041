#pragma once

#include "Settings.h"

#include <optional>
#include <string>
#include <vector>

// Lays out query results the way SQL*Plus does: heading, dashes, padded columns, pages.
class ResultPrinter
{
public:
    struct Column
    {
        std::string name;
        std::string declType;   // empty for expressions
        bool maybeDate = false; // a computed value: a date when every value looks like one
    };
    struct Cell
    {
        std::optional<std::string> text; // nullopt is NULL
        bool numeric = false;
        bool integer = false;
        double number = 0;
    };

    ResultPrinter(const Settings& settings, std::vector<Column> columns);
    void addRow(std::vector<Cell> row) { rows_.push_back(std::move(row)); }
    std::string render() const;
    // The last row as the columns show it (trimmed), for COLUMN ... NEW_VALUE; empty without rows.
    std::vector<std::pair<std::string, std::optional<std::string>>> lastRow() const;

    // Oracle's default rendering of a number in a column of the given width.
    static std::string formatNumber(const Cell& cell, size_t width);
    // A number through a SQL*Plus number format (9, 0, comma, period, $); '#'s when it does not fit.
    static std::string formatMask(double value, const std::string& mask);

private:
    enum class Kind
    {
        Number,
        Text,
        Date,
        Timestamp // TIMESTAMP [WITH [LOCAL] TIME ZONE]
    };
    Kind kindOf(size_t col) const;
    size_t declaredSize(size_t col) const;

    const Settings::Column* setting(size_t col) const;
    std::string cellText(const Cell& cell, size_t col, Kind kind, size_t width) const;

    const Settings& settings_;
    std::vector<Column> columns_;
    std::vector<std::vector<Cell>> rows_;
};
