#include "login/AccountMenu.h"

#include "login/LoginState.h"

#include <algorithm>

QList<AccountMenuItem> AccountMenu::BuildItems()
{
    QList<AccountMenuItem> items;
    if (CurrentUser.isEmpty())
        items.append({AccountMenuItem::Login, QStringLiteral("登录")});
    else
        items.append({AccountMenuItem::Logout, QStringLiteral("注销")});

    // The first item takes part in the comparison: a user literally named like it gets no item.
    for (const TDBInfo& info : SavedConnections) {
        const bool shown = std::any_of(items.cbegin(), items.cend(), [&](const AccountMenuItem& item) {
            return item.caption == info.UserName;
        });
        if (!shown)
            items.append({AccountMenuItem::SwitchUser, info.UserName});
    }
    return items;
}

void AccountMenu::Logout()
{
    CurrentUser.clear();
    CurrentPassword.clear();
    CurrentServer.clear();
}

void AccountMenu::SwitchUser(const QString& undecoratedCaption)
{
    // The whole name decides: "app" must not be taken for "app_test". No early stop, so the last
    // entry of a repeated name wins, as it does everywhere else in the saved list.
    for (const TDBInfo& info : SavedConnections) {
        if (info.UserName.isEmpty() || info.UserName != undecoratedCaption)
            continue;
        CurrentUser = info.UserName;
        CurrentServer = info.ServerName;
        CurrentPassword = info.UserPwd;
    }
}
