#pragma once

#include <QHashFunctions>
#include <QString>

// One saved connection. The password is kept in plain text, as the saved file holds it.
struct TDBInfo
{
    QString ServerName;
    QString UserName;
    QString UserPwd;

    bool operator==(const TDBInfo&) const = default;

    // For QSet and QHash: the same fields as operator==.
    friend size_t qHash(const TDBInfo& info, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, info.ServerName, info.UserName, info.UserPwd);
    }
};
