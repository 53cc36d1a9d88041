#include "platform/DataFolder.h"
#include "platform/OwnFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString HomeOf(uid_t user)
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry = {};
    struct passwd* found = nullptr;
    while (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    return found && found->pw_dir ? QFile::decodeName(found->pw_dir) : QString();
}

} // namespace

DataFolder::Inputs DataFolder::FromProcess(const QString& appFolder, const QString& explicitFolder,
                                           const QString& explicitSource, const QString& otherFolderHint)
{
    Inputs inputs;
    inputs.appFolder = appFolder;
    inputs.explicitFolder = explicitFolder;
    inputs.explicitSource = explicitSource;
    inputs.xdgDataHome = qEnvironmentVariable("XDG_DATA_HOME");
    inputs.user = ::geteuid();
    inputs.home = qEnvironmentVariable("HOME");
    if (inputs.home.isEmpty())
        inputs.home = HomeOf(inputs.user);
    inputs.otherFolderHint = otherFolderHint;
    return inputs;
}

QString DataFolder::NotPortable(const QString& appFolder, uid_t user)
{
    const QByteArray name = QFile::encodeName(appFolder);
    struct stat st = {};
    if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("程序所在的文件夹无法访问");
    if (st.st_uid != user)
        return QStringLiteral("程序所在的文件夹属于另一个用户（%1）").arg(AccountName(st.st_uid));
    // The owner's bits first: root may write any folder, but one it made read-only is not meant
    // to be written. Then the system's answer, which knows read-only mounts and access lists.
    if ((st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR) ||
        ::faccessat(AT_FDCWD, name.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("当前用户不能写入程序所在的文件夹");
    if (QFileInfo::exists(QDir(appFolder).filePath(InstalledMarker)))
        return QStringLiteral("程序是安装在系统中的（程序所在的文件夹中有 %1）").arg(InstalledMarker);
    return {};
}

bool DataFolder::Prepare(QString& error) const
{
    if (m_kind == Kind::Portable)
        return true;
    // Without the trailing separator, so that a file at the name is found as one.
    const QString folder =
        m_path.size() > 1 && m_path.endsWith(QLatin1Char('/')) ? m_path.chopped(1) : m_path;
    if (const int made = MakePrivateFolders(folder); made != 0) {
        error = QStringLiteral("无法创建数据文件夹'%1'：%2").arg(m_path, SystemError(made));
        return false;
    }
    // A link to a folder is taken: it is where the user keeps the folder.
    struct stat st = {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0) {
        error = QStringLiteral("无法使用数据文件夹'%1'：%2").arg(m_path, SystemError(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = QStringLiteral("数据文件夹'%1'不是一个文件夹").arg(m_path);
        return false;
    }
    const QString others = OtherWriters(st);
    if (!others.isEmpty()) {
        error = QStringLiteral("数据文件夹'%1'%2，为安全起见不使用它（其中的 set.xml 保存着密码）")
                    .arg(m_path, others);
        return false;
    }
    return true;
}
