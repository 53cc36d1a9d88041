/*
 * Writes one run log per batch as an observer. BatchStarted opens a fresh RunLog and puts the
 * pending notes into its head. Each later event writes only while that log is still Ok, and
 * BatchFinished closes it with the summary and drops the notes. After each write, CheckWritten
 * looks at the log; the first time it has gone bad, notify hears of it, and m_told keeps that to
 * once per batch until the next BatchStarted resets it.
 */
#include "exec/BatchLogger.h"

#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "foundation/TolmarshError.h"
#include "platform/FileTest.h"

#include <utility>

namespace {

// The client the batch's files run through, found the way a script run finds it.
QString ClientProgram()
{
    // Without the findOracleHome seam, no program is looked up and the head gets an empty one.
    if (!seams().findOracleHome)
        return {};
    // A failing lookup does not stop the batch: the error's message goes into the head in place of
    // the program.
    try {
        const QString program = SqlPlusProgramIn(seams().findOracleHome());
        // A program that is not on disk is still named, with a mark after its path.
        return IsExistingFile(program) ? program : program + QStringLiteral("（不存在）");
    } catch (const TolmarshError& e) {
        return QStringLiteral("（查找时出错：") + e.message() + QStringLiteral("）");
    }
}

} // namespace

BatchLogger::BatchLogger(QString logsFolder, RunLogOptions options)
    : m_logsFolder(std::move(logsFolder)), m_options(std::move(options))
{
}

QString BatchLogger::EndText(const BatchSummary& summary)
{
    // Completed gives an empty text, each other end has its own wording, and only Stopped goes on
    // to be worded by its stop reason.
    switch (summary.end) {
    case BatchEnd::Completed:
        return {};
    case BatchEnd::FailureOk:
        return QStringLiteral("执行失败，批次结束");
    case BatchEnd::FailureClosed:
        return QStringLiteral("执行失败，错误信息窗口被关闭");
    case BatchEnd::FailedRowGone:
        return QStringLiteral("执行失败的文件已不在列表中");
    case BatchEnd::RowsChanged:
        return QStringLiteral("文件列表已改变");
    case BatchEnd::RunError:
        return QStringLiteral("执行出错，批次中断");
    case BatchEnd::Stopped:
        break;
    }
    switch (summary.stopReason) {
    case StopReason::Operator:
        return QStringLiteral("操作员选择了停止");
    case StopReason::Logout:
        return QStringLiteral("账户已注销");
    case StopReason::WindowClosing:
        return QStringLiteral("窗口已关闭");
    case StopReason::Interrupt:
        return QStringLiteral("收到中断信号，运行中的客户端已结束");
    case StopReason::LoginRefused:
        return QStringLiteral("登录被拒绝");
    case StopReason::RowsReplaced:
        return QStringLiteral("文件列表已重新加载");
    }
    return {};
}

void BatchLogger::CheckWritten()
{
    // Nothing to report when no batch has started, while the log still writes, or once notify has
    // already been called for this batch.
    if (!m_log || m_log->Ok() || m_told)
        return;
    m_told = true;
    if (notify)
        notify(QStringLiteral("运行日志无法写入，本次执行不再记录日志：\r\n") + m_log->Error());
}

void BatchLogger::SetBatchNotes(QStringList headerLines, QHash<QString, QString> fileNotes)
{
    m_headerNotes = std::move(headerLines);
    m_fileNotes = std::move(fileNotes);
}

void BatchLogger::AddHeaderNote(const QString& line)
{
    m_headerNotes << line;
}

void BatchLogger::AddSection(const QString& title, const QStringList& lines)
{
    if (!m_log || !m_log->Ok())
        return;
    m_log->Section(title, lines);
    CheckWritten();
}

void BatchLogger::BatchStarted(const ScriptAccount& account, int fileCount)
{
    // Each batch gets a new RunLog, and the previous one, kept until now for its path and entry
    // lines, is let go.
    m_log = std::make_unique<RunLog>();
    m_told = false;
    // The folders callback is optional; when it is unset, the head lists no folders.
    const QStringList list = folders ? folders() : QStringList();
    RunLogHeader header = RunLogHeader::ForAccount(account, list, fileCount, ClientProgram());
    header.dataFolder = dataFolder;
    header.notes = m_headerNotes;
    // On a failed Open, the path is cleared, so LogPath never names an earlier batch's log.
    if (m_log->Open(m_logsFolder, header, m_options))
        m_logPath = m_log->Path();
    else
        m_logPath.clear();
    CheckWritten();
}

void BatchLogger::FileStarted(const BatchRow& row)
{
    if (!m_log || !m_log->Ok())
        return;
    // Notes are looked up by the exact path; a file without a note gets an empty one.
    m_log->FileStarted(row.k, row.n, row.path, m_fileNotes.value(row.path));
    CheckWritten();
}

void BatchLogger::Output(const BatchRow& row, QByteArrayView bytes)
{
    Q_UNUSED(row);
    if (!m_log || !m_log->Ok())
        return;
    m_log->Output(bytes);
    CheckWritten();
}

void BatchLogger::FileFinished(const FileRun& run)
{
    if (!m_log || !m_log->Ok())
        return;
    m_log->FileFinished(run.Succeeded(), run.exitCode, run.durationMs, run.message, run.endStep);
    CheckWritten();
}

void BatchLogger::FailureDecided(ErrorChoice choice)
{
    if (!m_log || !m_log->Ok())
        return;
    m_log->FailureDecided(choice);
    CheckWritten();
}

void BatchLogger::BatchFinished(const BatchSummary& summary)
{
    // Notes belong to the batch they were found for.
    m_headerNotes.clear();
    m_fileNotes.clear();
    // No log means no batch has started, so there is nothing to close.
    if (!m_log)
        return;
    // A log that went bad is not finished, but CheckWritten below still reports it.
    if (m_log->Ok()) {
        RunLogSummary told;
        told.succeeded = summary.succeeded;
        told.failed = summary.failed;
        told.notRun = summary.notRun;
        told.totalMs = summary.totalMs;
        told.stopped = summary.Stopped();
        // The endText callback, when set, replaces the window's wording from EndText.
        told.stopReason = endText ? endText(summary) : EndText(summary);
        m_log->Finish(told);
    }
    CheckWritten();
}
