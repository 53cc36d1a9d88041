#pragma once

#include "exec/ScriptAccount.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct CliOptions;
struct TDBInfo;

// The accounts a run uses, each with its password: from the saved-accounts file first, then
// TOLMARSH_PASSWORD, then a prompt on the terminal, so a CI job needs no terminal and an operator
// at one never puts the password on the command line.
class AccountList
{
public:
    // Asks for the password of "user@server"; false with a reason when it cannot.
    using Prompt = std::function<bool(const QString& account, QString& password, QString& error)>;

    // The saved accounts: the file named by --accounts-file, else set.xml in appFolder (none is
    // not an error there). false with the reason when the file cannot be read; a file named by
    // --accounts-file is left where it is even when it is damaged.
    static bool ReadSaved(const QString& accountsFile, const QString& appFolder, QList<TDBInfo>& saved,
                          QString& error);

    // The accounts of the command line with their passwords, in the order given (each account
    // once), or every saved account for --all-accounts. environmentPassword is TOLMARSH_PASSWORD
    // (null when unset). false with the reason for an account without a password source, or
    // whose password PasswordRefusal turns away (the message names where it came from).
    static bool Resolve(const CliOptions& options, const QList<TDBInfo>& saved,
                        const QString& environmentPassword, const Prompt& prompt,
                        QList<ScriptAccount>& accounts, QString& error);

    // "user@server" as messages and reports name an account.
    static QString Name(const ScriptAccount& account);
};
