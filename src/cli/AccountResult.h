#pragma once

#include "checks/InvalidObjectsReport.h"
#include "exec/ScriptAccount.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What became of one file on one account.
struct FileResult
{
    enum class State
    {
        NotRun,
        Succeeded,
        Failed,
        // Left out on purpose before the batch (--skip-applied); skipReason says why.
        Skipped,
    };

    QString path;
    State state = State::NotRun;
    QString skipReason;
    qint64 durationMs = 0;
    int exitCode = -1;
    QString composedText;
    // The client's output kept for the report: a stretch of the account's output spool.
    qint64 outputOffset = 0;
    qint64 outputKept = 0;
    // All the client printed, kept or not.
    qint64 outputTotal = 0;
};

// What became of one account's batch. The password never gets here.
struct AccountResult
{
    QString name; // user@service
    bool logonChecked = false;
    bool logonRefused = false;
    QString logonMessage;
    // An error that ended the account's batch from outside the engine.
    QString error;
    // Why the checks before the batch refused the account (files that ran before, encodings);
    // nothing ran then. Lines broken by '\n'.
    QString refusal;
    // The invalid objects after the batch against those before; not checked when not looked at.
    InvalidObjectsReport invalidObjects;
    // New invalid objects fail the account (--invalid-objects fail).
    bool invalidObjectsFail = true;
    bool interrupted = false;
    QDateTime started;
    qint64 durationMs = 0;
    // The account's run log; empty when none was written.
    QString logPath;
    QList<FileResult> files;

    bool HasNewInvalidObjects() const { return invalidObjects.checked && invalidObjects.HasNew(); }

    int Count(FileResult::State state) const
    {
        int n = 0;
        for (const FileResult& f : files)
            n += f.state == state ? 1 : 0;
        return n;
    }
};
