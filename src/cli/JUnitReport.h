#pragma once

#include "cli/AccountResult.h"

#include <QList>
#include <QString>

class OutputSpool;

// The run as JUnit XML, the form CI servers read: one testsuite per account, one testcase per
// file with its time, a failure holding the composed text, the client's output as system-out,
// and the files that did not run as skipped. A refused logon is one more testcase, in error.
// Written through libxml2's text writer, so the output is streamed from the spools. At a regular
// file, a symbolic link or a new name the report is written into a private temporary file beside
// it and renamed over the name: the name holds the old report or the new one whole, and a link
// there is replaced, never followed. A character device or a FIFO is written into directly and
// stays what it is, also when a link of root's or of this user's own leads to it (/dev/stdout).
// A new report is private (0600), like the run log that holds the same output.
class JUnitReport
{
public:
    struct Suite
    {
        const AccountResult* result = nullptr;
        OutputSpool* spool = nullptr;
    };

    // false with the system's reason for the first failing call (for instance "No space left on
    // device") when the report could not be written.
    static bool Write(const QString& path, const QList<Suite>& suites, QString& error);

    // Why no report can be written at path (a folder, a block device, a socket), or empty.
    static QString Refusal(const QString& path);

    // Text that XML 1.0 can carry: characters it forbids (most control characters, lone
    // surrogates, U+FFFE, U+FFFF) become U+FFFD.
    static QString XmlSafe(const QString& text);
};
