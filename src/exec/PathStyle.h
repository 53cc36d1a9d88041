#pragma once

#include <QChar>
#include <QString>

// How paths and folder lists are written on one kind of system. The client-locating rules are
// written once against this, so the Windows rules can be checked word for word on any machine;
// the program itself uses the flavour of the system it was built for.
struct PathStyle
{
    QChar separator;     // between folders in a path
    QChar listSeparator; // between the entries of PATH
    bool driveColon;     // ':' ends a drive prefix ("C:"), so it also ends a folder part
    QString programName; // the client's file name
    QString binSuffix;   // "<sep>bin": the client's subfolder, compared ignoring case
    QChar altSeparator;  // what the system also takes between folders ('/' on Windows), or none

    static PathStyle Windows()
    {
        return {QLatin1Char('\\'),       QLatin1Char(';'), true, QStringLiteral("sqlplus.exe"),
                QStringLiteral("\\BIN"), QLatin1Char('/')};
    }

    static PathStyle Posix()
    {
        return {QLatin1Char('/'),          QLatin1Char(':'),       false,
                QStringLiteral("sqlplus"), QStringLiteral("/bin"), QChar()};
    }

    // The style of the system the program was built for.
    static PathStyle Native();

    // True for the separator, and for ':' where a drive prefix ends with it.
    bool EndsFolder(QChar c) const { return c == separator || (driveColon && c == QLatin1Char(':')); }

    // Where a file's own name begins: the system opens "C:/x/a.sql" as "C:\x\a.sql", so a name
    // taken from a path stops at either separator.
    bool EndsFolderOnDisk(QChar c) const
    {
        return EndsFolder(c) || (!altSeparator.isNull() && c == altSeparator);
    }
};

inline PathStyle PathStyle::Native()
{
#ifdef Q_OS_WIN
    return Windows();
#else
    return Posix();
#endif
}
