#include "cli/AccountRun.h"

#include "cli/AccountList.h"
#include "cli/CliBatchHost.h"
#include "cli/ConsoleReport.h"
#include "cli/PathRows.h"
#include "exec/BatchEngine.h"
#include "login/ConnectionTester.h"

#include <QScopeGuard>
#include <QThread>

AccountRun::AccountRun(const Settings& settings, ConsoleReport& console, const std::atomic<bool>& interrupted)
    : m_settings(settings), m_console(console), m_interrupted(interrupted), m_owner(QThread::currentThread()),
      m_logger(settings.logsFolder)
{
    m_logger.folders = [folders = settings.folders] { return folders; };
    m_logger.notify = [this](const QString& text) {
        m_console.Line(m_result.name + QStringLiteral("：") +
                           QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
                       true);
    };
    m_result.name = AccountList::Name(settings.account);
    m_result.files.reserve(settings.paths.size());
    for (const QString& path : settings.paths) {
        FileResult file;
        file.path = path;
        m_result.files.append(file);
    }
}

void AccountRun::Run()
{
    QElapsedTimer clock;
    clock.start();
    m_result.started = QDateTime::currentDateTime();
    const auto done = qScopeGuard([&] {
        m_result.durationMs = clock.elapsed();
        m_result.interrupted = m_interrupted;
        // The password is not needed any more, and the result outlives the run.
        m_settings.account.password.fill(QLatin1Char(' '));
        m_settings.account.password.clear();
        moveToThread(m_owner);
        emit Finished();
    });
    try {
        if (m_interrupted)
            return;
        const ScriptAccount& account = m_settings.account;
        QString message;
        if (!ConnectionTester::TestWithClient(m_settings.clientProgram, account.server, account.user,
                                              account.password, message)) {
            if (m_interrupted)
                return;
            m_result.logonRefused = true;
            m_result.logonMessage = message;
            m_console.Line(QStringLiteral("%1 登录失败，该账户不执行任何脚本：\n    %2")
                               .arg(m_result.name, QString(message).replace(QStringLiteral("\r\n"),
                                                                            QStringLiteral("\n    "))),
                           true);
            return;
        }
        m_result.logonChecked = true;
        RunBatch();
    } catch (const std::exception& e) {
        m_result.error = QString::fromLocal8Bit(e.what());
        m_console.Line(QStringLiteral("%1 出错：%2").arg(m_result.name, m_result.error), true);
    }
}

void AccountRun::RunBatch()
{
    CliBatchHost::Settings hostSettings;
    hostSettings.account = m_settings.account;
    hostSettings.appFolder = m_settings.wrapperFolder;
    hostSettings.ignoreErrors = m_settings.ignoreErrors;
    CliBatchHost host(hostSettings, m_interrupted, [this](const QString& text) {
        m_console.Line(m_result.name + QStringLiteral("：") + text, true);
    });
    PathRows rows(m_settings.paths);
    BatchEngine engine(rows, host);
    engine.AddObserver(this);
    engine.RunBatch();
    if (!host.FatalError().isEmpty()) {
        m_result.error = host.FatalError();
        m_console.Line(QStringLiteral("%1 出错，其余脚本不再执行：%2").arg(m_result.name, m_result.error),
                       true);
    }
}

void AccountRun::BatchStarted(const ScriptAccount& account, int fileCount)
{
    m_logger.BatchStarted(account, fileCount);
}

void AccountRun::FileStarted(int k, int n, const QString& path)
{
    m_logger.FileStarted(k, n, path);
    // The engine walks the rows in order; the k-th file started is the next row holding path.
    int index = m_current + 1;
    while (index < m_result.files.size() && m_result.files.at(index).path != path)
        ++index;
    m_current = index < m_result.files.size() ? index : -1;
    m_spool.BeginFile();
    if (m_current >= 0)
        m_result.files[m_current].outputOffset = m_spool.FileOffset();
    m_console.FileStarted(m_result.name, k, n, path);
}

void AccountRun::Output(QByteArrayView bytes)
{
    m_logger.Output(bytes);
    if (m_current < 0)
        return;
    FileResult& file = m_result.files[m_current];
    file.outputTotal += bytes.size();
    file.outputKept += m_spool.Append(bytes);
}

void AccountRun::FileFinished(bool ok, int exitCode, qint64 durationMs, const QString& composedText)
{
    m_logger.FileFinished(ok, exitCode, durationMs, composedText);
    if (m_current < 0)
        return;
    FileResult& file = m_result.files[m_current];
    file.state = ok ? FileResult::State::Succeeded : FileResult::State::Failed;
    file.durationMs = durationMs;
    file.exitCode = exitCode;
    file.composedText = composedText;
    m_console.FileFinished(m_result.name, m_current + 1, int(m_result.files.size()), file.path, ok,
                           durationMs, composedText);
}

void AccountRun::BatchFinished(const BatchSummary& summary)
{
    BatchSummary told = summary;
    // The engine only sees the account go; the log says why.
    if (m_interrupted) {
        told.stopped = true;
        told.stopReason = QStringLiteral("收到中断信号，运行中的客户端已结束");
    } else if (told.stopped && !m_settings.ignoreErrors && told.failed > 0) {
        told.stopReason = QStringLiteral("脚本失败，批次在此停止（未使用 --ignore-errors）");
    }
    m_logger.BatchFinished(told);
}
