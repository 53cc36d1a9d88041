#pragma once

#include "cli/AccountResult.h"
#include "foundation/Clock.h"

#include <QList>
#include <QMap>
#include <QString>

// What tolmarsh-run prints while it runs: one line per file as it ends, the composed text of every
// failure, and at the end a summary per account. On a terminal a live line shows the files that
// are running; it is redrawn by a timer and wiped before every lasting line. No control character
// of a file name or a client's text reaches the terminal or a CI log as it is: it could forge
// lines or colours.
class ConsoleReport
{
public:
    // live: standard output is a terminal.
    // clock: what the live line's running times are read from.
    explicit ConsoleReport(bool live, const Clock& clock = Clock::System());

    void FileStarted(const QString& account, int k, int n, const QString& path);
    void FileFinished(const QString& account, int k, int n, const QString& path, bool ok, qint64 durationMs,
                      const QString& composedText);
    // A lasting line on standard output, or on standard error for a problem.
    void Line(const QString& text, bool problem = false);
    // Redraws the live line; nothing when not live or nothing runs.
    void RefreshLive();
    void Summary(const QList<AccountResult>& results, qint64 totalMs, bool interrupted);

    // "1.23s"
    static QString Seconds(qint64 ms);
    // text with its line breaks and tabs kept and every other control character written out the
    // way the run log writes them (VisibleText).
    static QString Printable(const QString& text);
    // "[k/N] user@service 成功 1.23s /path", the path on one line (VisibleText)
    static QString FileLine(const QString& account, int k, int n, const QString& path, bool ok,
                            qint64 durationMs);

private:
    void WipeLive();
    void Write(const QString& text, bool problem);

    struct Running
    {
        int k = 0;
        int n = 0;
        QString path;
        qint64 startMs = 0;
    };

    const bool m_live;
    const Clock& m_clock;
    bool m_liveShown = false;
    QMap<QString, Running> m_running;
};
