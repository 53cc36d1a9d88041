/*
 * Windows side of DataFolder. FromProcess gathers the caller's folders together with two
 * environment variables: LOCALAPPDATA fills the xdgDataHome slot and USERPROFILE fills home.
 * NotPortable answers whether the program's own folder can hold the data. It returns an empty
 * string when it can, and otherwise one reason text. Prepare creates and checks the data folder
 * only when the kind is not Portable.
 */
#include "platform/DataFolder.h"
#include "platform/OwnFolder.h"

#include <QDir>
#include <QFileInfo>
#include <windows.h>

namespace {

std::wstring Native(const QString& path)
{
    // Win32 wide-character calls get backslash separators.
    return QDir::toNativeSeparators(path).toStdWString();
}

QString VariableAsPath(const char* name)
{
    // An unset variable gives an empty string. Forward slashes keep the value in the same form as
    // Qt-style paths.
    return QDir::fromNativeSeparators(qEnvironmentVariable(name));
}

} // namespace

DataFolder::Inputs DataFolder::FromProcess(const QString& appFolder, const QString& explicitFolder,
                                           const QString& explicitSource, const QString& otherFolderHint)
{
    Inputs inputs;
    inputs.appFolder = appFolder;
    inputs.explicitFolder = explicitFolder;
    inputs.explicitSource = explicitSource;
    inputs.xdgDataHome = VariableAsPath("LOCALAPPDATA");
    inputs.home = VariableAsPath("USERPROFILE");
    inputs.otherFolderHint = otherFolderHint;
    return inputs;
}

QString DataFolder::NotPortable(const QString& appFolder, UserId)
{
    // A missing folder also gives INVALID_FILE_ATTRIBUTES, so it gets the same not-accessible
    // reason as a plain file at that name.
    const DWORD attributes = GetFileAttributesW(Native(appFolder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return QStringLiteral("程序所在的文件夹无法访问");
    // The folder's access list decides, with its inherited entries and the user's groups: a file
    // made there and gone at once is the system's own answer.
    const QString probe =
        QDir(appFolder).filePath(QStringLiteral(".tolmarsh-write-check-%1").arg(GetCurrentProcessId()));
    // CREATE_NEW fails when the name already exists. The process id in the name keeps two running
    // copies from colliding. FILE_FLAG_DELETE_ON_CLOSE removes the probe at CloseHandle, so a
    // successful check leaves no file behind.
    const HANDLE file =
        CreateFileW(Native(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // Every failure of the probe gives the same not-writable reason, whatever the system code.
    if (file == INVALID_HANDLE_VALUE)
        return QStringLiteral("当前用户不能写入程序所在的文件夹");
    CloseHandle(file);
    // This check runs only after the write test passes. A writable folder that holds
    // InstalledMarker is still refused.
    if (QFileInfo::exists(QDir(appFolder).filePath(InstalledMarker)))
        return QStringLiteral("程序是安装在系统中的（程序所在的文件夹中有 %1）").arg(InstalledMarker);
    return {};
}

bool DataFolder::Prepare(QString& error) const
{
    if (m_kind == Kind::Portable)
        return true;
    // Drops one trailing slash for the system calls, so "D:/data/" becomes "D:/data". A single "/"
    // is kept as it is.
    const QString folder =
        m_path.size() > 1 && m_path.endsWith(QLatin1Char('/')) ? m_path.chopped(1) : m_path;
    const QString shown = QDir::toNativeSeparators(m_path);
    // Made with the permissions it inherits: below %LOCALAPPDATA% they are the user's own.
    if (const int made = MakePrivateFolders(folder); made != 0) {
        // A nonzero result is a system error code, and qt_error_string turns it into text.
        error = QStringLiteral("无法创建数据文件夹'%1'：%2").arg(shown, qt_error_string(made));
        return false;
    }
    // MakePrivateFolders reports success whenever something stands at the name, so a file there is
    // caught only here.
    const DWORD attributes = GetFileAttributesW(Native(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        error = QStringLiteral("无法使用数据文件夹'%1'：%2").arg(shown, qt_error_string(int(GetLastError())));
        return false;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        error = QStringLiteral("数据文件夹'%1'不是一个文件夹").arg(shown);
        return false;
    }
    return true;
}
