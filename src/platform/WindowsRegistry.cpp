#include "platform/WindowsRegistry.h"

#include <QScopeGuard>
#include <algorithm>
#include <vector>
#include <windows.h>

namespace {

constexpr REGSAM kViews[] = {KEY_WOW64_64KEY, KEY_WOW64_32KEY};

// The path below HKEY_LOCAL_MACHINE without the backslashes around it ("\SOFTWARE\ORACLE\").
std::wstring SubKey(const QString& key)
{
    qsizetype first = 0;
    qsizetype last = key.size();
    while (first < last && key.at(first) == QLatin1Char('\\'))
        ++first;
    while (last > first && key.at(last - 1) == QLatin1Char('\\'))
        --last;
    return key.mid(first, last - first).toStdWString();
}

HKEY Open(const std::wstring& subKey, REGSAM view)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE | view, &handle) !=
        ERROR_SUCCESS)
        return nullptr;
    return handle;
}

// The value as stored; Missing when the key holds no value of that name.
IRegistry::Value Query(HKEY handle, const std::wstring& name)
{
    DWORD type = REG_NONE;
    std::vector<BYTE> data(512);
    for (;;) {
        DWORD size = DWORD(data.size());
        const LSTATUS status = RegQueryValueExW(handle, name.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            // The value may grow between two reads: ask again with what it needs now.
            data.resize(std::max<size_t>(size_t(size), data.size() * 2));
            continue;
        }
        if (status != ERROR_SUCCESS)
            return {};
        data.resize(size);
        break;
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return {IRegistry::ValueType::Other, {}};
    // Text ends at its terminating NUL, as every reader of the registry takes it; a value stored
    // without one ends with its data.
    QString text = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(data.data()),
                                           qsizetype(data.size() / sizeof(wchar_t)));
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    if (nul >= 0)
        text.truncate(nul);
    return {type == REG_SZ ? IRegistry::ValueType::Text : IRegistry::ValueType::ExpandableText, text};
}

} // namespace

bool WindowsRegistry::OpenKey(const QString& key) const
{
    const std::wstring subKey = SubKey(key);
    for (const REGSAM view : kViews) {
        if (HKEY handle = Open(subKey, view)) {
            RegCloseKey(handle);
            return true;
        }
    }
    return false;
}

IRegistry::Value WindowsRegistry::ReadValue(const QString& key, const QString& name) const
{
    const std::wstring subKey = SubKey(key);
    const std::wstring valueName = name.toStdWString();
    for (const REGSAM view : kViews) {
        HKEY handle = Open(subKey, view);
        if (!handle)
            continue;
        const auto close = qScopeGuard([handle] { RegCloseKey(handle); });
        const Value value = Query(handle, valueName);
        if (value.type != ValueType::Missing)
            return value;
    }
    return {};
}
