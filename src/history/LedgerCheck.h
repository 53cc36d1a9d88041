#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// How a check of a whole batch came out, as the ledger keeps it.
enum class LedgerCheckResult
{
    Passed, // it found nothing the batch did wrong
    Found,  // it found something: for the invalid-objects check, objects the batch left invalid
    Failed, // it could not be made (see LedgerCheck::message)
};

// An object a check names: for the invalid-objects check, an invalid object and its first error.
struct LedgerCheckObject
{
    QString type; // "PACKAGE BODY", "VIEW", ...
    QString name;
    // Found by this batch; false for an object that was so before it already.
    bool isNew = true;
    int errorLine = 0; // 0, 0 and an empty text: no error known
    int errorPosition = 0;
    QString errorText;
};

// One check of one batch on one account (a row of the ledger's checks table).
struct LedgerCheck
{
    // The invalid-objects check after a batch.
    static QString InvalidObjects() { return QStringLiteral("invalid_objects"); }

    qint64 id = 0;   // given by the ledger
    QString account; // "user@service"
    QString kind;    // which check: InvalidObjects()
    QDateTime time;  // when it ended, UTC; invalid: the time it is recorded
    LedgerCheckResult result = LedgerCheckResult::Passed;
    QString message; // why it failed, or what it found, as the run log says it; may be empty
    QString logFile; // the batch's run log, its file name only; may be empty
    QString osUser;  // empty: the user this process runs as
    QString host;    // empty: this machine's name
    QList<LedgerCheckObject> objects;
};
