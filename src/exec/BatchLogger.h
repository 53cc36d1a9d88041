#pragma once

#include "exec/BatchObserver.h"
#include "exec/RunLog.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// Gives every batch its run log: opens a new log in the logs folder when a batch starts (its head
// names the client that the findOracleHome seam leads to), writes each file's events into it,
// with the operator's answer to each failure, and closes it with the summary. A log that cannot
// be written never stops a batch; the operator is told once per batch through notify.
class BatchLogger : public IBatchObserver
{
public:
    explicit BatchLogger(QString logsFolder, RunLogOptions options = {});

    // The folder list the log's head names; asked for when a batch starts.
    std::function<QStringList()> folders;
    // The data folder the log's head names.
    QString dataFolder;
    // Tells the operator that the log could not be written.
    std::function<void(const QString& text)> notify;
    // Why a batch ended early, in the log's words; EndText when empty.
    std::function<QString(const BatchSummary& summary)> endText;

    // What the checks before the next batch found, for its log: lines for its head ("label:
    // value") and a note per file (its encoding) for the file's entry. Taken when that batch
    // starts and dropped when it ends.
    void SetBatchNotes(QStringList headerLines, QHash<QString, QString> fileNotes);
    // One more line for the next batch's head.
    void AddHeaderNote(const QString& line);
    // A block of the current batch's log after its files, before its summary (the checks after
    // the walk); nothing when no log is being written.
    void AddSection(const QString& title, const QStringList& lines);

    // The log of the current or last batch; empty before the first, or when it could not be made.
    QString LogPath() const { return m_logPath; }
    // The line of the log where a file's entry begins (1-based); -1 when the log has none.
    int EntryLine(const QString& path) const { return m_log ? m_log->EntryLine(path) : -1; }

    // The window's words for why a batch ended early; empty for one that ran to its end.
    static QString EndText(const BatchSummary& summary);

    void BatchStarted(const ScriptAccount& account, int fileCount) override;
    void FileStarted(const BatchRow& row) override;
    void Output(const BatchRow& row, QByteArrayView bytes) override;
    void FileFinished(const FileRun& run) override;
    void FailureDecided(ErrorChoice choice) override;
    void BatchFinished(const BatchSummary& summary) override;

private:
    void CheckWritten();

    QString m_logsFolder;
    RunLogOptions m_options;
    // The current or last batch's log; kept after it is closed for its path and entry lines.
    std::unique_ptr<RunLog> m_log;
    QString m_logPath;
    bool m_told = false;
    QStringList m_headerNotes;
    QHash<QString, QString> m_fileNotes;
};
