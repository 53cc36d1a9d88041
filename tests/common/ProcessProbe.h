#pragma once

#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

// What /proc says about processes the tests started: whether they are gone, whether a
// process group still has a live member, and which processes run a given program.
namespace probe {

inline QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct ProcState
{
    char state = 0; // 0 when the process is gone
    qint64 group = 0;
};

inline ProcState StateOf(const QString& statPath)
{
    const QByteArray stat = ReadAll(statPath);
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 1).trimmed().split(' ');
    if (fields.size() < 3)
        return {};
    return {fields[0].at(0), fields[2].toLongLong()};
}

// A process that has ended, whether or not anybody has collected it yet.
inline bool Gone(qint64 pid)
{
    const char state = StateOf(QStringLiteral("/proc/%1/stat").arg(pid)).state;
    return state == 0 || state == 'Z';
}

// Whether any live process is left in a process group.
inline bool GroupAlive(qint64 group)
{
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const ProcState s = StateOf(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (s.state != 0 && s.state != 'Z' && s.group == group)
            return true;
    }
    return false;
}

// The live processes that have arg among their command-line arguments. A script started by its
// path carries the path from its exec on, before it has run a line of its own.
inline QList<qint64> RunningWith(const QString& arg)
{
    const QByteArray wanted = QFile::encodeName(arg);
    QList<qint64> pids;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QString dir = QStringLiteral("/proc/") + entry;
        const char state = StateOf(dir + QStringLiteral("/stat")).state;
        if (state != 0 && state != 'Z' &&
            ReadAll(dir + QStringLiteral("/cmdline")).split('\0').contains(wanted))
            pids << entry.toLongLong();
    }
    return pids;
}

} // namespace probe
