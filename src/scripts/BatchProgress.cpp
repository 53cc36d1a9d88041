/*
 * Follows a batch through observer callbacks and turns that state into status-bar text.
 * BatchStarted resets every flag and stamps the batch start, FileStarted and FileFinished track
 * k/N and the running file, StopRequested marks an operator stop, and BatchFinished keeps the
 * counts and the total time. Each callback calls Changed so the owner can repaint at once. Text
 * reads the clock on every call, so the shown times grow between callbacks.
 */
#include "scripts/BatchProgress.h"

BatchProgress::BatchProgress(const Clock& clock) : m_clock(clock) {}

void BatchProgress::Changed() const
{
    if (changed)
        changed();
}

QString BatchProgress::Duration(qint64 ms)
{
    // Negative spans count as zero, and whole seconds are kept: 65000 ms gives 65 s, shown as
    // 1:05, and 3723000 ms gives 1:02:03.
    const qint64 s = qMax<qint64>(0, ms) / 1000;
    const QLatin1Char zero('0');
    if (s < 3600)
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
    return QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero);
}

void BatchProgress::StopRequested(StopReason reason)
{
    // Only the operator's own stop is news: the other reasons end the batch, or the window.
    if (reason != StopReason::Operator)
        return;
    // A stop that arrives outside a running batch marks nothing but still triggers a repaint.
    if (m_running)
        m_stopping = true;
    Changed();
}

void BatchProgress::BatchStarted(const ScriptAccount& account, int fileCount)
{
    Q_UNUSED(account);
    m_started = true;
    m_running = true;
    m_stopping = false;
    m_fileRunning = false;
    m_k = 0;
    m_n = fileCount;
    m_batchStart = m_clock.SteadyMs();
    Changed();
}

void BatchProgress::FileStarted(const BatchRow& row)
{
    m_k = row.k;
    m_n = row.n;
    m_fileRunning = true;
    m_fileStart = m_clock.SteadyMs();
    Changed();
}

void BatchProgress::FileFinished(const FileRun& run)
{
    Q_UNUSED(run);
    m_fileRunning = false;
    Changed();
}

void BatchProgress::BatchFinished(const BatchSummary& summary)
{
    m_running = false;
    m_stopping = false;
    m_fileRunning = false;
    m_succeeded = summary.succeeded;
    m_failed = summary.failed;
    m_notRun = summary.notRun;
    // The finished text keeps this total until the next BatchStarted restamps the start.
    m_total = m_clock.SteadyMs() - m_batchStart;
    Changed();
}

QString BatchProgress::Text() const
{
    if (!m_started)
        return {};
    if (!m_running) {
        QString text = QStringLiteral("上次执行：成功 %1  失败 %2").arg(m_succeeded).arg(m_failed);
        if (m_notRun > 0)
            text += QStringLiteral("  未执行 %1").arg(m_notRun);
        return text + QStringLiteral("  用时 ") + Duration(m_total);
    }
    const qint64 now = m_clock.SteadyMs();
    QString text = QStringLiteral("正在执行 %1/%2").arg(m_k).arg(m_n);
    if (m_fileRunning)
        text += QStringLiteral("  本文件 ") + Duration(now - m_fileStart);
    text += QStringLiteral("  本批 ") + Duration(now - m_batchStart);
    if (m_stopping)
        text += QStringLiteral("  已停止：当前文件执行完毕后结束");
    return text;
}
