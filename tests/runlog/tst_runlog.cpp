// The run log on its own: files in a temporary folder, a clock that ticks one second per look.
#include "exec/RunLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A wall clock that moves one second at every look (tick 1) or stands still (tick 0).
class LookClock : public Clock
{
public:
    LookClock(QDateTime start, int tick) : m_at(std::move(start)), m_tick(tick) {}
    // Returns the current time and then advances, so the first look sees the start time itself;
    // m_at is mutable because Now is const.
    QDateTime Now() const override
    {
        const QDateTime now = m_at;
        m_at = m_at.addSecs(m_tick);
        return now;
    }
    // Steady time never moves; durations in the log come from the milliseconds passed to
    // FileFinished and Finish.
    qint64 SteadyMs() const override { return 0; }

private:
    mutable QDateTime m_at;
    int m_tick;
};

// The clocks of a test run; a log holds on to its clock while it lives.
const Clock* Keep(std::unique_ptr<Clock> clock)
{
    // Static, so each clock outlives every log of the run; pointers stay valid as the vector grows
    // because only the unique_ptrs move, not the clocks.
    static std::vector<std::unique_ptr<Clock>> clocks;
    clocks.push_back(std::move(clock));
    return clocks.back().get();
}

// 2024-05-01 14:03:22 +08:00, one second later at every look.
const Clock* TickingClock()
{
    // A fresh clock on each call, so every test's log begins at the same time; the head takes the
    // first look, and each later timestamp is one second on.
    return Keep(
        std::make_unique<LookClock>(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 22), QTimeZone(8 * 3600)), 1));
}

// Never moves, so every Open within a test asks for the same file name.
const Clock* StoppedClock()
{
    return Keep(
        std::make_unique<LookClock>(QDateTime(QDate(2025, 1, 1), QTime(12, 0, 0), QTimeZone(8 * 3600)), 0));
}

// A negative cap leaves outputCapPerFile at its RunLogOptions default; charset is the encoding of
// the client output passed to Output.
RunLogOptions Options(qint64 cap = -1, const QByteArray& charset = "UTF-8")
{
    RunLogOptions o;
    o.clock = TickingClock();
    o.charset = charset;
    if (cap >= 0)
        o.outputCapPerFile = cap;
    return o;
}

// Fields left unset print as unknown or not set in the log head.
RunLogHeader Header(int files = 1)
{
    RunLogHeader header;
    header.user = QStringLiteral("scott");
    header.service = QStringLiteral("ORCL");
    header.folders = {QStringLiteral("/sql/a")};
    header.fileCount = files;
    return header;
}

