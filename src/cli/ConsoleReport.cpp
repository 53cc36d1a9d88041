/*
 * Turns the run's events into console lines. FileStarted keeps one Running entry per account in
 * m_running. FileOutput buffers that account's bytes and PrintOutput prints its finished lines.
 * FileFinished flushes the rest and drops the entry. Tick reads the same map either to redraw the
 * live line or to print heartbeats. Every lasting line goes through Write, which first wipes a
 * shown live line (m_liveShown) and passes the text through Printable.
 */
#include "cli/ConsoleReport.h"

#include "foundation/VisibleText.h"
#include "platform/Terminal.h"

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

// Columns a character takes on a terminal: East Asian characters take two.
int Width(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x1100 && u <= 0x115f) || (u >= 0x2e80 && u <= 0xa4cf) || (u >= 0xac00 && u <= 0xd7a3) ||
                   (u >= 0xf900 && u <= 0xfaff) || (u >= 0xfe30 && u <= 0xfe4f) ||
                   (u >= 0xff00 && u <= 0xff60) || (u >= 0xffe0 && u <= 0xffe6)
               ? 2
               : 1;
}

QString FitColumns(const QString& text, int columns)
{
    // Stops at the first character that would go past columns. For example, with columns 5 and
    // "ab中文", the widths add up to 1, 2, 4 and then 6, so the result is "ab中".
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        used += Width(text.at(i));
        if (used > columns)
            return text.left(i);
    }
    return text;
}

// The composed texts use CR LF; a terminal wants LF.
QString Indented(const QString& text)
{
    QString plain = text;
    // CR LF is replaced first so that a pair becomes one LF and not two; a lone CR left over after
    // that becomes LF too.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Trailing breaks are dropped so that no indented empty line ends the block. For example,
    // "a\r\nb\r\n" becomes "    a\n    b".
    while (plain.endsWith(QLatin1Char('\n')))
        plain.chop(1);
    return QStringLiteral("    ") + plain.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
}

// A line of output longer than this is shown in pieces: a client that never ends its line must
// not fill the memory.
constexpr qsizetype kLongestOutputLine = 64 * 1024;

} // namespace

ConsoleReport::ConsoleReport(bool live, const Clock& clock, FILE* out, FILE* err)
    : m_live(live), m_clock(clock), m_out(out), m_err(err)
{
}

