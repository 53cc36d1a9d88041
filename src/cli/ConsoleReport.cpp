#include "cli/ConsoleReport.h"

#include "foundation/VisibleText.h"
#include "platform/Terminal.h"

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
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (plain.endsWith(QLatin1Char('\n')))
        plain.chop(1);
    return QStringLiteral("    ") + plain.replace(QLatin1Char('\n'), QStringLiteral("\n    "));
}

} // namespace

ConsoleReport::ConsoleReport(bool live, const Clock& clock) : m_live(live), m_clock(clock) {}

QString ConsoleReport::Printable(const QString& text)
{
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
    return QString::number(double(ms) / 1000.0, 'f', 2) + QLatin1Char('s');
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
    if (!m_liveShown)
        return;
    std::fputs("\r\033[K", stdout);
    std::fflush(stdout);
    m_liveShown = false;
}

void ConsoleReport::Write(const QString& text, bool problem)
{
    WipeLive();
    FILE* stream = problem ? stderr : stdout;
    std::fputs(qUtf8Printable(Printable(text)), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

void ConsoleReport::FileStarted(const QString& account, int k, int n, const QString& path)
{
    Running& running = m_running[account];
    running.k = k;
    running.n = n;
    running.path = path;
    running.startMs = m_clock.SteadyMs();
}

void ConsoleReport::FileFinished(const QString& account, int k, int n, const QString& path, bool ok,
                                 qint64 durationMs, const QString& composedText)
{
    m_running.remove(account);
    QString text = FileLine(account, k, n, path, ok, durationMs);
    if (!ok && !composedText.isEmpty())
        text += QLatin1Char('\n') + Indented(composedText);
    Write(text, false);
}

void ConsoleReport::Line(const QString& text, bool problem)
{
    Write(text, problem);
}

void ConsoleReport::RefreshLive()
{
    if (!m_live)
        return;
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
    const QString text = FitColumns(parts.join(QStringLiteral(" | ")), Terminal::Columns(STDOUT_FILENO) - 1);
    std::fputs("\r\033[K", stdout);
    std::fputs(qUtf8Printable(text), stdout);
    std::fflush(stdout);
    m_liveShown = true;
}

void ConsoleReport::Summary(const QList<AccountResult>& results, qint64 totalMs, bool interrupted)
{
    m_running.clear();
    int succeeded = 0;
    int failed = 0;
    int notRun = 0;
    QStringList lines;
    lines << QStringLiteral("汇总：");
    for (const AccountResult& r : results) {
        const int s = r.Count(FileResult::State::Succeeded);
        const int f = r.Count(FileResult::State::Failed);
        const int n = r.Count(FileResult::State::NotRun);
        succeeded += s;
        failed += f;
        notRun += n;
        QString line = QStringLiteral("  %1  成功 %2  失败 %3  未执行 %4  用时 %5")
                           .arg(r.name)
                           .arg(s)
                           .arg(f)
                           .arg(n)
                           .arg(Seconds(r.durationMs));
        if (r.logonRefused)
            line += QStringLiteral("  （登录失败）");
        else if (!r.error.isEmpty())
            line += QStringLiteral("  （出错：%1）").arg(r.error);
        else if (r.interrupted)
            line += QStringLiteral("  （已中断）");
        else if (!r.logonChecked)
            line += QStringLiteral("  （未开始）");
        lines << line;
    }
    lines << QStringLiteral("合计：成功 %1，失败 %2，未执行 %3，用时 %4%5")
                 .arg(succeeded)
                 .arg(failed)
                 .arg(notRun)
                 .arg(Seconds(totalMs), interrupted ? QStringLiteral("（运行被中断）") : QString());
    Write(lines.join(QLatin1Char('\n')), false);
}