// The ORACLE_HOME and NLS_LANG of the process for one test, put back afterwards.
class Environment
{
public:
    Environment()
    {
        // Records whether each variable was set as well as its value, because unset and set-empty
        // print differently and must both be restorable.
        for (const char* name : {"ORACLE_HOME", "NLS_LANG"})
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
    }
    ~Environment()
    {
        for (const Saved& s : m_saved) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // Not copyable, so no second copy can restore the variables again later.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    struct Saved
    {
        const char* name;
        bool set;
        QByteArray value;
    };
    QList<Saved> m_saved;
};

QByteArray Read(const QString& path)
{
    QFile f(path);
    // A marker instead of empty bytes, so a missing file fails comparisons visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

mode_t Mode(const QString& path)
{
    struct stat st = {};
    // Keeps the permission bits together with setuid, setgid and sticky; mode_t(-1) when stat
    // fails, which never equals a tested mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : mode_t(-1);
}

// The output lines of the log's only entry, prefixes stripped, joined with LF.
QByteArray LoggedOutput(const QByteArray& log)
{
    QByteArray out;
    for (const QByteArray& line : log.split('\n')) {
        // Error-message lines carry the same prefix, so this suits only entries that end without
        // an error message.
        if (line.startsWith("| "))
            out += line.mid(2) + '\n';
    }
    return out;
}

} // namespace

// Each slot opens its own RunLog in a fresh temporary folder, and each Options call brings a fresh
// ticking clock, so the slots share neither files nor times.
class TestRunLog : public QObject
{
    Q_OBJECT

private slots:
    void wholeBatchTellsTheStory();
    void headerNamesWhereItRan_data();
    void headerNamesWhereItRan();
    void checksAroundTheBatch();
    void decisions_data();
    void decisions();
    void endStepNamed_data();
    void endStepNamed();
    void folderAndFileArePrivate();
    void folderOthersCanChange_data();
    void folderOthersCanChange();
    void outputBeyondTheCapIsCounted_data();
    void outputBeyondTheCapIsCounted();
    void outputIsWrittenThrough();
    void splitCharacters_data();
    void splitCharacters();
    void unwritableFolder_data();
    void unwritableFolder();
    void failedWriteStopsTheLog();
    void batchesOfTheSameSecond();
    void pruning_data();
    void pruning();
    void destructorClosesTheLog();
};

void TestRunLog::wholeBatchTellsTheStory()
{
    QTemporaryDir tmp;
    const QString folder = tmp.filePath(QStringLiteral("Logs"));
    const ScriptAccount account{QStringLiteral("scott"), QStringLiteral("Tiger#Secret9"),
                                QStringLiteral("ORCL")};
    const QStringList folders{QStringLiteral("/sql/a"), QStringLiteral("/sql/b")};

    RunLogHeader header =
        RunLogHeader::ForAccount(account, folders, 3, QStringLiteral("/opt/ora/bin/sqlplus"));
    // What the system would fill in, fixed here.
    header.toolVersion = QStringLiteral("2.0");
    header.systemUser = QStringLiteral("oper");
    // The carriage return shows that control characters in header values are written escaped, as
    // \r.
    header.host = QStringLiteral("db-host\r");
    header.dataFolder = QStringLiteral("/home/oper/.local/share/tolmarsh/");
    header.oracleHome = QStringLiteral("/opt/ora");
    // No value prints as not set; an empty value would print differently.
    header.nlsLang = std::nullopt;
    RunLog log;
    QVERIFY(log.Open(folder, header, Options()));
    QVERIFY(log.Ok());
    // The file is named after the clock's first look, as yyyyMMdd-HHmmss.log.
    QCOMPARE(log.Path(), folder + QStringLiteral("/20240501-140322.log"));

    log.FileStarted(1, 3, QStringLiteral("/sql/a/1.sql"));
    // Output stays as the client wrote it, CRLF included, behind a "| " prefix on each line.
    log.Output("Table created.\r\n");
    log.Output("结果: 成功\n"); // the client's text never passes for the log's own lines
    log.FileFinished(true, 0, 1234, QString());

    // A newline inside a path is written as \n, so the entry header stays one line and can still
    // be found by EntryLine.
    log.FileStarted(2, 3, QStringLiteral("/sql/b/2 new\nline.sql"));
    log.Output("ORA-00942: table or view does not exist");
    // A CRLF inside the error message splits it into separate prefixed lines.
    log.FileFinished(false, 1, 62050, QStringLiteral("执行失败：\r\n第3行：ORA-00942"));
    log.FailureDecided(ErrorChoice::Ignore);

    log.FileStarted(3, 3, QStringLiteral("/sql/b/3.sql"));
    // NoExitCode prints the no-exit-code wording instead of a number.
    log.FileFinished(false, RunLog::NoExitCode, 5, QStringLiteral("客户端程序无法启动"));
    log.FailureDecided(ErrorChoice::Ok);

    // 3723004 ms is 3600000 + 120000 + 3004, printed as 1 hour, 2 minutes and 3.004 seconds; in
    // the same way 62050 ms above became 1 minute 2.050 seconds.
    log.Finish({1, 2, 0, 3723004, true, QStringLiteral("操作员选择了停止")});
    QVERIFY(log.Ok());

    const QByteArray expected = "Tolmarsh 运行日志\n"
                                "程序版本: 2.0\n"
                                "开始时间: 2024-05-01 14:03:22 +08:00\n"
                                "系统用户: oper\n"
                                "主机: db-host\\r\n"
                                "数据文件夹: /home/oper/.local/share/tolmarsh/\n"
                                "账号: scott@ORCL\n"
                                "客户端: /opt/ora/bin/sqlplus\n"
                                "ORACLE_HOME: /opt/ora\n"
                                "NLS_LANG: （未设置）\n"
                                "文件夹: /sql/a\n"
                                "文件夹: /sql/b\n"
                                "文件数: 3\n"
                                "\n"
                                "=== [1/3] /sql/a/1.sql\n"
                                "开始: 2024-05-01 14:03:23 +08:00\n"
                                "输出:\n"
                                "| Table created.\r\n"
                                "| 结果: 成功\n"
                                "结果: 成功\n"
                                "退出码: 0\n"
                                "耗时: 1.234 秒\n"
                                "\n"
                                "=== [2/3] /sql/b/2 new\\nline.sql\n"
                                "开始: 2024-05-01 14:03:24 +08:00\n"
                                "输出:\n"
                                "| ORA-00942: table or view does not exist\n"
                                "结果: 失败\n"
                                "退出码: 1\n"
                                "耗时: 1 分 2.050 秒\n"
                                "错误信息:\n"
                                "| 执行失败：\n"
                                "| 第3行：ORA-00942\n"
                                "操作员选择: 忽略\n"
                                "选择时间: 2024-05-01 14:03:25 +08:00\n"
                                "\n"
                                "=== [3/3] /sql/b/3.sql\n"
                                "开始: 2024-05-01 14:03:26 +08:00\n"
                                "输出: 无\n"
                                "结果: 失败\n"
                                "退出码: 无（客户端没有启动，或没有自行结束）\n"
                                "耗时: 0.005 秒\n"
                                "错误信息:\n"
                                "| 客户端程序无法启动\n"
                                "操作员选择: 确定\n"
                                "选择时间: 2024-05-01 14:03:27 +08:00\n"
                                "\n"
                                "=== 汇总\n"
                                "结束时间: 2024-05-01 14:03:28 +08:00\n"
                                "成功: 1\n"
                                "失败: 2\n"
                                "未执行: 0\n"
                                "总耗时: 1 小时 2 分 3.004 秒\n"
                                "停止: 是（操作员选择了停止）\n";
    const QByteArray text = Read(log.Path());
    QCOMPARE(text, expected);
    // The password of the account is never written anywhere in the log.
    QVERIFY(!text.contains(account.password.toUtf8()));

    // The window opens the log at a file's entry.
    const QList<QByteArray> lines = text.split('\n');
    for (const QString& path : {QStringLiteral("/sql/a/1.sql"), QStringLiteral("/sql/b/2 new\nline.sql"),
                                QStringLiteral("/sql/b/3.sql")}) {
        // EntryLine gives the 1-based line of a file's "=== [" header.
        const int line = log.EntryLine(path);
        QVERIFY2(line >= 1 && line <= lines.size(), qPrintable(path));
        QVERIFY2(lines.at(line - 1).startsWith("=== ["), lines.at(line - 1).constData());
    }
    QCOMPARE(log.EntryLine(QStringLiteral("/sql/b/3.sql")), 37);
    QCOMPARE(log.EntryLine(QStringLiteral("/not/run.sql")), -1);
}

void TestRunLog::headerNamesWhereItRan_data()
{
    // Each variable: set to a value, set empty, or not set (null).
    QTest::addColumn<QByteArray>("oracleHome");
    QTest::addColumn<QByteArray>("nlsLang");
    QTest::addColumn<QByteArray>("oracleHomeLine");
    QTest::addColumn<QByteArray>("nlsLangLine");

    QTest::newRow("both set") << QByteArray("/u01/app/oracle") << QByteArray("AMERICAN_AMERICA.ZHS16GBK")
                              << QByteArray("ORACLE_HOME: /u01/app/oracle")
                              << QByteArray("NLS_LANG: AMERICAN_AMERICA.ZHS16GBK");
    // A null QByteArray stands for unset, an empty non-null one for set-empty; the two must print
    // differently.
    QTest::newRow("neither set") << QByteArray() << QByteArray() << QByteArray("ORACLE_HOME: （未设置）")
                                 << QByteArray("NLS_LANG: （未设置）");
    // The tab is printed escaped, as \t.
    QTest::newRow("set empty") << QByteArray("") << QByteArray("x\ty") << QByteArray("ORACLE_HOME: （空）")
                               << QByteArray("NLS_LANG: x\\ty");
}

void TestRunLog::headerNamesWhereItRan()
{
    QFETCH(QByteArray, oracleHome);
    QFETCH(QByteArray, nlsLang);
    QFETCH(QByteArray, oracleHomeLine);
    QFETCH(QByteArray, nlsLangLine);

    const Environment saved;
    for (auto [name, value] : {std::pair{"ORACLE_HOME", oracleHome}, std::pair{"NLS_LANG", nlsLang}}) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    const ScriptAccount account{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("ORCL")};
    const RunLogHeader header = RunLogHeader::ForAccount(account, {QStringLiteral("/sql/a")}, 2,
                                                         QStringLiteral("/opt/ora/bin/sqlplus"));
    QTemporaryDir tmp;
    RunLog log;
    QVERIFY(log.Open(tmp.path(), header, Options()));
    // Tally holds the counts so far, here none, so Finish only writes the summary and closes the
    // file.
    log.Finish(log.Tally());

    // The system-user line comes from the effective user id.
    const struct passwd* user = ::getpwuid(::geteuid());
    QVERIFY(user);
    // Twelve head lines and the blank that ends the head; ForAccount leaves the data folder
    // unknown.
    const QList<QByteArray> head = Read(log.Path()).split('\n').mid(0, 13);
    const QList<QByteArray> expected{"Tolmarsh 运行日志",
                                     "程序版本: " TOLMARSH_VERSION,
                                     "开始时间: 2024-05-01 14:03:22 +08:00",
                                     "系统用户: " + QByteArray(user->pw_name),
                                     "主机: " + QSysInfo::machineHostName().toUtf8(),
                                     "数据文件夹: （未知）",
                                     "账号: scott@ORCL",
                                     "客户端: /opt/ora/bin/sqlplus",
                                     oracleHomeLine,
                                     nlsLangLine,
                                     "文件夹: /sql/a",
                                     "文件数: 2",
                                     ""};
    QCOMPARE(head, expected);
}

void TestRunLog::checksAroundTheBatch()
{
    // What the checks add: notes in the head, each file's encoding, a block before the summary.
    QTemporaryDir tmp;
    RunLogHeader header = Header(2);
    header.notes = {QStringLiteral("客户端字符集: AL32UTF8（UTF-8）"),
                    QStringLiteral("执行前确认: 跳过已执行（未执行 1 个文件）")};
    RunLog log;
    QVERIFY(log.Open(tmp.path(), header, Options()));
    log.FileStarted(1, 2, QStringLiteral("/sql/a/1.sql"), QStringLiteral("GBK（与客户端字符集不符）"));
    log.FileFinished(true, 0, 10, QString());
    log.FileStarted(2, 2, QStringLiteral("/sql/a/2.sql"));
    log.FileFinished(false, 1, 10, QStringLiteral("ORA-1"));
    log.FailureDecided(ErrorChoice::Ignore);
    log.Section(QStringLiteral("失效对象检查"),
                {QStringLiteral("失效对象检查: 新失效 1 个，执行前已失效 0 个"),
                 QStringLiteral("新失效对象: PACKAGE BODY P 第 1 行第 2 列：PLS-00103:\tx")});
    log.Finish(log.Tally());

    const QList<QByteArray> lines = Read(log.Path()).split('\n');
    // The notes close the header, after the lines every header has.
    const qsizetype head = lines.indexOf("客户端: （未知）");
    QVERIFY(head > 0);
    QCOMPARE(lines.mid(head, 7),
             (QList<QByteArray>{"客户端: （未知）", "ORACLE_HOME: （未设置）", "NLS_LANG: （未设置）",
                                "文件夹: /sql/a", "文件数: 2", "客户端字符集: AL32UTF8（UTF-8）",
                                "执行前确认: 跳过已执行（未执行 1 个文件）"}));
    // A blank line closes the head after the notes.
    QCOMPARE(lines.at(head + 7), QByteArray());
    // The script-encoding line sits between the start time and the output, and only when
    // FileStarted is given one.
    QCOMPARE(lines.mid(head + 8, 4),
             (QList<QByteArray>{"=== [1/2] /sql/a/1.sql", "开始: 2024-05-01 14:03:23 +08:00",
                                "脚本编码: GBK（与客户端字符集不符）", "输出: 无"}));
    // No note, no line.
    QCOMPARE(lines.mid(head + 16, 3),
             (QList<QByteArray>{"=== [2/2] /sql/a/2.sql", "开始: 2024-05-01 14:03:24 +08:00", "输出: 无"}));
    const qsizetype section = lines.indexOf("=== 失效对象检查");
    QVERIFY(section > head + 16);
    // A section is a titled block set off by blank lines, with a tab in its text escaped; the
    // summary follows it directly.
    QCOMPARE(lines.mid(section - 1, 5),
             (QList<QByteArray>{"", "=== 失效对象检查", "失效对象检查: 新失效 1 个，执行前已失效 0 个",
                                "新失效对象: PACKAGE BODY P 第 1 行第 2 列：PLS-00103:\\tx", ""}));
    QCOMPARE(lines.at(section + 4), QByteArray("=== 汇总"));
}

void TestRunLog::decisions_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("忽略") << int(ErrorChoice::Ignore) << QByteArray("操作员选择: 忽略");
    QTest::newRow("确定") << int(ErrorChoice::Ok) << QByteArray("操作员选择: 确定");
    QTest::newRow("closed without a button")
        << int(ErrorChoice::Closed) << QByteArray("操作员选择: 关闭了错误信息窗口，未按按钮");
}

