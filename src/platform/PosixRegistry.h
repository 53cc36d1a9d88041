#pragma once

#include "platform/IRegistry.h"

#include <QString>
#include <functional>

// There is no registry on POSIX systems. The one key that matters, "\SOFTWARE\ORACLE\", is
// taken from the environment: its ORACLE_HOME and ORA_CRS_HOME values are the environment
// variables of the same names. Every other key (the version-specific homes) does not exist.
class PosixRegistry : public IRegistry
{
public:
    // Reads an environment variable; empty text for one that is not set.
    using EnvironmentReader = std::function<QString(const QString& name)>;

    PosixRegistry();
    explicit PosixRegistry(EnvironmentReader environment);

    bool OpenKey(const QString& key) const override;
    Value ReadValue(const QString& key, const QString& name) const override;

private:
    EnvironmentReader m_environment;
};
