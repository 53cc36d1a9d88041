#pragma once

#include "platform/IRegistry.h"

#include <QHash>
#include <QString>

// A registry held in memory; tests fill it with whatever keys and values a case needs.
class MemoryRegistry : public IRegistry
{
public:
    void AddKey(const QString& key);
    // Adds the key too when it is missing.
    void SetValue(const QString& key, const QString& name, ValueType type, const QString& text = {});

    bool OpenKey(const QString& key) const override;
    Value ReadValue(const QString& key, const QString& name) const override;

private:
    // normalized key -> upper-cased value name -> value
    QHash<QString, QHash<QString, Value>> m_keys;
};
