#pragma once

#include "exec/BatchObserver.h"
#include "foundation/Clock.h"

#include <QString>
#include <functional>

// The status bar's account of a batch: while it runs, "k/N", the running file's time and the
// batch's; after it, the counts of succeeded and failed files until the next batch begins.
class BatchProgress : public IBatchObserver
{
public:
    explicit BatchProgress(const Clock& clock = Clock::System());

    // Called after every change the text should show at once (a file began or ended).
    std::function<void()> changed;

    // What the status bar shows now; empty before the first batch.
    QString Text() const;
    bool Running() const { return m_running; }

    void BatchStarted(const ScriptAccount& account, int fileCount) override;
    void FileStarted(const BatchRow& row) override;
    void FileFinished(const FileRun& run) override;
    // Stop was pressed: the batch ends when the running file ends.
    void StopRequested(StopReason reason) override;
    void BatchFinished(const BatchSummary& summary) override;

    // "1:05" for 65 s, "1:02:03" past an hour.
    static QString Duration(qint64 ms);

private:
    void Changed() const;

    const Clock& m_clock;
    bool m_started = false;
    bool m_running = false;
    bool m_stopping = false;
    bool m_fileRunning = false;
    int m_k = 0;
    int m_n = 0;
    int m_succeeded = 0;
    int m_failed = 0;
    int m_notRun = 0;
    qint64 m_batchStart = 0;
    qint64 m_fileStart = 0;
    qint64 m_total = 0;
};
