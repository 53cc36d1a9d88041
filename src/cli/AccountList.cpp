#include "cli/AccountList.h"

#include "cli/CliOptions.h"
#include "exec/PasswordRule.h"
#include "foundation/TolmarshError.h"
#include "login/SavedConnectionFile.h"
#include "login/TDBInfo.h"

#include <QFileInfo>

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
        if (SameAccount(user, server, saved.at(i)))
            return saved.at(i).UserPwd.isNull() ? QStringLiteral("") : saved.at(i).UserPwd;
    }
    return {};
}

bool Contains(const QList<ScriptAccount>& accounts, const QString& user, const QString& server)
{
    for (const ScriptAccount& a : accounts) {
        if (a.user.compare(user, Qt::CaseInsensitive) == 0 &&
            a.server.compare(server, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Where a saved password came from, for a message.
QString SavedSource(const CliOptions& options)
{
    return options.accountsFile.isEmpty()
               ? QStringLiteral("已保存的账户（") + SavedConnectionFile::FileName + QStringLiteral("）")
               : QStringLiteral("账户文件 ") + options.accountsFile;
}

// Nothing reaches a client before every password has passed the rule.
bool PasswordAllowed(const ScriptAccount& account, const QString& source, QString& error)
{
    const QString refusal = PasswordRefusal(account.password);
    if (refusal.isEmpty())
        return true;
    error = QStringLiteral("账户 %1 的密码（来自%2）不能使用：%3")
                .arg(account.user + QLatin1Char('@') + account.server, source, refusal);
    return false;
}

} // namespace

QString AccountList::Name(const ScriptAccount& account)
{
    return account.user + QLatin1Char('@') + account.server;
}

bool AccountList::ReadSaved(const QString& accountsFile, const QString& appFolder, QList<TDBInfo>& saved,
                            QString& error)
{
    try {
        if (accountsFile.isEmpty()) {
            SavedConnectionFile::ReadInto(appFolder, saved);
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
        return true;
    } catch (const TolmarshError& e) {
        error = accountsFile.isEmpty() ? e.message() : QStringLiteral("无法读取账户文件：") + e.message();
        return false;
    }
}

bool AccountList::Resolve(const CliOptions& options, const QList<TDBInfo>& saved,
                          const QString& environmentPassword, const Prompt& prompt,
                          QList<ScriptAccount>& accounts, QString& error)
{
    accounts.clear();
    if (options.allAccounts) {
        for (const TDBInfo& info : saved) {
            if (info.UserName.isEmpty() || info.ServerName.isEmpty() ||
                Contains(accounts, info.UserName, info.ServerName))
                continue;
            const ScriptAccount account{info.UserName, SavedPassword(saved, info.UserName, info.ServerName),
                                        info.ServerName};
            if (!PasswordAllowed(account, SavedSource(options), error))
                return false;
            accounts << account;
        }
        if (accounts.isEmpty()) {
            error = QStringLiteral("没有已保存的账户（--all-accounts）");
            return false;
        }
        return true;
    }
    for (const QString& text : options.accounts) {
        QString user;
        QString server;
        if (!CliOptions::SplitAccount(text, user, server, error))
            return false;
        if (Contains(accounts, user, server))
            continue;
        QString password = SavedPassword(saved, user, server);
        QString source = SavedSource(options);
        if (password.isNull()) {
            password = environmentPassword;
            source = QStringLiteral("环境变量 TOLMARSH_PASSWORD");
        }
        if (password.isNull()) {
            if (!prompt) {
                error =
                    QStringLiteral("账户 %1 没有保存的密码，也没有设置环境变量 TOLMARSH_PASSWORD").arg(text);
                return false;
            }
            QString reason;
            if (!prompt(text, password, reason)) {
                error = QStringLiteral("无法得到账户 %1 的密码：%2").arg(text, reason);
                return false;
            }
            source = QStringLiteral("终端输入");
        }
        const ScriptAccount account{user, password, server};
        if (!PasswordAllowed(account, source, error))
            return false;
        accounts << account;
    }
    return true;
}
