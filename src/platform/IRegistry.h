#pragma once

#include <QString>

// The machine-wide settings store that names the Oracle client home. Key paths are written the
// way the Windows registry takes them below HKEY_LOCAL_MACHINE ("\SOFTWARE\ORACLE\"); every
// access is read-only.
class IRegistry
{
public:
    enum class ValueType
    {
        Missing,
        Text,
        ExpandableText,
        Other, // any non-text type (numbers, binary data, ...)
    };

    struct Value
    {
        ValueType type = ValueType::Missing;
        QString text;
    };

    virtual ~IRegistry() = default;

    // True when the key can be opened for reading.
    virtual bool OpenKey(const QString& key) const = 0;
    // The value as stored, unexpanded; Missing when the key or the value does not exist.
    virtual Value ReadValue(const QString& key, const QString& name) const = 0;
};
