#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

// A run log read back in its parts, each as its lines: the head, one entry per file, the summary.
// Tests look at whole lines of the part a fact belongs to: the head holds the start time and
// paths, where any digits or words may turn up.
struct RunLogText
{
    QStringList head;
    // Each begins with its "=== [k/n] path" line.
    QList<QStringList> entries;
    // Begins with "=== 汇总"; empty when the log has no summary.
    QStringList summary;
    // The blocks between the entries and the summary (the checks after the walk), each beginning
    // with its "=== <title>" line.
    QList<QStringList> sections;

    static RunLogText Parse(const QString& text)
    {
        // The log's own lines never start with "| ", so no output can pass for a "=== " line.
        RunLogText log;
        QStringList* part = &log.head;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("=== ["))) {
                log.entries.append(QStringList());
                part = &log.entries.last();
            } else if (line == QStringLiteral("=== 汇总")) {
                part = &log.summary;
            } else if (line.startsWith(QLatin1String("=== "))) {
                log.sections.append(QStringList());
                part = &log.sections.last();
            }
            part->append(line);
        }
        return log;
    }

    static RunLogText Read(const QString& path)
    {
        QFile file(path);
        return Parse(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    }

    // The block with this title, without its "=== " line; empty when there is none.
    QStringList Section(const QString& title) const
    {
        for (const QStringList& section : sections) {
            if (section.value(0) == QStringLiteral("=== ") + title)
                return section.mid(1);
        }
        return {};
    }

    // The entry of the position-th of count files, which must be path; empty when there is none.
    QStringList Entry(int position, int count, const QString& path) const
    {
        const QString first = QStringLiteral("=== [%1/%2] ").arg(position).arg(count) + path;
        for (const QStringList& entry : entries) {
            if (entry.value(0) == first)
                return entry;
        }
        return {};
    }

    // What the client printed and the composed error text of an entry, without the "| " each of
    // their lines starts with.
    static QStringList Quoted(const QStringList& entry)
    {
        QStringList lines;
        for (const QString& line : entry) {
            if (line.startsWith(QLatin1String("| ")))
                lines << line.mid(2);
        }
        return lines;
    }

    // Whether a part holds a line that starts with prefix.
    static bool HasLineStarting(const QStringList& part, const QString& prefix)
    {
        for (const QString& line : part) {
            if (line.startsWith(prefix))
                return true;
        }
        return false;
    }
};
