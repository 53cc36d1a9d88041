#include "cli/CliRun.h"

#include "cli/AccountList.h"
#include "cli/AccountRun.h"
#include "cli/CliOptions.h"
#include "cli/CliVersion.h"
#include "cli/ConsoleReport.h"
#include "cli/JUnitReport.h"
#include "cli/PathFilter.h"
#include "exec/ConsoleProcess.h"
#include "exec/OracleLocator.h"
#include "exec/ScriptRunner.h"
#include "foundation/Seams.h"
#include "foundation/StartupChecks.h"
#include "foundation/TolmarshError.h"
#include "foundation/VisibleText.h"
#include "login/ConnectionTester.h"
#include "login/TDBInfo.h"
#include "platform/DataFolder.h"
#include "platform/SignalWatcher.h"
#include "platform/Terminal.h"
#include "scripts/FileNameOrder.h"
#include "scripts/FolderLoader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kName = QStringLiteral("tolmarsh-run");

} // namespace

CliRun::CliRun() = default;

CliRun::~CliRun() = default;

void CliRun::Problem(const QString& text)
{
    if (m_console)
        m_console->Line(kName + QStringLiteral("：") + text, true);
    else
        std::fprintf(stderr, "%s\n",
                     qUtf8Printable(ConsoleReport::Printable(kName + QStringLiteral("：") + text)));
}

void CliRun::InstallSeams()
{
    // Nobody is at a window: whatever would ask the operator gets the answer a batch without one
    // needs, and what would be shown goes to standard error.
    Seams& s = seams();
    s.showMessage = [this](const QString& text) { Problem(text); };
    s.reportError = [this](const QString& text) { Problem(text); };
    s.askYesNo = [this](const QString& text, std::function<void(bool)> answer) {
        Problem(text + QStringLiteral("（无人应答，按“否”处理）"));
        answer(false);
    };
    s.runLoginDialog = [](std::function<void(bool)> done) { done(false); };
    s.showErrorDialog = [](const QString&, std::function<void(ErrorChoice)> done) {
        done(ErrorChoice::Closed);
    };
    s.askBeforeBatch = [](const BatchQuestion&, std::function<void(BatchQuestionChoice)> answer) {
        answer(BatchQuestionChoice::Cancel);
    };
    s.pickFolders = [](std::function<void(const FolderPick&)> done) { done(FolderPick{}); };
    s.shellOpen = [](const QString&, std::function<void(bool)> opened) { opened(false); };
    s.startClient = [](ConsoleRun run) { return ConsoleProcess::Start(std::move(run)); };
    s.testConnection = &ConnectionTester::TestInstalledClient;
    s.findOracleHome = [] { return FindOracleHome(); };
}

