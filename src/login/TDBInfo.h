#pragma once

#include <QString>

// One saved connection. The password is kept in plain text, as the saved file holds it.
struct TDBInfo
{
    QString ServerName;
    QString UserName;
    QString UserPwd;

    bool operator==(const TDBInfo&) const = default;
};