void TestRunLog::decisions()
{
    // The answer closes the failed file's entry, with its time; the next entry follows a blank line.
    QFETCH(int, choice);
    QFETCH(QByteArray, line);

    QTemporaryDir tmp;
    RunLog log;
    QVERIFY(log.Open(tmp.path(), Header(2), Options()));
    log.FileStarted(1, 2, QStringLiteral("/sql/a/1.sql"));
    log.FileFinished(false, 1, 10, QStringLiteral("ORA-00942"));
    // The int column is turned back into the enum.
    log.FailureDecided(ErrorChoice(choice));
    log.FileStarted(2, 2, QStringLiteral("/sql/a/2.sql"));
    log.FileFinished(true, 0, 10, QString());
    log.Finish(log.Tally());

    const QByteArray text = Read(log.Path());
    // Open, the first FileStarted and FailureDecided each take one look, so the decision time is
    // one second after the file's start time.
    const QByteArray entry = "错误信息:\n| ORA-00942\n" + line +
                             "\n选择时间: 2024-05-01 14:03:24 +08:00\n\n=== [2/2] /sql/a/2.sql\n";
    QVERIFY2(text.contains(entry), text.constData());
    // The decision is written once only.
    QCOMPARE(text.count("操作员选择: "), 1);
}

void TestRunLog::endStepNamed_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QByteArray>("line"); // empty: none
    QTest::newRow("ended by itself") << int(EndStep::None) << QByteArray();
    QTest::newRow("interrupt") << int(EndStep::Interrupt) << QByteArray("结束方式: 中断信号（SIGINT）");
    QTest::newRow("terminate") << int(EndStep::Terminate) << QByteArray("结束方式: 终止信号（SIGTERM）");
    QTest::newRow("kill") << int(EndStep::Kill) << QByteArray("结束方式: 强制结束（SIGKILL）");
}

