#pragma once

#include "login/AccountMenuItem.h"

#include <QList>
#include <QString>

// What the account menu offers and what its items do to the login state. The window texts are
// the caller's to refresh afterwards.
class AccountMenu
{
public:
    // Log in or log out first, then one item per distinct saved user name in list order.
    static QList<AccountMenuItem> BuildItems();

    // Forgets the current account; the saved list and RememberUser stay.
    static void Logout();

    // Takes the saved account whose user name equals the caption; when several do, the last one in
    // the list wins. No connection is attempted. An entry whose password PasswordRefusal turns
    // away is never taken; a message says so.
    static void SwitchUser(const QString& undecoratedCaption);
};
