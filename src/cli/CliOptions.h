#pragma once

#include "platform/ChildSession.h"

#include <QString>
#include <QStringList>

// The command line of tolmarsh-run, read into plain values. Nothing here touches a file, and of
// the environment only TOLMARSH_DATA is read, as the default of --data-dir; whether the folders and
// accounts exist is decided later.
struct CliOptions
{
    // How much the console says: --quiet only failures and the summary, --verbose also each
    // file's output and where each account's password came from.
    enum class Verbosity
    {
        Normal,
        Quiet,
        Verbose
    };
    // What becomes of files the ledger knows as applied on an account: by default the account is
    // refused before anything runs; --skip-applied skips them (changed files still refuse);
    // --rerun runs everything.
    enum class AppliedFiles
    {
        Refuse,
        Skip,
        Rerun
    };
    // Objects that turn invalid during a batch: a failure, a warning, or not looked for.
    enum class InvalidObjects
    {
        Fail,
        Warn,
        Off
    };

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
    bool version = false;
    Verbosity verbosity = Verbosity::Normal;
    // The folder for set.xml, Temp/, Logs/ and history.db: --data-dir, else TOLMARSH_DATA; empty
    // when neither names one. As given, not made absolute.
    QString dataDir;
    bool dataDirFromEnvironment = false;
    // --include and --exclude patterns (see PathFilter), in the order given.
    QStringList includes;
    QStringList excludes;
    bool plan = false;
    AppliedFiles appliedFiles = AppliedFiles::Refuse;
    bool allowEncodingMismatch = false;
    // NLS_LANG for the clients; null when the environment's is kept.
    QString nlsLang;
    InvalidObjects invalidObjects = InvalidObjects::Fail;

    // The most accounts that may run at once: each holds a client and its wrapper.
    static constexpr int kMaxParallel = 64;
    // Every running client and every wrapper needs a slot the signal handling knows; a run that
    // has just ended may still hold its own until the next turn of the event loop.
    static_assert(2 * kMaxParallel + 16 <= ChildSession::kSlots);

    // false with the reason in error for anything it cannot take. environmentDataDir is
    // TOLMARSH_DATA (null or empty when unset), used when --data-dir is not given.
    static bool Parse(const QStringList& arguments, const QString& environmentDataDir, CliOptions& options,
                      QString& error);
    // The same with TOLMARSH_DATA from this process's environment.
    static bool Parse(const QStringList& arguments, CliOptions& options, QString& error);

    // The --help text.
    static QString Usage();

    // Splits USER@SERVICE; false with the reason when either side is missing, the user holds a
    // character the login dialog refuses, or the service is neither a net service name nor an
    // Easy Connect string ([//]host[:port][/service][:server][/instance]). Blanks, control
    // characters, quotes, '@', '&' (the client's substitution) and shell characters are refused
    // everywhere: they could split the client's command line or its connect line.
    static bool SplitAccount(const QString& text, QString& user, QString& server, QString& error);
};
