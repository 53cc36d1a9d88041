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
    if (!seams().findOracleHome)
        return {};
    try {
        const QString program = SqlPlusProgramIn(seams().findOracleHome());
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

void BatchLogger::CheckWritten()
{
    if (!m_log || m_log->Ok() || m_told)
        return;
    m_told = true;
    if (notify)
        notify(QStringLiteral("运行日志无法写入，本次执行不再记录日志：\r\n") + m_log->Error());
}

void BatchLogger::BatchStarted(const ScriptAccount& account, int fileCount)
{
    m_log = std::make_unique<RunLog>();
    m_told = false;
    const QStringList list = folders ? folders() : QStringList();
    if (m_log->Open(m_logsFolder, RunLogHeader::ForAccount(account, list, fileCount, ClientProgram()),
                    m_options))
        m_logPath = m_log->Path();
    else
        m_logPath.clear();
    CheckWritten();
}

void BatchLogger::FileStarted(int k, int n, const QString& path)
{
    if (!m_log || !m_log->Ok())
        return;
    m_log->FileStarted(k, n, path);
    CheckWritten();
}

void BatchLogger::Output(QByteArrayView bytes)
{
    if (!m_log || !m_log->Ok())
        return;
    m_log->Output(bytes);
    CheckWritten();
}

void BatchLogger::FileFinished(bool ok, int exitCode, qint64 durationMs, const QString& composedText)
{
    if (!m_log || !m_log->Ok())
        return;
    m_log->FileFinished(ok, exitCode, durationMs, composedText);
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
    if (!m_log)
        return;
    if (m_log->Ok())
        m_log->Finish(summary);
    CheckWritten();
}
