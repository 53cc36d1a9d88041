#pragma once

#include "exec/ScriptAccount.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class DataFolder;
struct CliOptions;
struct TDBInfo;

// The accounts a run uses, each with its password, from the first of: the account's own variable
// TOLMARSH_PASSWORD_<USER>_<SERVICE>, TOLMARSH_PASSWORD, the saved accounts (set.xml or the
// --accounts-file), a prompt on the terminal. What the caller sets for this run wins over what
// was saved, a CI job needs no terminal, and an operator at one never puts the password on the
// command line.
class AccountList
{
public:
    // Where an account's password came from.
    enum class PasswordSource
    {
        AccountVariable,
        SharedVariable,
        SavedAccounts,
        Prompt
    };

    // An account ready to run, and where its password came from.
    struct Resolved
    {
        ScriptAccount account;
        PasswordSource source = PasswordSource::Prompt;
        // The source as messages and --verbose name it ("环境变量 TOLMARSH_PASSWORD_SCOTT_ORCL"),
        // never the password.
        QString sourceName;
    };

    // Asks for the password of "user@server"; false with a reason when it cannot.
    using Prompt = std::function<bool(const QString& account, QString& password, QString& error)>;

    // Password variables by name.
    using PasswordVariables = QHash<QString, QString>;

    // The shared password variable.
    static const QString SharedVariable;

    // The saved accounts: the file named by --accounts-file, else the data folder's set.xml, or
    // while it has none the starting accounts of an installed copy (none is not an error there).
    // readFile names the file read, empty when there was none. false with the reason when the
    // file cannot be read; a file named by --accounts-file or the starting accounts' file is left
    // where it is even when it is damaged.
    static bool ReadSaved(const QString& accountsFile, const DataFolder& data, QList<TDBInfo>& saved,
                          QString& readFile, QString& error);

    // Every variable of this process's environment whose name starts with TOLMARSH_PASSWORD, taken
    // out of the environment so that no client inherits one. Call once, before any client starts.
    static PasswordVariables TakePasswordVariables();

    // TOLMARSH_PASSWORD_<USER>_<SERVICE> for an account: user and service upper-cased, every
    // character other than A-Z and 0-9 written as '_'.
    static QString VariableFor(const QString& user, const QString& server);

    // The accounts of the command line with their passwords, in the order given (each account
    // once), or every saved account for --all-accounts. An empty variable counts as unset. false
    // with the reason for an account without a password source, or whose password PasswordRefusal
    // turns away (the message names where it came from).
    static bool Resolve(const CliOptions& options, const QList<TDBInfo>& saved,
                        const PasswordVariables& variables, const Prompt& prompt, QList<Resolved>& accounts,
                        QString& error);
    // The same with TOLMARSH_PASSWORD alone (null when unset) and the accounts without their
    // sources.
    static bool Resolve(const CliOptions& options, const QList<TDBInfo>& saved,
                        const QString& environmentPassword, const Prompt& prompt,
                        QList<ScriptAccount>& accounts, QString& error);

    // "user@server" as messages and reports name an account.
    static QString Name(const ScriptAccount& account);
};
