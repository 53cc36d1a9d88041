#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

// Writes a fixture file, making its folder first; executable adds the owner's execute bit.
// Returns the path; a file that cannot be written fails the running test and returns "".
inline QString WriteTestFile(const QString& path, const QByteArray& content, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()) {
        QTest::qFail(qPrintable(QStringLiteral("cannot write ") + path), __FILE__, __LINE__);
        return {};
    }
    file.close();
    if (executable && !file.setPermissions(file.permissions() | QFileDevice::ExeOwner)) {
        QTest::qFail(qPrintable(QStringLiteral("cannot make executable: ") + path), __FILE__, __LINE__);
        return {};
    }
    return path;
}

// Copies the stand-in client and its admin tool from the build into <home>/bin, each with the
// system's suffix for programs. Returns what went wrong, or "" when both are there.
inline QString CopyStandIn(const QString& home)
{
#ifdef Q_OS_WIN
    const QString suffix = QStringLiteral(".exe");
#else
    const QString suffix;
#endif
    const QString built = qEnvironmentVariable("TOLMARSH_BUILD_DIR") + QStringLiteral("/oracle-home/bin/");
    QDir().mkpath(home + QStringLiteral("/bin"));
    for (const char* name : {"sqlplus", "standin-admin"}) {
        if (!QFile::copy(built + name + suffix, home + QStringLiteral("/bin/") + name + suffix))
            return QStringLiteral("cannot copy ") + built + name + suffix + QStringLiteral(" into ") + home;
    }
    return {};
}