int CliRun::Exec(const QStringList& arguments)
{
    CliOptions options;
    QString error;
    if (!CliOptions::Parse(arguments, options, error)) {
        Problem(error + QStringLiteral("\n用 --help 查看用法。"));
        return BadInput;
    }
    if (options.help) {
        std::fputs(qUtf8Printable(CliOptions::Usage()), stdout);
        return AllSucceeded;
    }
    // Out of the environment before anything else: no client may inherit a password.
    AccountList::PasswordVariables passwordVariables = AccountList::TakePasswordVariables();
    const auto wipeVariables = qScopeGuard([&passwordVariables] {
        for (QString& value : passwordVariables)
            value.fill(QLatin1Char(' '));
        passwordVariables.clear();
    });
    m_console = std::make_unique<ConsoleReport>(Terminal::IsTerminal(STDOUT_FILENO));
    m_console->SetVerbosity(options.verbosity);
    InstallSeams();
    // Watched from here on: a signal during the password prompt or the load ends the run cleanly.
    SignalWatcher watcher;
    connect(&watcher, &SignalWatcher::Interrupted, this, &CliRun::OnInterrupted);

    const QString appFolder = AppFolderFromExecutable(QCoreApplication::applicationFilePath());
    const QString refusal = InstallFolderRefusal(appFolder);
    if (!refusal.isEmpty()) {
        Problem(refusal);
        return BadInput;
    }

    // The loader's messages are the window's message boxes; here every one of them is bad input.
    FolderLoad load = FolderLoader::Load(options.folderList);
    for (const QString& text : std::as_const(load.messages))
        Problem(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QStringList paths = PathFilter(options.includes, options.excludes, options.folderList).Apply(load.files);
    load.files.clear();
    if (options.sortByName)
        SortByFileName(paths);
    if (SignalWatcher::Received() != 0)
        return InterruptedStatus();
    if (!load.messages.isEmpty())
        return BadInput;
    if (paths.isEmpty()) {
        Problem(QStringLiteral("当前文件夹下面不存在任何脚本文件!"));
        return BadInput;
    }
    if (options.list) {
        // One line per file whatever its name holds, written as the run log writes names.
        for (const QString& path : paths)
            std::printf("%s\n", qUtf8Printable(VisibleText(path)));
        std::fflush(stdout);
        return AllSucceeded;
    }
    // Decided here, made only once the run is sure to start: --list needs no data folder.
    DataFolder data;
    if (!CliVersion::ResolveDataFolder(options, appFolder, data, error)) {
        Problem(error);
        return BadInput;
    }

    if (!options.junitFile.isEmpty()) {
        const QFileInfo report(options.junitFile);
        if (!QFileInfo(report.absolutePath()).isDir()) {
            Problem(QStringLiteral("JUnit 报告的位置无效（文件夹不存在或是一个文件夹）：%1")
                        .arg(options.junitFile));
            return BadInput;
        }
        // Said before anything runs rather than after the batch.
        const QString reportRefusal = JUnitReport::Refusal(options.junitFile);
        if (!reportRefusal.isEmpty()) {
            Problem(reportRefusal);
            return BadInput;
        }
    }

    QString home;
    try {
        home = FindOracleHome();
    } catch (const TolmarshError& e) {
        Problem(QStringLiteral("查找 Oracle 客户端时出错：") + e.message());
        return BadInput;
    }
    // Found once: every account and every file uses this client.
    seams().findOracleHome = [home] { return home; };
    const QString program = home.isEmpty() ? QString() : SqlPlusProgramIn(home);
    if (program.isEmpty() || !QFileInfo(program).isFile() || !QFileInfo(program).isExecutable()) {
        Problem(home.isEmpty() ? QStringLiteral("找不到 Oracle 客户端程序 sqlplus：请设置 ORACLE_HOME，或把 "
                                                "sqlplus 所在的文件夹加入 PATH")
                               : QStringLiteral("找不到可执行的 Oracle 客户端程序：%1").arg(program));
        return BadInput;
    }

    // Made now, not for --list: the wrappers, the logs and the history go here.
    if (!data.Prepare(error)) {
        Problem(error);
        return BadInput;
    }
    m_console->Detail(
        QStringLiteral("数据文件夹：%1（%2）").arg(QDir::toNativeSeparators(data.Path()), data.Reason()));

    QList<TDBInfo> saved;
    QString savedFile;
    if (!AccountList::ReadSaved(options.accountsFile, data, saved, savedFile, error)) {
        Problem(error);
        return BadInput;
    }
    if (!savedFile.isEmpty()) {
        const bool starting =
            QFileInfo(savedFile).absolutePath() + QLatin1Char('/') == data.StartingAccountsFolder();
        m_console->Detail(QStringLiteral("已保存的账户取自：") + savedFile +
                          (starting ? QStringLiteral("（程序所在文件夹中的初始账户，只读）") : QString()));
    }
    const AccountList::Prompt prompt = [](const QString& account, QString& password, QString& reason) {
        if (Terminal::ReadSecretLine(QStringLiteral("请输入 %1 的密码：").arg(account), password, reason))
            return true;
        if (!Terminal::IsTerminal(STDIN_FILENO))
            reason += QStringLiteral("（可把账户保存在账户文件中，或设置环境变量 TOLMARSH_PASSWORD）");
        return false;
    };
    QList<AccountList::Resolved> accounts;
    const bool resolved = AccountList::Resolve(options, saved, passwordVariables, prompt, accounts, error);
    for (TDBInfo& info : saved)
        info.UserPwd.fill(QLatin1Char(' '));
    if (m_interrupted || SignalWatcher::Received() != 0)
        return InterruptedStatus();
    if (!resolved) {
        Problem(error);
        return BadInput;
    }

    // Which source each password came from, never the password.
    for (const AccountList::Resolved& r : std::as_const(accounts))
        m_console->Detail(QStringLiteral("%1 的密码来自%2").arg(AccountList::Name(r.account), r.sourceName));

    // Every client of the run reads scripts in this character set, and the checks compare with it.
    if (!options.nlsLang.isNull())
        qputenv("NLS_LANG", options.nlsLang.toLocal8Bit());

    const int slotCount = std::min<int>(options.parallel, int(accounts.size()));
    m_console->SetSeveralAtOnce(slotCount > 1);
    m_slots.assign(size_t(slotCount), nullptr);
    for (int s = 0; s < slotCount; ++s) {
        // Accounts side by side run the same scripts at the same time: each slot writes its
        // wrappers into a Temp folder of its own instead of waiting for the other's name.
        m_slotFolders.push_back(slotCount == 1 ? data.Path()
                                               : data.TempFolder() +
                                                     QStringLiteral("run%1-%2/").arg(::getpid()).arg(s + 1));
    }
    const QStringList folders = FolderLoader::SplitFolderList(TrimText(options.folderList));
    for (const AccountList::Resolved& account : std::as_const(accounts)) {
        AccountRun::Settings settings;
        settings.account = account.account;
        settings.paths = paths;
        settings.ignoreErrors = options.ignoreErrors;
        settings.logsFolder = data.LogsFolder();
        settings.dataFolder = data.Path();
        settings.folders = folders;
        settings.showOutput = options.verbosity == CliOptions::Verbosity::Verbose;
        settings.ledgerPath = data.HistoryFile();
        settings.plan = options.plan;
        settings.appliedFiles = options.appliedFiles;
        settings.allowEncodingMismatch = options.allowEncodingMismatch;
        settings.invalidObjects = options.invalidObjects;
        m_runs.push_back(std::make_unique<AccountRun>(settings, *m_console));
    }
    accounts.clear();

    const Clock& clock = Clock::System();
    const qint64 startMs = clock.SteadyMs();
    QTimer live;
    // The live line on a terminal, the heartbeat elsewhere.
    connect(&live, &QTimer::timeout, this, [this] { m_console->Tick(); });
    live.start(200);
    for (int s = 0; s < slotCount; ++s)
        StartNext(s);
    // The accounts run on this loop; the last one to finish ends it.
    if (m_running > 0)
        QCoreApplication::exec();
    live.stop();
    for (int s = 0; s < slotCount && slotCount > 1; ++s) {
        QDir().rmdir(m_slotFolders[size_t(s)] + QStringLiteral("Temp"));
        QDir().rmdir(m_slotFolders[size_t(s)]);
    }

    QList<AccountResult> results;
    QList<JUnitReport::Suite> suites;
    for (const auto& run : m_runs) {
        if (m_interrupted)
            run->MarkInterrupted();
        results << run->Result();
        suites << JUnitReport::Suite{&run->Result(), &run->Spool()};
    }
    if (options.plan) {
        // The plan was printed account by account; nothing ran, so there is nothing to sum up.
        int status = AllSucceeded;
        for (const AccountResult& r : std::as_const(results)) {
            if (r.logonRefused || !r.refusal.isEmpty())
                status = BadInput;
        }
        return m_interrupted ? InterruptedStatus() : status;
    }
    m_console->Summary(results, clock.SteadyMs() - startMs, m_interrupted);

    int status = AllSucceeded;
    for (const AccountResult& r : results) {
        const int done = r.Count(FileResult::State::Succeeded) + r.Count(FileResult::State::Skipped);
        if (r.logonRefused || !r.refusal.isEmpty())
            status = BadInput;
        else if (status == AllSucceeded && (!r.error.isEmpty() || done != r.files.size() ||
                                            (r.invalidObjectsFail && r.HasNewInvalidObjects())))
            status = SomeFailed;
    }
    // A pipeline tells an interrupt from a failure.
    if (m_interrupted)
        status = InterruptedStatus();
    // A CI job that reads the report must not take a missing one for a run that went well.
    if (!options.junitFile.isEmpty() && !JUnitReport::Write(options.junitFile, suites, error)) {
        Problem(error);
        if (!m_interrupted)
            status = BadInput;
    }
    return status;
}

void CliRun::StartNext(int slot)
{
    m_slots[size_t(slot)] = nullptr;
    if (m_interrupted || m_next >= int(m_runs.size()))
        return;
    AccountRun* run = m_runs[size_t(m_next++)].get();
    run->SetWrapperFolder(m_slotFolders[size_t(slot)]);
    m_slots[size_t(slot)] = run;
    ++m_running;
    // Queued: an account may be done before Start returns (a refused logon, say).
    connect(
        run, &AccountRun::Finished, this, [this, slot] { OnFinished(slot); }, Qt::QueuedConnection);
    run->Start();
}

void CliRun::OnFinished(int slot)
{
    --m_running;
    StartNext(slot);
    if (m_running == 0)
        QCoreApplication::quit();
}

int CliRun::InterruptedStatus()
{
    // As a shell reports a program the signal ended.
    return 128 + SignalWatcher::Received();
}

void CliRun::OnInterrupted(int)
{
    if (m_interrupted)
        return;
    m_interrupted = true;
    // A second TERM or INT ends the tool at once, taking the clients and wrappers with it; armed
    // before the notice, so one sent on seeing it is not taken for the first.
    SignalWatcher::EndAtOnceOnNext();
    const QString ending = QStringLiteral("正在结束运行中的客户端，记录已执行的结果……");
    switch (SignalWatcher::Received()) {
    case SIGINT:
        Problem(QStringLiteral("收到中断信号（SIGINT）：") + ending +
                QStringLiteral("（再按一次 Ctrl+C 立即退出）"));
        break;
    case SIGTERM:
        Problem(QStringLiteral("收到终止信号（SIGTERM）：") + ending +
                QStringLiteral("（再收到 SIGTERM 或 SIGINT 时立即退出）"));
        break;
    default:
        Problem(QStringLiteral("收到挂断信号（SIGHUP）：") + ending +
                QStringLiteral("（收到 SIGTERM 或 SIGINT 时立即退出）"));
        break;
    }
    // Every account that runs ends its logon check or its client now; none starts any more.
    for (AccountRun* run : m_slots) {
        if (run)
            run->Interrupt();
    }
}
