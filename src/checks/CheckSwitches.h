#pragma once

#include <QString>
#include <QStringList>

// Which checks around a batch are on. All are on unless the operator names some in the
// environment variable TOLMARSH_SKIP_CHECKS: any of "ledger" (files that ran before are not asked
// about), "encoding" (the encodings are not compared) and "invalid-objects" (the account's
// objects are not looked at), separated by commas or blanks, in any case; "all" names all three.
// A run is recorded in the ledger whatever is turned off: the checks only read.
struct CheckSwitches
{
    static QString Variable() { return QStringLiteral("TOLMARSH_SKIP_CHECKS"); }

    bool ledger = true;
    bool encodings = true;
    bool invalidObjects = true;
    // Words of the list that name no check; they turn nothing off.
    QStringList unknown;

    static CheckSwitches FromSkipList(const QString& list);
    static CheckSwitches OfEnvironment();

    // For the run log's head: a line for what is off and one for the words not understood.
    QStringList LogLines() const;
};
