#pragma once

#include "foundation/Clock.h"
#include "history/LedgerCheck.h"
#include "history/LedgerEntry.h"
#include "history/LedgerState.h"
#include "history/ScriptDigest.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <utility>

struct sqlite3;

// The run ledger: one row per run of a file on an account, in one SQLite file (history.db) that
// the window and tolmarsh-run share, several processes and threads at once (WAL journal, busy
// timeout). The schema and the states are in docs/ledger.md.
//
// One instance per thread; open as many as needed on the same file. Nothing throws, and a ledger
// that cannot be written never fails a run: every call reports failure by its result, and Error()
// says why in a message for the operator. A damaged file is reported and left as it is.
class RunLedger
{
public:
    // The schema this build writes; PRAGMA user_version of the file.
    static constexpr int SchemaVersion = 2;
    // The file's name in the program's data folder.
    static QString FileName() { return QStringLiteral("history.db"); }
    // "user@service", the account as the ledger keeps it. Compared without regard to ASCII case.
    static QString Account(const QString& user, const QString& service);

    // A file to look up: its path and its digest (ScriptDigest::OfFile, computed off the GUI thread).
    struct File
    {
        QString path;
        ScriptDigest digest;
    };

    // A page of an account's history, newest first.
    struct HistoryQuery
    {
        explicit HistoryQuery(QString account_ = {}, QString filter_ = {})
            : account(std::move(account_)), filter(std::move(filter_))
        {
        }

        QString account;
        // Only runs whose path or log file name contains this text (ASCII letters in any case).
        QString filter;
        int limit = 500;
        // The next page: runs older than this one (its started time and id); id 0: from the newest.
        QDateTime olderThan;
        qint64 olderThanId = 0;

        // The page after `last`, the final row of this one.
        HistoryQuery After(const LedgerEntry& last) const;
    };

    // clock: what a run without a start time is stamped with, and how long an open waits.
    explicit RunLedger(const Clock& clock = Clock::System());
    ~RunLedger();
    RunLedger(const RunLedger&) = delete;
    RunLedger& operator=(const RunLedger&) = delete;

    // Opens the ledger at `path`, creating the file (0600) when there is none, and brings its
    // schema up to date. Refuses a symbolic link or anything but a plain file at that name, a file
    // that is no ledger or a damaged one (left untouched), and one a newer version wrote.
    bool Open(const QString& path);
    bool IsOpen() const { return m_db != nullptr; }
    QString Path() const { return m_path; }
    void Close();

    // Adds one run. Fills in the file name, start time, user and host when left empty.
    bool Record(const LedgerEntry& entry);
    // Adds several runs in one transaction: all or none.
    bool Record(const QList<LedgerEntry>& entries);

    // The states of `files` on `account`, in the same order, from one consistent reading. A file
    // without a valid digest is looked up by its path alone: a success there makes it Changed.
    bool States(const QString& account, const QList<File>& files, QList<LedgerState>& states);

    // A page of an account's runs, newest first (by start time).
    bool History(const HistoryQuery& query, QList<LedgerEntry>& rows);

    // Adds the outcome of a check of a whole batch, with its objects, in one transaction. Fills in
    // the time, user and host when left empty, and gives the check its id.
    bool RecordCheck(LedgerCheck& check);
    // An account's latest checks, newest first, with their objects.
    bool Checks(const QString& account, int limit, QList<LedgerCheck>& checks);

    // Why the last call that failed did; a message for the operator.
    QString Error() const { return m_error; }
    // The error once: empty when nothing failed or this same message was taken before, so a
    // batch on a full disk tells the operator once, not after every file.
    QString TakeUnreportedError();

private:
    bool Fail(const QString& format, int code);
    bool NotOpen();
    bool Exec(const char* sql, const QString& failure);
    bool Configure();
    // Whether the file is in the WAL journal already.
    bool InWal();
    // PRAGMA user_version; fails on a version 0 file that holds tables: not a ledger.
    bool ReadVersion(int& version);
    bool Migrate();
    bool Insert(const QList<LedgerEntry>& entries);

    const Clock* m_clock;
    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_error;
    int m_code = 0; // SQLite's code of the last failure
    QString m_reported;
};
