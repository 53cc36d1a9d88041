/*
 * Resolves the accounts a command-line run works on, each with its password. Passwords are looked
 * for in order: the account's own environment variable, the shared one, the saved accounts, and
 * for named accounts a prompt. Each password must pass PasswordRefusal before its account is
 * accepted, and the first failure stops resolution with a message. TakePasswordVariables reads the
 * password variables and removes them from the environment. ReadSaved supplies the saved list that
 * serves both for passwords and for --all-accounts. The second Resolve overload feeds a single
 * shared password through the same path.
 */
#include "cli/AccountList.h"

#include "cli/CliOptions.h"
#include "exec/PasswordRule.h"
#include "foundation/TolmarshError.h"
#include "login/SavedConnectionFile.h"
#include "login/TDBInfo.h"
#include "platform/DataFolder.h"

#include <QByteArrayList>
#include <QFileInfo>
#include <unistd.h>

namespace {

bool SameAccount(const QString& user, const QString& server, const TDBInfo& info)
{
    // Service and user names are case-insensitive to the database, as the account menu treats them.
    return info.UserName.compare(user, Qt::CaseInsensitive) == 0 &&
           info.ServerName.compare(server, Qt::CaseInsensitive) == 0;
}

// The saved password of an account: the entry saved last wins, since the file keeps older
// passwords of the same account too. Null when the account is not saved.
QString SavedPassword(const QList<TDBInfo>& saved, const QString& user, const QString& server)
{
    for (qsizetype i = saved.size() - 1; i >= 0; --i) {
        // A saved entry with a null password yields an empty non-null string, so callers testing
        // isNull still treat the account as saved; an account not found yields null.
        if (SameAccount(user, server, saved.at(i)))
            return saved.at(i).UserPwd.isNull() ? QStringLiteral("") : saved.at(i).UserPwd;
    }
    return {};
}

// Where a saved password came from, for a message.
QString SavedSource(const CliOptions& options)
{
    // Names the default saved-connections file when no accounts file was given.
    return options.accountsFile.isEmpty()
               ? QStringLiteral("已保存的账户（") + SavedConnectionFile::FileName + QStringLiteral("）")
               : QStringLiteral("账户文件 ") + options.accountsFile;
}

QString VariableSource(const QString& name)
{
    return QStringLiteral("环境变量 ") + name;
}

// Nothing reaches a client before every password has passed the rule.
bool PasswordAllowed(const AccountList::Resolved& resolved, QString& error)
{
    // An empty refusal means the rule accepts the password.
    const QString refusal = PasswordRefusal(resolved.account.password);
    if (refusal.isEmpty())
        return true;
    error = QStringLiteral("账户 %1 的密码（来自%2）不能使用：%3")
                .arg(AccountList::Name(resolved.account), resolved.sourceName, refusal);
    return false;
}

// The first variable of the account's own and the shared one that holds a password.
bool FromVariables(const AccountList::PasswordVariables& variables, AccountList::Resolved& resolved)
{
    const QString own = AccountList::VariableFor(resolved.account.user, resolved.account.server);
    // The account's own variable is tried first; an empty value counts as unset, so an empty own
    // variable falls through to the shared one.
    for (const QString& name : {own, AccountList::SharedVariable}) {
        const QString value = variables.value(name);
        if (!value.isEmpty()) {
            resolved.account.password = value;
            resolved.source = name == own ? AccountList::PasswordSource::AccountVariable
                                          : AccountList::PasswordSource::SharedVariable;
            resolved.sourceName = VariableSource(name);
            return true;
        }
    }
    return false;
}

} // namespace

const QString AccountList::SharedVariable = QStringLiteral("TOLMARSH_PASSWORD");

QString AccountList::Name(const ScriptAccount& account)
{
    return account.user + QLatin1Char('@') + account.server;
}

bool AccountList::ReadSaved(const QString& accountsFile, const DataFolder& data, QList<TDBInfo>& saved,
                            QString& readFile, QString& error)
{
    readFile.clear();
    try {
        if (accountsFile.isEmpty()) {
            readFile = SavedConnectionFile::ReadSaved(data.Path(), data.StartingAccountsFolder(), saved);
            return true;
        }
        const QFileInfo info(accountsFile);
        if (!info.exists()) {
            error = QStringLiteral("账户文件不存在：%1").arg(accountsFile);
            return false;
        }
        if (!info.isFile()) {
            error = QStringLiteral("账户文件不是普通文件：%1").arg(accountsFile);
            return false;
        }
        // A file named on the command line is the operator's: it is read where it is and never
        // moved aside, whatever is wrong with it.
        SavedConnectionFile::ReadFile(accountsFile, saved);
        readFile = accountsFile;
        return true;
    } catch (const TolmarshError& e) {
        error = accountsFile.isEmpty() ? e.message() : QStringLiteral("无法读取账户文件：") + e.message();
        return false;
    }
}

