#include "exec/WrapperFile.h"

#include "foundation/TolmarshError.h"
#include "platform/OwnFolder.h"

#include <QFile>
#include <cerrno>
#include <unistd.h>

namespace {

QString Reason(int error)
{
    return qt_error_string(error);
}

} // namespace

WrapperFile::WrapperFile(const QString& tempFolder, const QString& fileName)
    : m_folder(tempFolder), m_path(tempFolder + fileName),
      m_lock(tempFolder + fileName + QStringLiteral(".lock"))
{
}

WrapperFile::~WrapperFile()
{
    if (m_created)
        RemoveName(m_path);
    if (m_locked) {
        m_slot.ClearFiles();
        m_lock.Unlock();
    }
}

void WrapperFile::PrepareFolder() const
{
    const QString folder = m_folder.chopped(1);
    // Judged without following a link at the name.
    const OwnFolderState state =
        MakePrivateFolders(folder) == 0 ? InspectOwnFolder(folder) : OwnFolderState{};
    if (state.kind == OwnFolderState::Missing)
        throw TolmarshError(QStringLiteral("无法创建临时文件夹，脚本未执行：\r\n") + folder);
    // The wrapper must land in this folder and nowhere a link points to.
    if (state.kind == OwnFolderState::Link) {
        throw TolmarshError(
            QStringLiteral("临时文件夹是一个符号链接，为安全起见不在其中写入包装脚本，脚本未执行：\r\n") +
            folder);
    }
    if (state.kind == OwnFolderState::NotAFolder) {
        throw TolmarshError(QStringLiteral("临时文件夹的位置上是一个文件而不是文件夹，脚本未执行：\r\n") +
                            folder);
    }
    // Whoever else may write here could swap the wrapper between its writing and the client's
    // reading, and run SQL of their own under the operator's account.
    if (!state.otherWriters.isEmpty()) {
        throw TolmarshError(QStringLiteral("临时文件夹") + state.otherWriters +
                            QStringLiteral("，为安全起见不在其中写入包装脚本，脚本未执行：\r\n") + folder);
    }
}

WrapperFile::Name WrapperFile::TakeName(QString& message)
{
    int error = 0;
    switch (m_lock.TryLock(error)) {
    case NameLock::Result::Locked:
        break;
    case NameLock::Result::Busy:
        return Name::Busy;
    case NameLock::Result::Failed:
        throw TolmarshError(QStringLiteral("无法锁定包装脚本的名字（%1），脚本未执行：\r\n%2")
                                .arg(Reason(error), m_lock.Path()));
    }
    m_locked = true;
    m_slot.SetFiles(m_path, m_lock.Path());

    // Under the lock, whatever stands at the name is a leftover or was put there by someone
    // else: it goes (a link itself, not what it points to), or the run does not happen.
    if (const int removeError = RemoveName(m_path); removeError != 0) {
        message = QStringLiteral("包装脚本的位置上已有的文件无法删除（%1），脚本未执行：\r\n%2")
                      .arg(Reason(removeError), m_path);
        return Name::Refused;
    }
    return Name::Taken;
}

void WrapperFile::Write(const QByteArray& bytes)
{
    int error = 0;
    const int fd = CreateNewFile(m_path, error);
    if (fd < 0) {
        throw TolmarshError(
            QStringLiteral("无法新建包装脚本（%1），脚本未执行：\r\n%2").arg(Reason(error), m_path));
    }
    m_created = true;
    qsizetype done = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0)
            done += w;
        else if (w < 0 && errno != EINTR)
            error = LastWriteError();
        else if (w == 0)
            error = EIO;
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = LastWriteError();
    if (error != 0) {
        // A half-written wrapper never runs; the destructor removes it.
        throw TolmarshError(
            QStringLiteral("写入包装脚本失败（%1），脚本未执行：\r\n%2").arg(Reason(error), m_path));
    }
}
