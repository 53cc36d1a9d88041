#pragma once

#include "cli/AccountResult.h"
#include "cli/CliOptions.h"
#include "foundation/Clock.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdio>

// What tolmarsh-run prints while it runs: one line per file as it ends, the composed text of every
// failure, and at the end a summary per account with its run log. On a terminal a live line shows
// the files that are running; it is redrawn on every Tick and wiped before every lasting line.
// Elsewhere (a pipe, a CI log) a heartbeat line every 30 s tells that a long file still runs.
// --quiet keeps failures, problems and the summary; --verbose adds each file's start and output.
// No control character of a file name or a client's text reaches the terminal or a CI log as it
// is: it could forge lines or colours.
class ConsoleReport
{
public:
    using Verbosity = CliOptions::Verbosity;

    // How often a file that still runs is told of when standard output is not a terminal.
    static constexpr qint64 kHeartbeatMs = 30000;

    // live: standard output is a terminal.
    // clock: what the running times are read from.
    // out, err: standard output and standard error, or what a test reads instead.
    explicit ConsoleReport(bool live, const Clock& clock = Clock::System(), FILE* out = stdout,
                           FILE* err = stderr);

    void SetVerbosity(Verbosity verbosity) { m_verbosity = verbosity; }
    // Several accounts run at once: heartbeats and output lines name their account.
    void SetSeveralAtOnce(bool several) { m_severalAtOnce = several; }

    void FileStarted(const QString& account, int k, int n, const QString& path);
    // What the running file of account printed, as UTF-8; shown line by line with --verbose.
    void FileOutput(const QString& account, QByteArrayView utf8);
    void FileFinished(const QString& account, int k, int n, const QString& path, bool ok, qint64 durationMs,
                      const QString& composedText);
    // A lasting line on standard output, or on standard error for a problem; always shown.
    void Line(const QString& text, bool problem = false);
    // A line on standard output that --quiet leaves out.
    void Note(const QString& text);
    // A line on standard output that only --verbose shows.
    void Detail(const QString& text);
    // Called often (a few times a second): redraws the live line on a terminal, and elsewhere
    // prints a heartbeat for each file that has run another kHeartbeatMs.
    void Tick();
    // Redraws the live line; nothing when not live or nothing runs.
    void RefreshLive();
    void Summary(const QList<AccountResult>& results, qint64 totalMs, bool interrupted);

    // "1.23s"
    static QString Seconds(qint64 ms);
    // "m:ss", the minutes as many as there are.
    static QString MinutesSeconds(qint64 ms);
    // text with its line breaks and tabs kept and every other control character written out the
    // way the run log writes them (VisibleText).
    static QString Printable(const QString& text);
    // "[k/N] user@service 成功 1.23s /path", the path on one line (VisibleText)
    static QString FileLine(const QString& account, int k, int n, const QString& path, bool ok,
                            qint64 durationMs);
    // "仍在执行 /path 已用 m:ss", the path on one line (VisibleText)
    static QString HeartbeatLine(const QString& path, qint64 elapsedMs);

private:
    void WipeLive();
    void Write(const QString& text, bool problem);
    void Heartbeats();
    // Prints the complete lines of an account's output, and the rest too when flush is set.
    void PrintOutput(const QString& account, bool flush);

    struct Running
    {
        int k = 0;
        int n = 0;
        QString path;
        qint64 startMs = 0;
        qint64 nextBeatMs = 0;
        // Output not yet printed: the start of a line.
        QByteArray pending;
    };

    const bool m_live;
    const Clock& m_clock;
    FILE* const m_out;
    FILE* const m_err;
    Verbosity m_verbosity = Verbosity::Normal;
    bool m_severalAtOnce = false;
    bool m_liveShown = false;
    QMap<QString, Running> m_running;
};
