#pragma once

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
    };

    QString path;
    State state = State::NotRun;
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
    bool interrupted = false;
    QDateTime started;
    qint64 durationMs = 0;
    // The account's run log; empty when none was written.
    QString logPath;
    QList<FileResult> files;

    int Count(FileResult::State state) const
    {
        int n = 0;
        for (const FileResult& f : files)
            n += f.state == state ? 1 : 0;
        return n;
    }
};
