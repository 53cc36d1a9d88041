/*
 * Reads a case file into a CaseFile by scanning for lines that start with "=== ". Each such marker
 * opens a section, and the lines after it collect into a body until the next marker or the end of
 * the file. The flush lambda then stores that body in the field the section name selects. Lines
 * before the first marker are ignored. The error pointer is dereferenced without a check, and an
 * unreadable file yields a case holding only its name.
 */
#include "CaseFile.h"

#include <QFile>
#include <QFileInfo>

CaseFile CaseFile::load(const QString& path, QString* error)
{
    CaseFile c;
    c.name = QFileInfo(path).completeBaseName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + path;
        return c;
    }
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    QString section, argument, body;
    bool open = false;
    auto flush = [&]() {
        if (!open)
            return;
        // A section's text ends with the line before the next marker.
        if (body.endsWith('\n'))
            body.chop(1);
        if (section == "args")
            c.args = body.split('\n', Qt::SkipEmptyParts);
        else if (section == "file") {
            // For "data.sql as GBK", as is 8, so the name is "data.sql" and the encoding is "GBK".
            // The test is "as > 0" rather than "as >= 0", so a name is needed before " as ".
            const qsizetype as = argument.lastIndexOf(QLatin1String(" as "));
            if (as > 0)
                c.files.append({argument.left(as), body + "\n", argument.mid(as + 4).trimmed()});
            else
                c.files.append({argument, body + "\n", {}});
        } else if (section == "env")
            c.env = body.split('\n', Qt::SkipEmptyParts);
        else if (section == "setup")
            c.setup = body.split('\n', Qt::SkipEmptyParts);
        else if (section == "prepare")
            c.prepare = body + "\n";
        else if (section == "stdin") {
            c.hasStdin = true;
            // An empty stdin section still sets hasStdin, so the client is fed nothing instead of
            // the null device.
            c.stdinText = body.isEmpty() ? QString() : body + "\n";
        } else if (section == "output")
            c.output = body.isEmpty() ? QString() : body + "\n";
        else if (section == "exit")
            c.exitCode = body.trimmed().toInt();
        else
            *error = "unknown section " + section;
    };
    for (const QString& line : lines) {
        if (line.startsWith("=== ")) {
            flush();
            QString head = line.mid(4).trimmed();
            // For "file a.sql as GBK", the section is "file" and the argument is everything after
            // the first space.
            section = head.section(' ', 0, 0);
            argument = head.section(' ', 1);
            body.clear();
            open = true;
        } else if (open) {
            body += line + "\n";
        }
    }
    // The last section has no following marker, so it is stored here.
    flush();
    return c;
}
