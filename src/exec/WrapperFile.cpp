#include "exec/WrapperFile.h"

#include "foundation/TolmarshError.h"
#include "platform/OwnFolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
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
        ::unlink(QFile::encodeName(m_path).constData());
    if (m_locked) {
        m_slot.ClearFiles();
        m_lock.Unlock();
    }
}

void WrapperFile::PrepareFolder() const
{
    const QString folder = m_folder.chopped(1);
    const QByteArray name = QFile::encodeName(folder);
    struct stat st = {};
    if (MakePrivateFolders(folder) != 0 || ::lstat(name.constData(), &st) != 0)
        throw TolmarshError(QStringLiteral("无法创建临时文件夹，脚本未执行：\r\n") + folder);
    // The wrapper must land in this folder and nowhere a link points to.
    if (S_ISLNK(st.st_mode)) {
        throw TolmarshError(
            QStringLiteral("临时文件夹是一个符号链接，为安全起见不在其中写入包装脚本，脚本未执行：\r\n") +
            folder);
    }
    if (!S_ISDIR(st.st_mode)) {
        throw TolmarshError(QStringLiteral("临时文件夹的位置上是一个文件而不是文件夹，脚本未执行：\r\n") +
                            folder);
    }
    // Whoever else may write here could swap the wrapper between its writing and the client's
    // reading, and run SQL of their own under the operator's account.
    const QString writers = OtherWriters(st);
    if (!writers.isEmpty()) {
        throw TolmarshError(QStringLiteral("临时文件夹") + writers +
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
    if (::unlink(QFile::encodeName(m_path).constData()) != 0 && errno != ENOENT) {
        message = QStringLiteral("包装脚本的位置上已有的文件无法删除（%1），脚本未执行：\r\n%2")
                      .arg(Reason(errno), m_path);
        return Name::Refused;
    }
    return Name::Taken;
}

void WrapperFile::Write(const QByteArray& bytes)
{
    const QByteArray name = QFile::encodeName(m_path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw TolmarshError(
            QStringLiteral("无法新建包装脚本（%1），脚本未执行：\r\n%2").arg(Reason(errno), m_path));
    }
    m_created = true;
    qsizetype done = 0;
    int error = 0;
    while (done < bytes.size() && error == 0) {
        const ssize_t w = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (w > 0)
            done += w;
        else if (w < 0 && errno != EINTR)
            error = errno;
        else if (w == 0)
            error = EIO;
    }
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        // A half-written wrapper never runs; the destructor removes it.
        throw TolmarshError(
            QStringLiteral("写入包装脚本失败（%1），脚本未执行：\r\n%2").arg(Reason(error), m_path));
    }
}