void TestRunLog::endStepNamed()
{
    // A client the tool ended: its entry says which step ended it, after the exit code.
    QFETCH(int, step);
    QFETCH(QByteArray, line);

    QTemporaryDir tmp;
    RunLog log;
    QVERIFY(log.Open(tmp.path(), Header(), Options()));
    log.FileStarted(1, 1, QStringLiteral("/sql/a/1.sql"));
    log.FileFinished(false, RunLog::NoExitCode, 10, QStringLiteral("脚本已被中止：命令及其启动的进程已结束"),
                     EndStep(step));
    log.Finish(log.Tally());

    const QByteArray text = Read(log.Path());
    const QByteArray exitLine = "退出码: 无（客户端没有启动，或没有自行结束）\n";
    // The end step sits between the exit code and the duration and is left out for None; 10 ms
    // prints as 0.010 seconds.
    const QByteArray entry = exitLine + (line.isEmpty() ? QByteArray() : line + '\n') + "耗时: 0.010 秒\n";
    QVERIFY2(text.contains(entry), text.constData());
    QCOMPARE(text.count("结束方式: "), line.isEmpty() ? 0 : 1);
}

void TestRunLog::folderAndFileArePrivate()
{
    QTemporaryDir tmp;
    // Under the most open umask the modes still come out private.
    const mode_t old = ::umask(0);
    const auto restore = qScopeGuard([old] { ::umask(old); });
    const QString folder = tmp.filePath(QStringLiteral("app/Logs"));

    RunLog log;
    QVERIFY(log.Open(folder, Header(), Options()));
    log.Finish(log.Tally());
    QCOMPARE(Mode(folder), mode_t(0700));
    // The parent folder that Open had to create is private too.
    QCOMPARE(Mode(tmp.filePath(QStringLiteral("app"))), mode_t(0700));
    QCOMPARE(Mode(log.Path()), mode_t(0600));
}

