#pragma once

#include "exec/ScriptAccount.h"
#include "foundation/Clock.h"
#include "foundation/ConsoleRun.h"
#include "foundation/DialogAnswers.h"
#include "platform/StreamDecoder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

// What the head of a log tells. There is no password here on purpose.
struct RunLogHeader
{
    QString user;
    QString service;
    QStringList folders;
    int fileCount = 0;

    // Where, by what and with what the batch ran, so a log read later tells it by itself.
    QString toolVersion;
    // The operating-system account and the machine.
    QString systemUser;
    QString host;
    // The folder the program keeps its files in (set.xml, Temp/, Logs/); empty when not known.
    QString dataFolder;
    // The client program the files run through; empty when it is not known.
    QString clientProgram;
    // The client's environment as the batch found it; none when the variable is not set.
    std::optional<QString> oracleHome;
    std::optional<QString> nlsLang;
    // What the checks before the batch add, as "label: value" lines (the client's character set,
    // what the operator decided about files that ran before).
    QStringList notes;

    // The account's batch, with this program's version, user, host and environment filled in.
    static RunLogHeader ForAccount(const ScriptAccount& account, const QStringList& folders, int fileCount,
                                   const QString& clientProgram = {});
};

struct RunLogOptions
{
    // Logs kept in the folder, the new one included; older ones go. 0 or less keeps all.
    int keepFiles = 500;
    // Output bytes logged per file, counted as the client wrote them; the rest is only counted.
    // Negative: no cap.
    qint64 outputCapPerFile = qint64(64) * 1024 * 1024;
    // The client's encoding; empty: the locale's.
    QByteArray charset;
    // The clock for the file name, the times and the durations in the log; null: the system's.
    // Not owned; it outlives the log.
    const Clock* clock = nullptr;
};

// What the log's summary tells; the reason is the text shown after "停止: 是".
struct RunLogSummary
{
    int succeeded = 0;
    int failed = 0;
    int notRun = 0;
    // Negative: the time since Open.
    qint64 totalMs = -1;
    bool stopped = false;
    QString stopReason;
};

// The log of one batch: a UTF-8 text file, written through as the batch goes, so its memory
// stays flat however much the client prints. The format is in docs/run-log.md.
//
// The calls come in order: Open, then per file FileStarted, Output (any number), FileFinished,
// FailureDecided after a failure the operator was asked about, then any Section, and at last Finish. One
// instance per batch, used by one thread. Nothing throws; a log that cannot be written stops writing, Ok()
// turns false and Error() says why, and every later call does nothing: a log never fails a run.
class RunLog
{
public:
    // The exit code when there is none: the client could not start, or did not end by itself.
    static constexpr int NoExitCode = -1;

    RunLog();
    // Closes the log with what ran, when Finish was not called (a batch that ended by an error).
    ~RunLog();
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Makes the folder when missing (0700) and refuses one that is a link, another user's or
    // writable by others (Error() says which). Creates <folder>/<yyyyMMdd-HHmmss>.log for this
    // batch alone (0600; a name taken by another batch of the same second gets -2, -3, ...),
    // writes the header and removes the oldest logs beyond options.keepFiles.
    bool Open(const QString& logsFolder, const RunLogHeader& header, const RunLogOptions& options = {});

    // The position-th (from 1) of count files starts. encoding, when not empty, is the file's
    // encoding as the checks before the batch found it.
    void FileStarted(int position, int count, const QString& path, const QString& encoding = {});
    // What the client printed, as it came, in the client's encoding.
    void Output(QByteArrayView bytes);
    // durationMs negative: the time since FileStarted. composedText is logged for a failure;
    // endStep, when the tool ended the client, says how.
    void FileFinished(bool succeeded, int exitCode, qint64 durationMs, const QString& composedText,
                      EndStep endStep = EndStep::None);
    // The operator's answer to the error dialog about the file that just failed, with its time.
    void FailureDecided(ErrorChoice choice);
    // A block after the files, before the summary: "=== <title>", then the lines ("label: value").
    void Section(const QString& title, const QStringList& lines);
    // Writes the summary and closes the file. Later calls do nothing.
    void Finish(const RunLogSummary& summary);

    // The counts as the log saw them, for a caller that keeps none: files finished with success
    // or failure, the header's count less the files started, the time since Open.
    RunLogSummary Tally() const;

    // Opened, and nothing failed since.
    bool Ok() const { return m_opened && m_error.isEmpty(); }
    // Why the log could not be written; empty while Ok() or before Open.
    QString Error() const { return m_error; }
    QString Path() const { return m_path; }
    // The line (from 1) where the latest entry of this file starts; -1 when it has none.
    int EntryLine(const QString& path) const { return m_entryLines.value(path, -1); }

private:
    bool Writing() const { return m_fd >= 0; }
    const Clock& TheClock() const;
    // The logs folder opened for the names below it; -1 with m_error set when it cannot hold a log.
    int OpenFolder(const QString& folder);
    bool CreateFile(int dirFd, const QString& folder, const QString& base);
    void Prune(int dirFd) const;
    // Ends the block written last (an entry) with its blank line.
    void CloseBlock();
    void EndEntry(const QByteArray& resultLines);
    void Put(QByteArrayView utf8);
    void PutLine(const QString& line);
    void PutQuoted(QByteArrayView utf8);
    void Flush();
    void Fail(int error);
    void CloseFile();

    int m_fd = -1;
    bool m_opened = false;
    bool m_finished = false;
    QString m_path;
    QString m_error;
    RunLogOptions m_options;
    int m_fileCount = 0;
    qint64 m_batchStartMs = -1;
    QHash<QString, int> m_entryLines;
    QByteArray m_buffer;
    QByteArray m_scratch;
    int m_line = 1; // the line the next byte lands on
    bool m_atLineStart = true;
    // An entry is written; its blank line waits for the operator's answer to a failure.
    bool m_blockOpen = false;

    std::unique_ptr<StreamDecoder> m_decoder;
    bool m_inEntry = false;
    bool m_outputLabel = false;
    qint64 m_entryInput = 0;
    qint64 m_entryLogged = 0;
    qint64 m_entryStartMs = 0;
    int m_started = 0;
    int m_succeeded = 0;
    int m_failed = 0;
};
