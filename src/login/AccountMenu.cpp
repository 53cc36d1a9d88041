#include "login/AccountMenu.h"

#include "exec/PasswordRule.h"
#include "foundation/Seams.h"
#include "foundation/VisibleText.h"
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
    QString refusal;
    for (const TDBInfo& info : SavedConnections) {
        if (info.UserName.isEmpty() || info.UserName != undecoratedCaption)
            continue;
        // A hand-edited file may hold a password that would reach the client as commands: that
        // entry is passed over, as if it were not saved.
        const QString why = PasswordRefusal(info.UserPwd);
        if (!why.isEmpty()) {
            refusal = QStringLiteral("已保存的账号") +
                      VisibleText(info.UserName + QLatin1Char('@') + info.ServerName) + QStringLiteral("的") +
                      why + QStringLiteral("，该条目未被使用。");
            continue;
        }
        CurrentUser = info.UserName;
        CurrentServer = info.ServerName;
        CurrentPassword = info.UserPwd;
    }
    if (!refusal.isEmpty())
        ShowMessage(refusal);
}