void TestRunLog::folderOthersCanChange_data()
{
    // What stands at the logs folder's name, made by the test; the log is written only into a
    // folder that no other account can change.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason"); // empty: the log is written

    QTest::newRow("a link to a folder") << "link" << QStringLiteral("是一个符号链接");
    QTest::newRow("a dangling link") << "dangling link" << QStringLiteral("是一个符号链接");
    QTest::newRow("another user's folder") << "foreign" << QStringLiteral("属于另一个用户");
    QTest::newRow("writable by its group") << "0770" << QStringLiteral("同组的用户可以写入（权限 0770）");
    QTest::newRow("writable by everybody") << "0777" << QStringLiteral("所有用户都可以写入（权限 0777）");
    QTest::newRow("writable by everybody, sticky")
        << "1777" << QStringLiteral("所有用户都可以写入（权限 1777）");
    QTest::newRow("readable by others") << "0755" << QString();
}

void TestRunLog::folderOthersCanChange()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    QTemporaryDir tmp;
    const QString logs = tmp.filePath(QStringLiteral("Logs"));
    const QString elsewhere = tmp.filePath(QStringLiteral("elsewhere"));
    QVERIFY(QDir().mkpath(elsewhere));
    if (kind == QLatin1String("link")) {
        // The link must be refused even though it leads to a folder this user owns.
        QVERIFY(QFile::link(elsewhere, logs));
    } else if (kind == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(elsewhere + QStringLiteral("/made"), logs));
    } else {
        QVERIFY(QDir().mkpath(logs));
        if (kind == QLatin1String("foreign")) {
            // Giving a folder to another uid needs root; skipped otherwise.
            if (::geteuid() != 0)
                QSKIP("needs root to give a folder to another user");
            QCOMPARE(::chown(QFile::encodeName(logs).constData(), 65534, 65534), 0);
        } else {
            // The row's kind is parsed in base 8 as the folder's mode.
            QCOMPARE(::chmod(QFile::encodeName(logs).constData(), mode_t(kind.toUInt(nullptr, 8))), 0);
        }
    }

    RunLog log;
    // Open fails exactly when a reason is expected, and the calls after it must then write
    // nothing.
    QCOMPARE(log.Open(logs, Header(), Options()), reason.isEmpty());
    log.FileStarted(1, 1, QStringLiteral("/sql/a/x.sql"));
    log.Output("output");
    log.FileFinished(true, 0, 1, QString());
    log.Finish(log.Tally());
    if (reason.isEmpty()) {
        QVERIFY(log.Ok());
        QVERIFY(Read(log.Path()).startsWith("Tolmarsh 运行日志\n"));
        return;
    }
    QVERIFY(!log.Ok());
    // The message ends with a full-width colon, CRLF and the folder path.
    QVERIFY2(log.Error().contains(reason) && log.Error().endsWith(QStringLiteral("：\r\n") + logs),
             qPrintable(log.Error()));
    QVERIFY2(log.Error().startsWith(QStringLiteral("运行日志的文件夹")), qPrintable(log.Error()));
    // Nothing was written there, nor where a link leads.
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    QCOMPARE(entries(elsewhere), QStringList());
    // For the links only the target is checked, as elsewhere; a dangling link has no folder to
    // list.
    if (!kind.contains(QLatin1String("link")))
        QCOMPARE(entries(logs), QStringList());
}

