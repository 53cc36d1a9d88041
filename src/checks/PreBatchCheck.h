#pragma once

#include "checks/ClientCharset.h"
#include "checks/EncodingCheck.h"
#include "foundation/DialogAnswers.h"
#include "history/LedgerState.h"
#include "history/ScriptDigest.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class BackgroundTask;

// What the checks before a batch found about one file.
struct PreBatchFile
{
    QString path;
    // Taken now, so they stand for the content that is about to run; invalid when unreadable.
    ScriptDigest digest;
    // New when the ledger was not asked or could not be read.
    LedgerState state;
    // Unknown with an empty error when the encodings were not checked.
    EncodingCheck::File encoding;
    // The client would read the file in another character set than it is written in.
    bool mismatch = false;

    // Already ran on the account: applied, or changed since it did.
    bool RanBefore() const
    {
        return state.kind == LedgerStateKind::Applied || state.kind == LedgerStateKind::Changed;
    }
};

// What the checks before a batch found: every file's ledger state on the account and its encoding
// against the client's character set. Plain data, made on a worker thread.
struct PreBatchResult
{
    QString account; // "user@service"
    ClientCharset client;
    bool ledgerChecked = false;
    bool encodingsChecked = false;
    // Why the ledger could not be read; the states are all New then.
    QString ledgerError;
    QList<PreBatchFile> files; // in the order asked

    // Files the operator is asked about before they run: ran before, or would be misread.
    bool NeedsQuestion() const;
    // The files the skip button leaves out: applied ones and mismatched ones.
    QStringList SkippedPaths() const;
    // The question before the batch: the files that ran before (state, time, path), then the
    // mismatched ones (path, encoding, client's character set).
    BatchQuestion Question() const;
    // The digests, by path, for the ledger's record of each run.
    QHash<QString, ScriptDigest> Digests() const;
    // For the run log's head: the client's character set, when the encodings were checked.
    QStringList HeaderLines() const;
    // For each file's entry in the run log: its encoding; empty when not checked.
    QHash<QString, QString> EncodingNotes() const;
};

// Runs the checks before a batch off the event loop's thread. Its owner may start again, cancel
// or go while they run; nothing more is heard of them then.
class PreBatchCheck : public QObject
{
    Q_OBJECT
public:
    struct Request
    {
        QString ledgerPath; // empty: the ledger is not asked
        QString account;    // "user@service"
        QStringList paths;
        bool encodings = true;
        ClientCharset client = ClientCharset::OfEnvironment();
    };

    explicit PreBatchCheck(QObject* parent = nullptr);
    ~PreBatchCheck() override;

    // done(result) once, from the event loop, never from inside Start; a running check is replaced.
    void Start(Request request, std::function<void(const PreBatchResult& result)> done);
    void Cancel();
    bool IsRunning() const { return bool(FTask); }

    // The same on the calling thread. cancelled, when given, is asked between files.
    static PreBatchResult Run(const Request& request, const std::function<bool()>& cancelled = {});

private:
    std::unique_ptr<BackgroundTask> FTask;
};
