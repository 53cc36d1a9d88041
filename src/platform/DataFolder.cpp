/*
 * Decides where the program keeps its files. Resolve takes an explicitly named folder first.
 * Failing that, it takes the executable's folder when NotPortable gives no reason against it, and
 * otherwise a per-user folder below XDG_DATA_HOME or the home folder. Explicit and installed paths
 * are cleaned, given a trailing '/' and checked with RefusedCharacter before a DataFolder is
 * built. Nothing is created or written here.
 */
#include "platform/DataFolder.h"

#include <QDir>
#include <utility>

const QString DataFolder::InstalledMarker = QStringLiteral("tolmarsh.installed");

namespace {

// Where an installed copy's files go: below XDG_DATA_HOME or the home folder's .local/share; on
// Windows below %LOCALAPPDATA% (Inputs::xdgDataHome there) or the profile's AppData\Local.
#ifdef Q_OS_WIN
const QString kLocalData = QStringLiteral("/AppData/Local");
const QString kOwnName = QStringLiteral("/Tolmarsh");
const QString kHomeVariable = QStringLiteral("USERPROFILE");
#else
const QString kLocalData = QStringLiteral("/.local/share");
const QString kOwnName = QStringLiteral("/tolmarsh");
const QString kHomeVariable = QStringLiteral("HOME");
#endif

// Appends '/' only when it is missing: "/a/b" becomes "/a/b/" and "/a/b/" stays as it is.
// TempFolder() and the other parts concatenate onto this separator.
QString WithSeparator(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

} // namespace

DataFolder::DataFolder(Kind kind, QString path, QString appFolder, QString reason)
    : m_kind(kind), m_path(std::move(path)), m_appFolder(std::move(appFolder)), m_reason(std::move(reason))
{
}

DataFolder DataFolder::Portable(const QString& appFolder)
{
    return DataFolder(Kind::Portable, appFolder, appFolder, QStringLiteral("程序所在的文件夹（便携使用）"));
}

QChar DataFolder::RefusedCharacter(const QString& path)
{
    // The executable's folder is refused for the same characters, in this order.
    static const QChar refused[] = {QChar(u' '), QChar(u')'), QChar(u'('), QChar(u'\uFF08'),
                                    QChar(u'\uFF09')};
    // Returns the first match in list order, not in path order: "a(b c" gives the blank, because
    // the blank is checked first.
    for (QChar c : refused) {
        if (path.contains(c))
            return c;
    }
    return {};
}

bool DataFolder::Resolve(const Inputs& inputs, DataFolder& folder, QString& error)
{
    Kind kind = Kind::Portable;
    QString path;
    QString reason;
    if (!inputs.explicitFolder.isEmpty()) {
        kind = Kind::Explicit;
        // A relative name is taken from the current working directory and cleaned: "data/../x" run
        // in /home/u gives "/home/u/x/".
        path = WithSeparator(QDir::cleanPath(QDir::current().absoluteFilePath(inputs.explicitFolder)));
        reason = QStringLiteral("指定的文件夹（%1）").arg(inputs.explicitSource);
    } else {
        const QString notPortable = NotPortable(inputs.appFolder, inputs.user);
        // A portable choice returns here, before the refused-character check below.
        if (notPortable.isEmpty()) {
            folder = Portable(inputs.appFolder);
            return true;
        }
        kind = Kind::Installed;
        // Only an absolute XDG_DATA_HOME counts; a relative one is ignored, as if unset.
        QString base = inputs.xdgDataHome;
        if (!QDir::isAbsolutePath(base)) {
            if (!QDir::isAbsolutePath(inputs.home)) {
                error = QStringLiteral("无法确定数据文件夹：%1，而用户的主文件夹未知（%2 未设置）。%3")
                            .arg(notPortable, kHomeVariable, inputs.otherFolderHint);
                return false;
            }
            // With home "/home/u" this gives "/home/u/.local/share", and then
            // "/home/u/.local/share/tolmarsh/".
            base = inputs.home + kLocalData;
        }
        path = WithSeparator(QDir::cleanPath(base + kOwnName));
        reason = QStringLiteral("用户的数据文件夹（%1）").arg(notPortable);
    }
    if (!RefusedCharacter(path).isNull()) {
        error = QStringLiteral("数据文件夹'%1'包含空格或者括号，客户端的命令行无法使用它。%2")
                    .arg(QDir::toNativeSeparators(path), inputs.otherFolderHint);
        return false;
    }
    folder = DataFolder(kind, path, inputs.appFolder, reason);
    return true;
}

QString DataFolder::StartingAccountsFolder() const
{
    // Only an installed folder falls back to the executable's set.xml. A portable folder already
    // is that folder, and an explicit one has no fallback.
    return m_kind == Kind::Installed ? m_appFolder : QString();
}
