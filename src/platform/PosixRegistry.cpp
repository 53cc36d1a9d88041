/*
 * Answers registry queries from the environment: only a key that normalizes to SOFTWARE\ORACLE
 * opens, and only its ORACLE_HOME and ORA_CRS_HOME values are read, through the environment reader
 * given at construction.
 */
#include "platform/PosixRegistry.h"

#include "platform/RegistryKeyPath.h"

#include <QtGlobal>
#include <utility>

namespace {

bool IsOracleKey(const QString& key)
{
    return NormalizedRegistryKey(key) == QLatin1String("SOFTWARE\\ORACLE");
}

} // namespace

PosixRegistry::PosixRegistry()
    : PosixRegistry([](const QString& name) { return qEnvironmentVariable(qPrintable(name)); })
{
}

PosixRegistry::PosixRegistry(EnvironmentReader environment) : m_environment(std::move(environment)) {}

bool PosixRegistry::OpenKey(const QString& key) const
{
    return IsOracleKey(key);
}

IRegistry::Value PosixRegistry::ReadValue(const QString& key, const QString& name) const
{
    if (!IsOracleKey(key))
        return {};
    const QString upper = name.toUpper();
    if (upper != QLatin1String("ORACLE_HOME") && upper != QLatin1String("ORA_CRS_HOME"))
        return {};
    // The upper-cased name is the variable read, so "oracle_home" reads ORACLE_HOME; an unset or
    // empty variable counts as no value.
    const QString text = m_environment(upper);
    if (text.isEmpty())
        return {};
    return Value{ValueType::Text, text};
}