void TestRunLog::outputBeyondTheCapIsCounted_data()
{
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("logged");
    QTest::addColumn<qint64>("leftOut");

    const QByteArray line = "0123456789abcde\n"; // 16 bytes
    QTest::newRow("under the cap") << qint64(64) << QList<QByteArray>{line, line} << line + line << qint64(0);
    QTest::newRow("exactly the cap") << qint64(32) << QList<QByteArray>{line, line} << line + line
                                     << qint64(0);
    // Cap 20 logs the first 16-byte line and 4 bytes of the second, closed with a newline, leaving
    // 32 - 20 = 12 bytes out.
    QTest::newRow("cut inside a piece") << qint64(20) << QList<QByteArray>{line, line} << line + "0123\n"
                                        << qint64(12);
    // Cap 16 keeps one line of four, leaving 48 bytes out.
    QTest::newRow("pieces after the cap")
        << qint64(16) << QList<QByteArray>{line, line, line, line} << line << qint64(48);
    QTest::newRow("nothing logged") << qint64(0) << QList<QByteArray>{line} << QByteArray() << qint64(16);
    // Counted as the client wrote them: a character cut by the cap is marked, not completed.
    QTest::newRow("cap inside a character") << qint64(4) << QList<QByteArray>{"ab中文"}
                                            << QByteArray("ab\xEF\xBF\xBD\xEF\xBF\xBD\n") << qint64(4);
}

void TestRunLog::outputBeyondTheCapIsCounted()
{
    QFETCH(qint64, cap);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, logged);
    QFETCH(qint64, leftOut);

    QTemporaryDir tmp;
    RunLog log;
    QVERIFY(log.Open(tmp.path(), Header(), Options(cap)));
    log.FileStarted(1, 1, QStringLiteral("/sql/a/big.sql"));
    for (const QByteArray& piece : pieces)
        log.Output(piece);
    log.FileFinished(true, 0, 10, QString());
    log.Finish(log.Tally());
    QVERIFY(log.Ok());

    const QByteArray text = Read(log.Path());
    QCOMPARE(LoggedOutput(text), logged);
    const QByteArray note =
        QStringLiteral("（输出超过每个文件 %1 字节的上限，其后的 %2 字节没有写入日志）\n结果: 成功\n")
            .arg(cap)
            .arg(leftOut)
            .toUtf8();
    // The note stands directly before the result line, and only when bytes were left out.
    QCOMPARE(text.contains(note), leftOut > 0);
    QCOMPARE(text.contains("没有写入日志"), leftOut > 0);
}

void TestRunLog::outputIsWrittenThrough()
{
    QTemporaryDir tmp;
    RunLog log;
    // A cap of 1 MiB.
    QVERIFY(log.Open(tmp.path(), Header(), Options(qint64(1) << 20)));
    log.FileStarted(1, 1, QStringLiteral("/sql/a/big.sql"));
    // A client that prints a line and then works for minutes: the line is readable meanwhile.
    log.Output("SQL> started\n");
    QVERIFY(Read(log.Path()).endsWith("| SQL> started\n"));
    const QByteArray piece(64 * 1024 - 1, 'x');
    // 13 is the length of the first line, newline included.
    qint64 given = 13;
    // Below the cap every piece is on disk when Output returns; beyond it the file stops growing.
    for (int i = 0; i < 64; ++i) {
        log.Output(piece + '\n');
        given += piece.size() + 1;
        const qint64 onDisk = QFileInfo(log.Path()).size();
        // The head bytes count too, so the file holds at least every byte given, up to the cap.
        QVERIFY2(onDisk >= std::min<qint64>(given, 1 << 20), qPrintable(QString::number(i)));
        // Beyond the cap the file never grows by more than 4096 bytes.
        QVERIFY2(onDisk < (1 << 20) + 4096, qPrintable(QString::number(onDisk)));
    }
    log.FileFinished(true, 0, 1, QString());
    log.Finish(log.Tally());
    // given ends at 13 + 64 × 65536 = 4194317, so 4194317 - 1048576 = 3145741 bytes are reported
    // as left out.
    QVERIFY(Read(log.Path()).contains(QByteArray::number(given - (qint64(1) << 20)) + " 字节没有写入日志"));
}

void TestRunLog::splitCharacters_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QString>("expected");

    const QString zh = QStringLiteral("中文");
    QTest::newRow("UTF-8 after the lead byte")
        << QByteArray("UTF-8") << QList<QByteArray>{"\xE4", "\xB8\xAD\xE6\x96\x87"} << zh;
    QTest::newRow("UTF-8 a byte per piece")
        << QByteArray("UTF-8") << QList<QByteArray>{"\xE4", "\xB8", "\xAD", "\xE6\x96", "\x87"} << zh;
    QTest::newRow("UTF-8 four bytes cut at three")
        << QByteArray("UTF-8") << QList<QByteArray>{"a\xF0\x9F\x98", "\x80z"} << QStringLiteral("a😀z");
    // Invalid bytes and a sequence cut off by the next character are marked one U+FFFD per byte.
    QTest::newRow("UTF-8 invalid bytes marked")
        << QByteArray("UTF-8") << QList<QByteArray>{"a\xFF", "b\xE4\xB8", "c"}
        << QStringLiteral("a\uFFFDb\uFFFD\uFFFDc");
    QTest::newRow("UTF-8 cut at the end")
        << QByteArray("UTF-8") << QList<QByteArray>{"a\xE4\xB8"} << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("GB18030 two bytes")
        << QByteArray("GB18030") << QList<QByteArray>{"\xD6", "\xD0\xCE\xC4"} << zh;
    QTest::newRow("GB18030 four bytes")
        << QByteArray("GB18030") << QList<QByteArray>{"\x81\x30", "\x84\x36!"} << QStringLiteral("¥!");
}

