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
        std::string declType; // empty for expressions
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

    // Oracle's default rendering of a number in a column of the given width.
    static std::string formatNumber(const Cell& cell, size_t width);

private:
    enum class Kind
    {
        Number,
        Text,
        Date
    };
    Kind kindOf(size_t col) const;
    size_t declaredSize(size_t col) const;

    const Settings& settings_;
    std::vector<Column> columns_;
    std::vector<std::vector<Cell>> rows_;
};
