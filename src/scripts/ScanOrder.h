#pragma once

#include <QString>
#include <QStringView>
#include <string_view>

// The order in which a folder's entries are taken: by name, without regard to case, as the folder
// indexes operators are used to keep them. Both names are upper-cased (QString::toUpper, the same
// mapping everywhere, no locale) and then compared code unit by code unit (UTF-16), not by
// collation: "_x" comes after "b", "𠀀" (a surrogate pair) before "ｚ". Names that are equal once
// upper-cased keep their plain code-unit order ("A.sql" before "a.sql"), so the order is total and
// the same on every machine.
class ScanOrder
{
public:
    // The sort key of a name; computed once per entry, not once per comparison.
    static QString Key(const QString& name);

    // Whether the entry (keyA, nameA) comes before (keyB, nameB); the keys come from Key. Inline:
    // a folder's sort calls it n log n times.
    static bool Less(const QString& keyA, const QString& nameA, const QString& keyB, const QString& nameB)
    {
        if (const int order = Units(keyA).compare(Units(keyB)))
            return order < 0;
        return Units(nameA) < Units(nameB);
    }

private:
    // The code units; std::u16string_view compares them as unsigned numbers, one by one.
    static std::u16string_view Units(const QString& s) { return {QStringView(s).utf16(), size_t(s.size())}; }
};