void TestRunLog::splitCharacters()
{
    QFETCH(QByteArray, charset);
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QString, expected);

    QTemporaryDir tmp;
    RunLog log;
    QVERIFY(log.Open(tmp.path(), Header(), Options(-1, charset)));
    log.FileStarted(1, 1, QStringLiteral("/sql/a/x.sql"));
    for (const QByteArray& piece : pieces)
        log.Output(piece);
    log.FileFinished(true, 0, 1, QString());
    log.Finish(log.Tally());
    // The log closes output that lacks a final newline with one.
    QCOMPARE(QString::fromUtf8(LoggedOutput(Read(log.Path()))), expected + QLatin1Char('\n'));
}

void TestRunLog::unwritableFolder_data()
{
    QTest::addColumn<QString>("file");   // a plain file made in the temporary folder
    QTest::addColumn<QString>("folder"); // the log folder asked for
    // Making the folder through an existing file fails with ENOTDIR, whether the file stands at
    // the folder's own name or at a parent's.
    QTest::newRow("a file where the folder should be") << QStringLiteral("Logs") << QStringLiteral("Logs");
    QTest::newRow("a file where a parent should be") << QStringLiteral("app") << QStringLiteral("app/Logs");
}

void TestRunLog::unwritableFolder()
{
    QFETCH(QString, file);
    QFETCH(QString, folder);

    QTemporaryDir tmp;
    {
        QFile f(tmp.filePath(file));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a folder");
    }
    const QString logs = tmp.filePath(folder);
    RunLog log;
    QVERIFY(!log.Open(logs, Header(), Options()));
    QVERIFY(!log.Ok());
    QVERIFY2(log.Error().contains(logs), qPrintable(log.Error()));
    QVERIFY2(log.Error().contains(qt_error_string(ENOTDIR)), qPrintable(log.Error()));
    QVERIFY2(log.Error().contains(QStringLiteral("运行日志")), qPrintable(log.Error()));

    // The batch goes on calling; nothing happens and nothing breaks.
    log.FileStarted(1, 1, QStringLiteral("/sql/a/x.sql"));
    log.Output("output");
    log.FileFinished(false, 1, 1, QStringLiteral("failed"));
    log.Finish(log.Tally());
    QVERIFY(!log.Ok());
    // Nothing was created beside the file, and the file itself is untouched.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{file});
    QCOMPARE(Read(tmp.filePath(file)), QByteArray("not a folder"));
}

