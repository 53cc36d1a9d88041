#pragma once

#include "platform/ChildSession.h"

#include <QString>
#include <QStringList>

// The command line of tolmarsh-run, read into plain values. Nothing here touches a file or the
// environment; whether the folders and accounts exist is decided later.
struct CliOptions
{
    // The folder list as the path field takes it; several arguments are joined by ';'.
    QString folderList;
    // The accounts asked for, as USER@SERVICE, in the order given.
    QStringList accounts;
    bool allAccounts = false;
    int parallel = 1;
    QString accountsFile;
    bool ignoreErrors = false;
    bool sortByName = false;
    bool list = false;
    QString junitFile;
    bool help = false;

    // The most accounts that may run at once: each holds a client and a thread.
    static constexpr int kMaxParallel = 64;
    // Every running client needs a slot the signal handling knows; a worker that has just ended
    // may still hold its own for a moment.
    static_assert(kMaxParallel + 8 <= ChildSession::kMaxRuns);

    // false with the reason in error for anything it cannot take.
    static bool Parse(const QStringList& arguments, CliOptions& options, QString& error);

    // The --help text.
    static QString Usage();

    // Splits USER@SERVICE; false with the reason when either side is missing or holds a character
    // the login dialog refuses.
    static bool SplitAccount(const QString& text, QString& user, QString& server, QString& error);
};
