/*
 * Derives the executable's folder with native separators, refuses install folders that contain
 * blanks or brackets, and trims low control codes from both ends of a text.
 */
#include "foundation/StartupChecks.h"

#include <QDir>
#include <QFileInfo>

QString AppFolderFromExecutable(const QString& executablePath)
{
    QString folder = QDir::toNativeSeparators(QFileInfo(executablePath).absolutePath());
    // A root such as "/" already ends with the separator, so it is not doubled.
    if (!folder.endsWith(QDir::separator()))
        folder += QDir::separator();
    return folder;
}

QString InstallFolderRefusal(const QString& appFolder)
{
    // ASCII and full-width brackets both count; the first character found returns the message.
    static const QChar refused[] = {QChar(u' '), QChar(u')'), QChar(u'('), QChar(u'\uFF08'),
                                    QChar(u'\uFF09')};
    for (QChar c : refused) {
        if (appFolder.contains(c))
            return QStringLiteral("当前文件路径'") + appFolder +
                   QStringLiteral("'包含空格或者括号，请重新设置路径！");
    }
    return {};
}

QString TrimText(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    // Codes at or below U+0020 include blanks, tabs, line breaks and NUL; a text made only of
    // these gives an empty result.
    while (begin < end && text.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}
