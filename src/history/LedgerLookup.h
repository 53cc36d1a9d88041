#pragma once

#include "history/LedgerState.h"
#include "history/ScriptDigest.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class BackgroundTask;

// Looks up what the run ledger says about many files on one account, off the event loop's thread:
// each file's digests, then their states, a piece of the list at a time, so that the first answers
// come while the rest are still being read. Whoever asks may start again, cancel or go at any
// time; nothing more is heard of a lookup that was replaced, cancelled or whose owner is gone.
class LedgerLookup : public QObject
{
    Q_OBJECT
public:
    // Files per piece: a piece's states come from one reading of the ledger.
    static constexpr int kPieceSize = 256;

    struct Request
    {
        QString ledgerPath;
        QString account; // "user@service"
        QStringList paths;
    };

    explicit LedgerLookup(QObject* parent = nullptr);
    ~LedgerLookup() override;

    // Starts a lookup, replacing any that runs. piece(states) hears each piece's states in the
    // order of the paths; done(error) follows once after the last piece, error empty unless the
    // ledger could not be read. Both come from the event loop, never from inside Start.
    void Start(Request request, std::function<void(const QList<LedgerState>& states)> piece,
               std::function<void(const QString& error)> done);
    void Cancel();
    bool IsRunning() const { return bool(FTask); }

    // The same on the calling thread, all at once: the digests of every file (unreadable files get
    // an invalid one) and their states. cancelled, when given, is asked between files. false with
    // error set when the ledger could not be opened or read; digests are filled in all the same.
    static bool Run(const Request& request, QList<ScriptDigest>& digests, QList<LedgerState>& states,
                    QString& error, const std::function<bool()>& cancelled = {});

private:
    std::unique_ptr<BackgroundTask> FTask;
};