QString ConsoleReport::Printable(const QString& text)
{
    // Splitting on LF and then on tab keeps those two as real breaks, because VisibleText only
    // ever sees the pieces between them.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        QStringList pieces = line.split(QLatin1Char('\t'));
        for (QString& piece : pieces)
            piece = VisibleText(piece);
        line = pieces.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString ConsoleReport::Seconds(qint64 ms)
{
    // For example, 1234 ms becomes "1.23s".
    return QString::number(double(ms) / 1000.0, 'f', 2) + QLatin1Char('s');
}

QString ConsoleReport::MinutesSeconds(qint64 ms)
{
    // A negative time counts as zero. The minutes are not capped: 3725000 ms gives "62:05".
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ConsoleReport::HeartbeatLine(const QString& path, qint64 elapsedMs)
{
    return QStringLiteral("仍在执行 %1 已用 %2").arg(VisibleText(path), MinutesSeconds(elapsedMs));
}

QString ConsoleReport::FileLine(const QString& account, int k, int n, const QString& path, bool ok,
                                qint64 durationMs)
{
    return QStringLiteral("[%1/%2] %3 %4 %5 %6")
        .arg(k)
        .arg(n)
        .arg(account, ok ? QStringLiteral("成功") : QStringLiteral("失败"), Seconds(durationMs),
             VisibleText(path));
}

void ConsoleReport::WipeLive()
{
    // Only a drawn live line is erased. CR goes back to the first column and ESC [K clears to the
    // end of the line, so the next text starts on an empty row.
    if (!m_liveShown)
        return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_liveShown = false;
}

void ConsoleReport::Write(const QString& text, bool problem)
{
    WipeLive();
    FILE* stream = problem ? m_err : m_out;
    std::fputs(qUtf8Printable(Printable(text)), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void ConsoleReport::FileStarted(const QString& account, int k, int n, const QString& path)
{
    // operator[] creates the entry. A new file for the same account overwrites it and drops that
    // account's unprinted output.
    Running& running = m_running[account];
    running.k = k;
    running.n = n;
    running.path = path;
    running.startMs = m_clock.SteadyMs();
    running.nextBeatMs = running.startMs + kHeartbeatMs;
    running.pending.clear();
    if (m_verbosity == Verbosity::Verbose)
        Write(QStringLiteral("[%1/%2] %3 开始 %4").arg(k).arg(n).arg(account, VisibleText(path)), false);
}

void ConsoleReport::FileOutput(const QString& account, QByteArrayView utf8)
{
    // Output is kept only with --verbose, and only while the account has a running file; bytes
    // that arrive after FileFinished are dropped.
    if (m_verbosity != Verbosity::Verbose)
        return;
    const auto it = m_running.find(account);
    if (it == m_running.end())
        return;
    it->pending.append(utf8);
    PrintOutput(account, false);
}

void ConsoleReport::PrintOutput(const QString& account, bool flush)
{
    const auto it = m_running.find(account);
    if (it == m_running.end())
        return;
    QByteArray& pending = it->pending;
    const QString prefix = m_severalAtOnce ? QStringLiteral("  %1 | ").arg(account) : QStringLiteral("  | ");
    QStringList lines;
    qsizetype from = 0;
    // Three cases: a newline within kLongestOutputLine ends a line; with no such newline, more
    // than kLongestOutputLine pending bytes force a cut; otherwise the unfinished tail waits
    // unless flush is set. For example, "ab\ncd" without flush prints "ab" and keeps "cd".
    while (from < pending.size()) {
        const qsizetype eol = pending.indexOf('\n', from);
        qsizetype end = pending.size();
        qsizetype next = end;
        if (eol >= 0 && eol - from <= kLongestOutputLine) {
            end = eol;
            next = eol + 1;
        } else if (pending.size() - from > kLongestOutputLine) {
            // Cut between characters, not inside one.
            end = from + kLongestOutputLine;
            // Moves back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a lead
            // byte. It stops at from + 1, so each piece is at least one byte long and the loop
            // always advances.
            while (end > from + 1 && (uchar(pending.at(end)) & 0xC0) == 0x80)
                --end;
            next = end;
        } else if (!flush) {
            break;
        }
        QString line = QString::fromUtf8(pending.constData() + from, end - from);
        // Drops the CR of a client's CR LF line end.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // An empty line without the blank after the bar.
        lines << (line.isEmpty() ? prefix.chopped(1) : prefix + line);
        from = next;
    }
    // Only the bytes that were printed are removed, so pending keeps just an unfinished line.
    pending.remove(0, from);
    if (!lines.isEmpty())
        Write(lines.join(QLatin1Char('\n')), false);
}

void ConsoleReport::FileFinished(const QString& account, int k, int n, const QString& path, bool ok,
                                 qint64 durationMs, const QString& composedText)
{
    // The flush must come before the removal, because PrintOutput finds the pending bytes through
    // m_running.
    PrintOutput(account, true);
    m_running.remove(account);
    // --quiet leaves out successes but still prints failures.
    if (ok && m_verbosity == Verbosity::Quiet)
        return;
    QString text = FileLine(account, k, n, path, ok, durationMs);
    if (!ok && !composedText.isEmpty())
        text += QLatin1Char('\n') + Indented(composedText);
    Write(text, false);
}

void ConsoleReport::Line(const QString& text, bool problem)
{
    Write(text, problem);
}

void ConsoleReport::Note(const QString& text)
{
    if (m_verbosity != Verbosity::Quiet)
        Write(text, false);
}

void ConsoleReport::Detail(const QString& text)
{
    if (m_verbosity == Verbosity::Verbose)
        Write(text, false);
}

void ConsoleReport::Tick()
{
    if (m_verbosity == Verbosity::Quiet)
        return;
    // --quiet shows neither the live line nor heartbeats.
    if (m_live)
        RefreshLive();
    else
        Heartbeats();
}

void ConsoleReport::Heartbeats()
{
    const qint64 now = m_clock.SteadyMs();
    QStringList lines;
    for (auto it = m_running.begin(); it != m_running.end(); ++it) {
        if (now < it->nextBeatMs)
            continue;
        // One line however late the tick: the next one is due a whole interval on.
        while (it->nextBeatMs <= now)
            it->nextBeatMs += kHeartbeatMs;
        const QString line = HeartbeatLine(it->path, now - it->startMs);
        lines << (m_severalAtOnce ? it.key() + QStringLiteral("：") + line : line);
    }
    if (!lines.isEmpty())
        Write(lines.join(QLatin1Char('\n')), false);
}

void ConsoleReport::RefreshLive()
{
    // The check is repeated here because RefreshLive is public and can be called without Tick.
    if (!m_live || m_verbosity == Verbosity::Quiet)
        return;
    // With nothing running, the old live line is wiped rather than redrawn as an empty line.
    if (m_running.isEmpty()) {
        WipeLive();
        return;
    }
    QStringList parts;
    for (auto it = m_running.cbegin(); it != m_running.cend(); ++it) {
        parts << QStringLiteral("[%1/%2] %3 运行中 %4 %5")
                     .arg(it->k)
                     .arg(it->n)
                     .arg(it.key(), Seconds(m_clock.SteadyMs() - it->startMs), VisibleText(it->path));
    }
    const QString text =
        FitColumns(parts.join(QStringLiteral(" | ")), Terminal::Columns(::fileno(m_out)) - 1);
    std::fputs("\r\033[K", m_out);
    std::fputs(qUtf8Printable(text), m_out);
    std::fflush(m_out);
    m_liveShown = true;
}

void ConsoleReport::Summary(const QList<AccountResult>& results, qint64 totalMs, bool interrupted)
{
    // Clearing m_running means a later Tick finds nothing running: it prints no heartbeat, and on
    // a terminal it wipes the live line.
    m_running.clear();
    int succeeded = 0;
    int failed = 0;
    int notRun = 0;
    int skipped = 0;
    QStringList lines;
    lines << QStringLiteral("汇总：");
    for (const AccountResult& r : results) {
        const int s = r.Count(FileResult::State::Succeeded);
        const int f = r.Count(FileResult::State::Failed);
        const int n = r.Count(FileResult::State::NotRun);
        const int k = r.Count(FileResult::State::Skipped);
        succeeded += s;
        failed += f;
        notRun += n;
        skipped += k;
        QString line =
            QStringLiteral("  %1  成功 %2  失败 %3  未执行 %4%5  用时 %6")
                .arg(r.name)
                .arg(s)
                .arg(f)
                .arg(n)
                .arg(k > 0 ? QStringLiteral("  跳过 %1").arg(k) : QString(), Seconds(r.durationMs));
        // Only the first matching reason is added, in this order: refused logon, refusal before
        // the batch, error, interruption, not started.
        if (r.logonRefused)
            line += QStringLiteral("  （登录失败）");
        else if (!r.refusal.isEmpty())
            line += QStringLiteral("  （执行前检查未通过）");
        else if (!r.error.isEmpty())
            line += QStringLiteral("  （出错：%1）").arg(r.error);
        else if (r.interrupted)
            line += QStringLiteral("  （已中断）");
        else if (!r.logonChecked)
            line += QStringLiteral("  （未开始）");
        lines << line;
        if (!r.logPath.isEmpty())
            lines << QStringLiteral("    运行日志：") + r.logPath;
        // The objects the batch left invalid, and those that were invalid before it, named as such.
        const InvalidObjectsReport& objects = r.invalidObjects;
        // The invalid-objects lines appear when the check found new or still-invalid objects, or
        // when the check could not run and left a failure text.
        if ((objects.checked && (objects.HasNew() || !objects.stillInvalid.isEmpty())) ||
            (!objects.checked && !objects.failure.isEmpty())) {
            for (const QString& text : objects.SummaryLines())
                lines << QStringLiteral("    ") + text;
            if (objects.checked && objects.HasNew() && !r.invalidObjectsFail)
                lines << QStringLiteral("    （--invalid-objects warn：不算作失败）");
        }
    }
    // The skipped count appears only when it is above zero, in each account's line and in the
    // total.
    lines << QStringLiteral("合计：成功 %1，失败 %2，未执行 %3%4，用时 %5%6")
                 .arg(succeeded)
                 .arg(failed)
                 .arg(notRun)
                 .arg(skipped > 0 ? QStringLiteral("，跳过 %1").arg(skipped) : QString(), Seconds(totalMs),
                      interrupted ? QStringLiteral("（运行被中断）") : QString());
    Write(lines.join(QLatin1Char('\n')), false);
}
