#pragma once

#include "cli/AccountResult.h"

#include <QList>
#include <QString>

class OutputSpool;

// The run as JUnit XML, the form CI servers read: one testsuite per account, one testcase per
// file with its time, a failure holding the composed text, the client's output as system-out,
// and the files that did not run as skipped. A refused logon is one more testcase, in error.
// Written through libxml2's text writer straight into a QSaveFile, so the output is streamed
// from the spools and the file appears whole or not at all. A new report is private (0600), like
// the run log that holds the same output.
class JUnitReport
{
public:
    struct Suite
    {
        const AccountResult* result = nullptr;
        OutputSpool* spool = nullptr;
    };

    static bool Write(const QString& path, const QList<Suite>& suites, QString& error);

    // Text that XML 1.0 can carry: characters it forbids (most control characters, lone
    // surrogates, U+FFFE, U+FFFF) become U+FFFD.
    static QString XmlSafe(const QString& text);
};
