#pragma once

#include <QString>

// One item of the status bar's account menu, before any menu toolkit decorates its caption.
struct AccountMenuItem
{
    enum Kind
    {
        Login,
        Logout,
        SwitchUser
    };

    Kind kind;
    QString caption;

    bool operator==(const AccountMenuItem&) const = default;
};
