/*
 * Finds the ledger states of a list of script files for one account, either at once through Run or
 * on a pool thread through Start. Both take each file's digest first and then ask RunLedger for
 * the states. Start works in pieces of kPieceSize paths and posts each piece's states back to this
 * object's thread in order. It then calls done once, with an empty error on success. Start, Cancel
 * and destruction each drop any earlier task, so none of its pieces or its done arrives
 * afterwards.
 */
#include "history/LedgerLookup.h"

#include "foundation/BackgroundTask.h"
#include "history/RunLedger.h"

#include <utility>

LedgerLookup::LedgerLookup(QObject* parent) : QObject(parent) {}

// The task's handle goes first and with it every answer still on its way.
LedgerLookup::~LedgerLookup() = default;

void LedgerLookup::Cancel()
{
    FTask.reset();
}

bool LedgerLookup::Run(const Request& request, QList<ScriptDigest>& digests, QList<LedgerState>& states,
                       QString& error, const std::function<bool()>& cancelled)
{
    digests.clear();
    states.clear();
    QList<RunLedger::File> files;
    files.reserve(request.paths.size());
    for (const QString& path : request.paths) {
        // Checked before each file's digest; a cancel returns false and leaves error as it was.
        if (cancelled && cancelled())
            return false;
        files.append({path, ScriptDigest::OfFile(path)});
        digests.append(files.last().digest);
    }
    RunLedger ledger;
    // On a ledger failure, digests stays filled and error holds the ledger's text.
    if (!ledger.Open(request.ledgerPath) || !ledger.States(request.account, files, states)) {
        error = ledger.Error();
        return false;
    }
    return true;
}

void LedgerLookup::Start(Request request, std::function<void(const QList<LedgerState>& states)> piece,
                         std::function<void(const QString& error)> done)
{
    // No piece or done of an earlier lookup reaches the callers after this point.
    Cancel();
    const auto finished = [this, done = std::move(done)](const QString& error) {
        // Dropping the handle before done lets done start a new lookup without that lookup being
        // cancelled straight away.
        FTask.reset();
        if (done)
            done(error);
    };
    FTask = BackgroundTask::Start(this, [request = std::move(request), piece = std::move(piece),
                                         finished](BackgroundTask::Context& context) {
        RunLedger ledger;
        if (!ledger.Open(request.ledgerPath)) {
            context.Post([finished, error = ledger.Error()] { finished(error); });
            return;
        }
        // For 250 paths and pieces of 100, three pieces of 100, 100 and 50 are posted, then done.
        for (qsizetype first = 0; first < request.paths.size(); first += kPieceSize) {
            QList<RunLedger::File> files;
            for (const QString& path : request.paths.mid(first, kPieceSize)) {
                // A cancel returns without posting anything, so a cancelled lookup never calls
                // done.
                if (context.Cancelled())
                    return;
                files.append({path, ScriptDigest::OfFile(path)});
            }
            QList<LedgerState> states;
            if (!ledger.States(request.account, files, states)) {
                context.Post([finished, error = ledger.Error()] { finished(error); });
                return;
            }
            context.Post([piece, states] { piece(states); });
        }
        // Posted last, so it runs after every piece already posted.
        context.Post([finished] { finished(QString()); });
    });
}