AccountList::PasswordVariables AccountList::TakePasswordVariables()
{
    // Read as bytes: a name that does not decode must still be found and removed.
    const QByteArray prefix = SharedVariable.toLatin1();
    QByteArrayList names;
    PasswordVariables variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray text(*entry);
        const qsizetype eq = text.indexOf('=');
        // eq <= 0 skips entries with no '=' or an empty name.
        if (eq <= 0 || !text.startsWith(prefix))
            continue;
        // The raw bytes are kept for unsetting, since the decoded name need not convert back to
        // the same bytes.
        names << text.left(eq);
        variables.insert(QString::fromLocal8Bit(text.left(eq)), QString::fromLocal8Bit(text.mid(eq + 1)));
    }
    // Unset only after the walk, so environ is not altered while it is being walked.
    for (const QByteArray& name : names)
        qunsetenv(name.constData());
    return variables;
}

QString AccountList::VariableFor(const QString& user, const QString& server)
{
    const auto part = [](const QString& text) {
        QString out;
        // One '_' for each character, whatever its length in UTF-16.
        for (const char32_t c : text.toUcs4()) {
            // Only ASCII letters and digits survive, lowercase being uppercased; anything else,
            // including non-ASCII letters, becomes '_'.
            if ((c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))
                out += QChar(char16_t(c));
            else if (c >= U'a' && c <= U'z')
                out += QChar(char16_t(c - U'a' + U'A'));
            else
                out += QLatin1Char('_');
        }
        return out;
    };
    return SharedVariable + QLatin1Char('_') + part(user) + QLatin1Char('_') + part(server);
}

bool AccountList::Resolve(const CliOptions& options, const QList<TDBInfo>& saved,
                          const PasswordVariables& variables, const Prompt& prompt, QList<Resolved>& accounts,
                          QString& error)
{
    accounts.clear();
    // Duplicates are found case-insensitively among the accounts already resolved, so the first
    // spelling wins and later ones are skipped.
    const auto known = [&](const QString& user, const QString& server) {
        for (const Resolved& r : accounts) {
            if (r.account.user.compare(user, Qt::CaseInsensitive) == 0 &&
                r.account.server.compare(server, Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    };
    if (options.allAccounts) {
        for (const TDBInfo& info : saved) {
            // Entries lacking a user or server name are skipped.
            if (info.UserName.isEmpty() || info.ServerName.isEmpty() || known(info.UserName, info.ServerName))
                continue;
            Resolved r;
            r.account = ScriptAccount{info.UserName, QString(), info.ServerName};
            if (!FromVariables(variables, r)) {
                // SavedPassword finds at least this very entry, so the result is never null here.
                r.account.password = SavedPassword(saved, info.UserName, info.ServerName);
                r.source = PasswordSource::SavedAccounts;
                r.sourceName = SavedSource(options);
            }
            // One refused password aborts resolution; the accounts already collected stay in
            // accounts.
            if (!PasswordAllowed(r, error))
                return false;
            accounts << r;
        }
        if (accounts.isEmpty()) {
            error = QStringLiteral("没有已保存的账户（--all-accounts）");
            return false;
        }
        return true;
    }
    for (const QString& text : options.accounts) {
        Resolved r;
        // SplitAccount fills error itself when the text is not a valid account.
        if (!CliOptions::SplitAccount(text, r.account.user, r.account.server, error))
            return false;
        if (known(r.account.user, r.account.server))
            continue;
        if (!FromVariables(variables, r)) {
            const QString password = SavedPassword(saved, r.account.user, r.account.server);
            // Null means the account is not saved; an empty saved password still counts as saved.
            if (!password.isNull()) {
                r.account.password = password;
                r.source = PasswordSource::SavedAccounts;
                r.sourceName = SavedSource(options);
            } else if (!prompt) {
                error = QStringLiteral("账户 %1 没有密码：请设置环境变量 %2 或 %3，或把密码保存在账户文件中")
                            .arg(text, VariableFor(r.account.user, r.account.server), SharedVariable);
                return false;
            } else {
                QString reason;
                // The prompt writes straight into the account's password and explains itself
                // through reason on failure.
                if (!prompt(text, r.account.password, reason)) {
                    error = QStringLiteral("无法得到账户 %1 的密码：%2").arg(text, reason);
                    return false;
                }
                r.source = PasswordSource::Prompt;
                r.sourceName = QStringLiteral("终端输入");
            }
        }
        if (!PasswordAllowed(r, error))
            return false;
        accounts << r;
    }
    return true;
}

bool AccountList::Resolve(const CliOptions& options, const QList<TDBInfo>& saved,
                          const QString& environmentPassword, const Prompt& prompt,
                          QList<ScriptAccount>& accounts, QString& error)
{
    PasswordVariables variables;
    // A null password means none was given; an empty one is inserted, but FromVariables treats it
    // as unset.
    if (!environmentPassword.isNull())
        variables.insert(SharedVariable, environmentPassword);
    QList<Resolved> resolved;
    const bool ok = Resolve(options, saved, variables, prompt, resolved, error);
    // Copied even on failure, so the caller sees the accounts resolved before the error.
    accounts.clear();
    for (const Resolved& r : resolved)
        accounts << r.account;
    return ok;
}
