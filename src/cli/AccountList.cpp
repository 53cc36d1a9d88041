#include "cli/AccountList.h"

#include "cli/CliOptions.h"
#include "foundation/TolmarshError.h"
#include "login/SavedConnectionFile.h"
#include "login/TDBInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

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
        // The reader takes a folder and moves a damaged file aside; a file named on the command
        // line is read from a private copy, so it is never touched.
        QTemporaryDir copy;
        if (!copy.isValid()) {
            error = QStringLiteral("无法创建临时文件夹来读取账户文件：") + copy.errorString();
            return false;
        }
        QFile source(accountsFile);
        if (!source.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("无法读取账户文件 %1：%2").arg(accountsFile, source.errorString());
            return false;
        }
        QFile target(QDir(copy.path()).filePath(SavedConnectionFile::FileName));
        if (!target.open(QIODevice::WriteOnly) ||
            !target.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            error = QStringLiteral("无法复制账户文件：") + target.errorString();
            return false;
        }
        while (!source.atEnd()) {
            const QByteArray chunk = source.read(1 << 20);
            if (chunk.isEmpty() && source.error() != QFileDevice::NoError) {
                error = QStringLiteral("无法读取账户文件 %1：%2").arg(accountsFile, source.errorString());
                return false;
            }
            if (target.write(chunk) != chunk.size()) {
                error = QStringLiteral("无法复制账户文件：") + target.errorString();
                return false;
            }
        }
        target.close();
        QList<TDBInfo> read;
        SavedConnectionFile::ReadInto(copy.path() + QLatin1Char('/'), read);
        saved.append(read);
        return true;
    } catch (const TolmarshError& e) {
        error = accountsFile.isEmpty()
                    ? e.message()
                    : QStringLiteral("账户文件 %1 无法读取：%2").arg(accountsFile, e.message());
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
            accounts << ScriptAccount{info.UserName, SavedPassword(saved, info.UserName, info.ServerName),
                                      info.ServerName};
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
        if (password.isNull())
            password = environmentPassword;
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
        }
        accounts << ScriptAccount{user, password, server};
    }
    return true;
}
