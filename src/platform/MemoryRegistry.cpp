/*
 * An IRegistry kept in memory. Keys are compared after NormalizedRegistryKey and value names after
 * upper-casing, so name case never matters.
 */
#include "platform/MemoryRegistry.h"

#include "platform/RegistryKeyPath.h"

void MemoryRegistry::AddKey(const QString& key)
{
    // operator[] inserts the key with no values, so OpenKey succeeds while every read returns
    // Missing.
    m_keys[NormalizedRegistryKey(key)];
}

void MemoryRegistry::SetValue(const QString& key, const QString& name, ValueType type, const QString& text)
{
    m_keys[NormalizedRegistryKey(key)].insert(name.toUpper(), Value{type, text});
}

bool MemoryRegistry::OpenKey(const QString& key) const
{
    return m_keys.contains(NormalizedRegistryKey(key));
}

IRegistry::Value MemoryRegistry::ReadValue(const QString& key, const QString& name) const
{
    const auto k = m_keys.constFind(NormalizedRegistryKey(key));
    if (k == m_keys.constEnd())
        return {};
    // value() gives a default Value, of type Missing, for a name that is not stored.
    return k->value(name.toUpper());
}