void TestRunLog::failedWriteStopsTheLog()
{
    QTemporaryDir tmp;
    RunLog log;
    QVERIFY(log.Open(tmp.path(), Header(), Options()));
    log.FileStarted(1, 1, QStringLiteral("/sql/a/x.sql"));
    const qint64 before = QFileInfo(log.Path()).size();

    // A full disk, as root too: writes beyond the size limit fail with EFBIG.
    struct rlimit old = {};
    // The file-size limit makes writes past it fail with EFBIG, which applies to root too; with
    // SIGXFSZ ignored the process survives and the write returns the error.
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 100 bytes of room, so the 4096-byte write fails partway.
    small.rlim_cur = rlim_t(before + 100);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    log.Output(QByteArray(4096, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);

    QVERIFY(!log.Ok());
    QVERIFY2(log.Error().contains(log.Path()), qPrintable(log.Error()));
    QVERIFY2(log.Error().contains(qt_error_string(EFBIG)), qPrintable(log.Error()));
    const qint64 stopped = QFileInfo(log.Path()).size();
    log.Output("more");
    log.FileFinished(true, 0, 1, QString());
    log.Finish(log.Tally());
    // After the failure nothing more is written, not even by Finish; what was already written
    // stays.
    QCOMPARE(QFileInfo(log.Path()).size(), stopped);
    QVERIFY(Read(log.Path()).startsWith("Tolmarsh 运行日志\n")); // what was written stays
}

void TestRunLog::batchesOfTheSameSecond()
{
    QTemporaryDir tmp;
    // Someone else's link at the first name: neither followed nor replaced.
    QFile target(tmp.filePath(QStringLiteral("target")));
    QVERIFY(target.open(QIODevice::WriteOnly));
    target.write("keep");
    target.close();
    // A link at the first name the stopped clock gives.
    QVERIFY(QFile::link(target.fileName(), tmp.filePath(QStringLiteral("20250101-120000.log"))));

    RunLogOptions options = Options();
    options.clock = StoppedClock();
    std::vector<std::unique_ptr<RunLog>> logs;
    QStringList paths;
    // Eleven logs opened within the same second while the plain name is taken, so the names run
    // from -2 through -12, and none follows or replaces the link.
    for (int i = 0; i < 11; ++i) {
        logs.push_back(std::make_unique<RunLog>());
        RunLogHeader header = Header();
        header.user = QStringLiteral("user%1").arg(i);
        QVERIFY(logs.back()->Open(tmp.path(), header, options));
        paths << QFileInfo(logs.back()->Path()).fileName();
    }
    QStringList expected;
    for (int i = 2; i <= 12; ++i)
        expected << QStringLiteral("20250101-120000-%1.log").arg(i);
    QCOMPARE(paths, expected);
    for (int i = 0; i < 11; ++i) {
        // Each log still writes to its own file, as its account line shows.
        logs.at(size_t(i))->Finish(logs.at(size_t(i))->Tally());
        QVERIFY(
            Read(logs.at(size_t(i))->Path()).contains(QStringLiteral("账号: user%1@ORCL\n").arg(i).toUtf8()));
    }
    QCOMPARE(Read(target.fileName()), QByteArray("keep"));
}

void TestRunLog::pruning_data()
{
    QTest::addColumn<int>("keep");
    QTest::addColumn<QStringList>("removed");

    const QStringList logs{QStringLiteral("20231231-235959.log"), QStringLiteral("20240101-000000.log"),
                           QStringLiteral("20240101-000000-2.log"), QStringLiteral("20240101-000000-10.log")};
    // Five log files including the new one, so keep 5 removes nothing; keep 3 removes the two
    // oldest, with suffix -10 counted after -2; keep 1 leaves only the new log; keep 0 means no
    // limit.
    QTest::newRow("below the limit") << 500 << QStringList();
    QTest::newRow("exactly the limit") << 5 << QStringList();
    QTest::newRow("oldest first, -10 after -2") << 3 << logs.mid(0, 2);
    QTest::newRow("only the new one") << 1 << logs;
    QTest::newRow("no limit") << 0 << QStringList();
}

void TestRunLog::pruning()
{
    QFETCH(int, keep);
    QFETCH(QStringList, removed);

    QTemporaryDir tmp;
    const QDir dir(tmp.path());
    const QStringList files{QStringLiteral("20240101-000000-10.log"),
                            QStringLiteral("20231231-235959.log"),
                            QStringLiteral("20240101-000000.log"),
                            QStringLiteral("20240101-000000-2.log"),
                            QStringLiteral("notes.txt"),
                            QStringLiteral("old.log"),
                            QStringLiteral("20230101-000000.log.bak"),
                            QStringLiteral("2023-01-01.log"),
                            QStringLiteral("20230101-000000-x.log")};
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Log names that are not plain files are not ours to remove.
    QVERIFY(dir.mkdir(QStringLiteral("20190101-000000.log")));
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("notes.txt")),
                        dir.filePath(QStringLiteral("20180101-000000.log"))));

    RunLogOptions options = Options();
    options.clock = StoppedClock();
    options.keepFiles = keep;
    RunLog log;
    QVERIFY(log.Open(tmp.path(), Header(), options));
    log.Finish(log.Tally());

    QStringList expected = files;
    for (const QString& r : removed)
        expected.removeOne(r);
    expected << QStringLiteral("20190101-000000.log") << QStringLiteral("20180101-000000.log")
             << QStringLiteral("20250101-120000.log");
    expected.sort();
    QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name), expected);
}

void TestRunLog::destructorClosesTheLog()
{
    QTemporaryDir tmp;
    QString path;
    // The log leaves scope through an exception without Finish, so its destructor must write the
    // unfinished entry and the summary.
    try {
        RunLog log;
        QVERIFY(log.Open(tmp.path(), Header(4), Options()));
        path = log.Path();
        log.FileStarted(1, 4, QStringLiteral("/sql/a/1.sql"));
        log.FileFinished(true, 0, 1, QString());
        log.FileStarted(2, 4, QStringLiteral("/sql/a/2.sql"));
        log.Output("half a line");
        throw std::runtime_error("the batch broke");
    } catch (const std::runtime_error&) {
    }
    const QByteArray text = Read(path);
    QVERIFY2(text.contains("| half a line\n结果: 未完成（批次在这个文件运行时结束）\n\n=== 汇总\n"),
             text.constData());
    // Of four files, the first succeeded, the second was running and counts as neither success nor
    // failure, and the last two were not run.
    QVERIFY2(text.contains("成功: 1\n失败: 0\n未执行: 2\n"), text.constData());
    QVERIFY2(text.contains("停止: 是（批次异常结束，日志随之关闭）\n"), text.constData());
    QVERIFY(text.endsWith('\n'));
}

QTEST_GUILESS_MAIN(TestRunLog)
#include "tst_runlog.moc"
