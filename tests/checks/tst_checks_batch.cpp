// The checks around a batch as a host runs them: every file's ledger state and encoding before it
// (PreBatchCheck), and the account's invalid objects before and after it, written into the run
// log and the ledger (BatchChecks).
#include "RunLogText.h"
#include "ScriptedClient.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "Waiting.h"
#include "checks/BatchChecks.h"
#include "checks/CheckSwitches.h"
#include "checks/PreBatchCheck.h"
#include "exec/BatchLogger.h"
#include "history/LedgerRecorder.h"
#include "history/RunLedger.h"
#include "platform/SystemCodec.h"

#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimeZone>
#include <memory>
#include <optional>

namespace {

// The account the invalid-objects checks log in as; its user and server make the "scott@ORCL"
// account the ledger entries use.
const ScriptAccount kScott{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("ORCL")};
// A fixed UTC time for ledger entries; expected question lines go through LocalMinute so they
// match in any local time zone.
const QDateTime kRanAt(QDate(2026, 12, 13), QTime(6, 3), QTimeZone::utc());

// Through the system's converter: Qt has none for GBK where it is built without ICU.
QByteArray Gbk(const QString& text)
{
    // SystemCodec is used because, as the comment above says, a Qt build without ICU has no GBK
    // converter.
    return SystemCodec("GBK").encode(text);
}

QString LocalMinute(const QDateTime& utc)
{
    // Minute precision in local time, matching how the question lines show when a file last ran.
    return utc.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// A client answering the invalid-objects check with the next of answers, in turn; the scripts'
// runs are not expected here.
struct CheckAnswers
{
    // Given out in order, one per check run; value() yields an empty answer once the list is used
    // up.
    QList<QByteArray> answers;
    // Counts the check runs the client has been asked for, which the tests compare against 1 or 2.
    int asked = 0;

    std::function<std::unique_ptr<IClientProcess>(ConsoleRun)> Seam()
    {
        // The first handler stands for a script run and only returns -1; the second writes the
        // next answer as the client's output and exits with 0.
        return ScriptedClient([](const ConsoleRun&, ConsoleResult&) { return -1; },
                              [this](const ConsoleRun& run, ConsoleResult& result) {
                                  // Post-increment: the first check reads answers[0], the second
                                  // answers[1].
                                  run.output(answers.value(asked++));
                                  result.exitCode = 0;
                                  return 0;
                              });
    }
};

} // namespace

class TestChecksBatch : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Recreated per test so recorded dialogs and any installed seams do not outlive it.
    std::unique_ptr<TestSeams> m_seams;

    // Lives in the temporary folder that init() wipes, so each test starts with no ledger.
    QString ledgerPath() const { return m_dir.path() + "/history.db"; }
    // One success of content at path on scott@ORCL.
    void ranBefore(const QString& path, const QByteArray& content,
                   LedgerResult result = LedgerResult::Succeeded)
    {
        RunLedger ledger;
        QVERIFY2(ledger.Open(ledgerPath()), qPrintable(ledger.Error()));
        LedgerEntry e;
        e.account = QStringLiteral("scott@ORCL");
        e.path = path;
        // The digest comes from the given bytes, not from the file on disk, so a test can make
        // what ran differ from what is there now.
        e.digest = ScriptDigest::OfBytes(content);
        e.started = kRanAt;
        e.result = result;
        QVERIFY2(ledger.Record(e), qPrintable(ledger.Error()));
    }
    PreBatchCheck::Request request(const QStringList& paths,
                                   const QString& nlsLang = "AMERICAN_AMERICA.AL32UTF8")
    {
        PreBatchCheck::Request r;
        r.ledgerPath = ledgerPath();
        r.account = QStringLiteral("scott@ORCL");
        r.paths = paths;
        r.client = ClientCharset::FromNlsLang(nlsLang);
        return r;
    }

private slots:
    void init()
    {
        m_seams = std::make_unique<TestSeams>();
        // Clears files and the ledger the previous test left.
        QDir(m_dir.path()).removeRecursively();
        QDir().mkpath(m_dir.path());
    }
    void cleanup() { m_seams.reset(); }

    void everyFileStateAndEncoding()
    {
        const QString dir = m_dir.path() + "/r2/";
        // Applied: the same text ran from another folder; changed: edited since it ran here;
        // failed last time; and new, in GBK.
        const QString a = WriteTestFile(dir + "a.sql", "create table a (x number);\r\n");
        // a now has CRLF and lives in another folder, yet the test expects Applied: the same text
        // counts as run whatever its line endings or folder.
        ranBefore(m_dir.path() + "/r1/a.sql", "create table a (x number);\n");
        const QString c = WriteTestFile(dir + "c.sql", "insert into c values ('新');\n");
        ranBefore(c, "insert into c values ('旧');\n");
        const QString d = WriteTestFile(dir + "d.sql", "drop table d;\n");
        ranBefore(d, "drop table d;\n", LedgerResult::Failed);
        const QString b = WriteTestFile(dir + "b.sql", Gbk("insert into t values ('部门');\n"));

        // Results follow the request's order: a, b, c, d.
        const PreBatchResult result = PreBatchCheck::Run(request({a, b, c, d}));
        QVERIFY(result.ledgerChecked && result.encodingsChecked);
        QCOMPARE(result.ledgerError, QString());
        QCOMPARE(result.files.size(), 4);
        QList<LedgerStateKind> kinds;
        QList<bool> mismatches;
        for (const PreBatchFile& f : result.files) {
            kinds << f.state.kind;
            mismatches << f.mismatch;
            QVERIFY(f.digest.IsValid());
        }
        QCOMPARE(kinds, (QList<LedgerStateKind>{LedgerStateKind::Applied, LedgerStateKind::New,
                                                LedgerStateKind::Changed, LedgerStateKind::FailedLastTime}));
        // Only b, written in GBK, mismatches the AL32UTF8 client; the ASCII-only files fit any of
        // these client sets.
        QCOMPARE(mismatches, (QList<bool>{false, true, false, false}));

        QVERIFY(result.NeedsQuestion());
        const BatchQuestion question = result.Question();
        // d, failed last time, gets no line; the applied, changed and mismatched files each get
        // one.
        QCOMPARE(question.lines, (QStringList{"已执行  " + LocalMinute(kRanAt) + "  " + a,
                                              "内容已修改  " + LocalMinute(kRanAt) + "  " + c,
                                              "编码不符  " + b + "：GBK，客户端字符集为 AL32UTF8"}));
        QCOMPARE(question.skipCaption, QStringLiteral("跳过已执行和编码不符的(&S)"));
        QCOMPARE(
            question.text.split('\n'),
            (QStringList{"以下 2 个文件已在 scott@ORCL 上执行过（“内容已修改”：上次成功执行的是另一版本）。",
                         "以下 1 个文件的编码与客户端字符集 AL32UTF8（UTF-8） "
                         "不符，执行后数据库中的文字可能成为乱码。",
                         "是否执行？"}));
        // Skipped: the applied one and the mismatched one; the changed one runs.
        QCOMPARE(result.SkippedPaths(), (QStringList{a, b}));
        QCOMPARE(result.Digests().value(a).text, ScriptDigest::OfFile(a).text);
        // A digest is kept for every file, skipped or not, so the run records can reuse it.
        QCOMPARE(result.Digests().size(), 4);
        QCOMPARE(result.HeaderLines(), QStringList{"客户端字符集: AL32UTF8（UTF-8）"});
        QCOMPARE(result.EncodingNotes().value(b), QStringLiteral("GBK（与客户端字符集不符）"));
        // a holds only ASCII bytes, so its note says plain ASCII rather than naming an encoding.
        QCOMPARE(result.EncodingNotes().value(a), QStringLiteral("纯ASCII"));
    }

    void skipButtonSaysWhatItSkips_data()
    {
        QTest::addColumn<QString>("kind"); // of the one file
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("caption");
        QTest::newRow("applied") << "applied" << true << "跳过已执行(&S)";
        QTest::newRow("mismatched") << "gbk" << true << "跳过编码不符的(&S)";
        // A changed file still raises the question but offers nothing to skip, so the caption is
        // empty.
        QTest::newRow("changed: nothing to skip") << "changed" << true << "";
        QTest::newRow("new: nothing to ask") << "new" << false << "";
    }
    void skipButtonSaysWhatItSkips()
    {
        QFETCH(QString, kind);
        QFETCH(bool, asked);
        QFETCH(QString, caption);
        const QString path =
            WriteTestFile(m_dir.path() + "/f.sql", kind == "gbk" ? Gbk("select '表' from dual;\n")
                                                                 : QByteArray("select 1 from dual;\n"));
        if (kind == "applied")
            ranBefore(path, "select 1 from dual;\n");
        if (kind == "changed")
            ranBefore(path, "select 2 from dual;\n");
        const PreBatchResult result = PreBatchCheck::Run(request({path}));
        QCOMPARE(result.NeedsQuestion(), asked);
        QCOMPARE(result.Question().skipCaption, caption);
    }

    void encodingAgainstTheClientsCharacterSet_data()
    {
        QTest::addColumn<QString>("nlsLang");
        QTest::addColumn<bool>("gbkMismatch");
        QTest::newRow("AL32UTF8") << "AMERICAN_AMERICA.AL32UTF8" << true;
        // An empty NLS_LANG is judged as US7ASCII, which GBK text does not fit either.
        QTest::newRow("no NLS_LANG: US7ASCII") << "" << true;
        QTest::newRow("ZHS16GBK") << "SIMPLIFIED CHINESE_CHINA.ZHS16GBK" << false;
    }
    void encodingAgainstTheClientsCharacterSet()
    {
        QFETCH(QString, nlsLang);
        QFETCH(bool, gbkMismatch);
        const QString gbk =
            WriteTestFile(m_dir.path() + "/gbk.sql", Gbk("insert into t values ('部门人数');\n"));
        const QString ascii = WriteTestFile(m_dir.path() + "/ascii.sql", "select count(*) from t;\n");
        const PreBatchResult result = PreBatchCheck::Run(request({gbk, ascii}, nlsLang));
        // The ASCII file never mismatches, so the question depends on the GBK file alone.
        QCOMPARE(result.files.value(0).mismatch, gbkMismatch);
        QCOMPARE(result.files.value(1).mismatch, false);
        QCOMPARE(result.NeedsQuestion(), gbkMismatch);
    }

    void checkAnswersFromTheEventLoopAndCanBeDropped()
    {
        const QString path = WriteTestFile(m_dir.path() + "/f.sql", "select 1 from dual;\n");
        std::optional<PreBatchResult> got;
        {
            PreBatchCheck check;
            check.Start(request({path}), [&](const PreBatchResult& r) { got = r; });
            // Start never answers from inside its own call; the result comes later from the event
            // loop.
            QVERIFY(!got);
            QVERIFY(QTest::qWaitFor([&] { return got.has_value(); }, kWaitMs));
            QCOMPARE(got->files.value(0).path, path);
            QVERIFY(!check.IsRunning());

            got.reset();
            check.Start(request({path}), [&](const PreBatchResult& r) { got = r; });
            // Cancel drops the pending callback, and the third Start is dropped when the check is
            // destroyed at the end of the block.
            check.Cancel();
            QVERIFY(!check.IsRunning());
            check.Start(request({path}), [&](const PreBatchResult& r) { got = r; });
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kWaitMs));
        // Gives any answer queued by the background work its chance to arrive; got staying empty
        // shows neither dropped run reported.
        QCoreApplication::processEvents();
        QVERIFY(!got);
    }

    void newInvalidObjectsGoToTheLogAndTheLedger()
    {
        CheckAnswers client;
        client.answers = {"TOLMARSH_INVALID\tVIEW\tV_OLD\nTOLMARSH_CHECK_DONE\n",
                          "TOLMARSH_INVALID\tPACKAGE BODY\tPKG_REPORT\nTOLMARSH_INVALID\tVIEW\tV_OLD\n"
                          "TOLMARSH_ERROR\tPACKAGE BODY\tPKG_REPORT\t4\t7\tPLS-00103: Encountered the symbol "
                          "\"END\"\nTOLMARSH_CHECK_DONE\n"};
        seams().startClient = client.Seam();
        // A fake ORACLE_HOME so the checks find a client to start without a real installation.
        seams().findOracleHome = [] { return QStringLiteral("/opt/ora"); };
        const QString path = WriteTestFile(m_dir.path() + "/pkg.pkb", "create package body pkg_report as\n");

        BatchLogger logger(m_dir.path() + "/Logs");
        LedgerRecorder recorder(ledgerPath());
        // Lets the ledger store which log file the batch wrote, read back as kept[0].logFile.
        recorder.logFile = [&logger] { return logger.LogPath(); };
        BatchChecks checks;
        checks.SetSettings({ledgerPath(), true, true, 60000});
        checks.Attach(&logger, &recorder);

        std::optional<PreBatchResult> checked;
        checks.Start(kScott, {path}, [&](const PreBatchResult& r) { checked = r; });
        bool ready = false;
        QVERIFY(QTest::qWaitFor([&] { return checked.has_value(); }, kWaitMs));
        // Asked for only after the file check answered; ready means the look before the batch is
        // done, which is the one client run counted next.
        checks.WhenReady([&] { ready = true; });
        QVERIFY(QTest::qWaitFor([&] { return ready; }, kWaitMs));
        QCOMPARE(client.asked, 1);

        // The batch, as the engine tells it.
        logger.BatchStarted(kScott, 1);
        recorder.BatchStarted(kScott, 1);
        const BatchRow row{0, path, 1, 1};
        logger.FileStarted(row);
        recorder.FileStarted(row);
        FileRun run;
        run.row = row;
        run.account = kScott;
        run.started = kRanAt;
        run.result = RunResult::Failed;
        logger.FileFinished(run);
        recorder.FileFinished(run);
        std::optional<InvalidObjectsReport> report;
        // One file ran, so the look after the batch runs and compares against the look before.
        checks.Finish(1, [&](const InvalidObjectsReport& r) { report = r; });
        QVERIFY(QTest::qWaitFor([&] { return report.has_value(); }, kWaitMs));
        logger.BatchFinished({});
        recorder.BatchFinished({});

        QCOMPARE(client.asked, 2);
        QVERIFY(report->checked);
        QCOMPARE(report->newlyInvalid.size(), 1);
        QCOMPARE(report->newlyInvalid[0].name, QStringLiteral("PKG_REPORT"));
        // V_OLD was invalid before, so it is reported apart and not blamed on this run.
        QCOMPARE(report->stillInvalid.size(), 1);

        const RunLogText log = RunLogText::Read(logger.LogPath());
        QVERIFY2(log.head.contains("客户端字符集: " + ClientCharset::OfEnvironment().DisplayName()),
                 qPrintable(log.head.join('\n')));
        // The encoding note the check took before the batch shows up in that file's log entry.
        QVERIFY(log.Entry(1, 1, path).contains("脚本编码: 纯ASCII"));
        QCOMPARE(
            log.Section(BatchChecks::LogSectionTitle()),
            (QStringList{"失效对象检查: 新失效 1 个，执行前已失效 1 个",
                         "新失效对象: PACKAGE BODY PKG_REPORT 第 4 行第 7 列：PLS-00103: Encountered the "
                         "symbol \"END\"",
                         "执行前已失效（与本次执行无关）: VIEW V_OLD", ""}));
        QCOMPARE(log.summary.value(0), QStringLiteral("=== 汇总"));

        RunLedger ledger;
        QVERIFY(ledger.Open(ledgerPath()));
        QList<LedgerCheck> kept;
        QVERIFY(ledger.Checks("scott@ORCL", 10, kept));
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept[0].result, LedgerCheckResult::Found);
        QCOMPARE(kept[0].logFile, QFileInfo(logger.LogPath()).fileName());
        QCOMPARE(kept[0].objects.size(), 2);
        // The new object is stored first, before the one that was already invalid.
        QVERIFY(kept[0].objects[0].isNew && !kept[0].objects[1].isNew);
        QCOMPARE(kept[0].objects[0].errorLine, 4);
        // The run itself, recorded with the digest the check took.
        QList<LedgerEntry> runs;
        QVERIFY(ledger.History(RunLedger::HistoryQuery("scott@ORCL"), runs));
        QCOMPARE(runs.size(), 1);
        // The run record reuses the digest taken before the batch instead of reading the file
        // again.
        QCOMPARE(runs[0].digest.text, checked->files.value(0).digest.text);
    }

    void withoutTheStateBeforeNothingIsBlamed_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("filesRun");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("asked");
        QTest::newRow("the look before failed")
            << QByteArray("ORA-01017: invalid username/password; logon denied\n") << 1
            << "执行前的失效对象检查失败：ORA-01017: invalid username/password; logon denied" << 1;
        // With no file run the look after is skipped altogether, so the second answer is never
        // asked for and nothing fails.
        QTest::newRow("nothing ran") << QByteArray("TOLMARSH_CHECK_DONE\n") << 0 << "" << 1;
    }
    void withoutTheStateBeforeNothingIsBlamed()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, filesRun);
        QFETCH(QString, failure);
        QFETCH(int, asked);
        CheckAnswers client;
        client.answers = {before, "TOLMARSH_INVALID\tVIEW\tV1\nTOLMARSH_CHECK_DONE\n"};
        seams().startClient = client.Seam();
        seams().findOracleHome = [] { return QStringLiteral("/opt/ora"); };
        BatchChecks checks;
        checks.SetSettings({QString(), false, true, 60000});
        bool ready = false;
        // WhenReady is registered from inside Start's callback, the point at which the first test
        // also asks for it.
        checks.Start(kScott, {}, [&](const PreBatchResult&) { checks.WhenReady([&] { ready = true; }); });
        QVERIFY(QTest::qWaitFor([&] { return ready; }, kWaitMs));
        std::optional<InvalidObjectsReport> report;
        checks.Finish(filesRun, [&](const InvalidObjectsReport& r) { report = r; });
        QVERIFY(QTest::qWaitFor([&] { return report.has_value(); }, kWaitMs));
        QVERIFY(!report->checked);
        QCOMPARE(report->failure, failure);
        QVERIFY(report->newlyInvalid.isEmpty());
        // In both rows only the look before asked the client.
        QCOMPARE(client.asked, asked);
    }

    void cancelledChecksSayNothing()
    {
        // A client that never answers until it is ended.
        int ended = 0;
        seams().startClient = [&ended](ConsoleRun run) -> std::unique_ptr<IClientProcess> {
            // Never writes output; End and the destructor both count, so ended shows the client
            // was let go of by either way.
            struct Hanging : IClientProcess
            {
                int* ended;
                void End(std::function<void()> then) override
                {
                    ++*ended;
                    if (then)
                        then();
                }
                ~Hanging() override { ++*ended; }
            };
            Q_UNUSED(run);
            auto client = std::make_unique<Hanging>();
            client->ended = &ended;
            return client;
        };
        seams().findOracleHome = [] { return QStringLiteral("/opt/ora"); };
        const QString path = WriteTestFile(m_dir.path() + "/f.sql", "select 1 from dual;\n");
        int heard = 0;
        {
            BatchChecks checks;
            checks.SetSettings({ledgerPath(), true, true, 60000});
            checks.Start(kScott, {path}, [&](const PreBatchResult&) { ++heard; });
            checks.WhenReady([&] { ++heard; });
            QVERIFY(checks.IsRunning());
            checks.Cancel();
            // Cancel stops both the file check and the client run at once.
            QVERIFY(!checks.IsRunning());
            // The client was let go of, which ends it.
            QVERIFY(ended >= 1);
            // This Start is abandoned by the destructor at the end of the block.
            checks.Start(kScott, {path}, [&](const PreBatchResult&) { ++heard; });
        }
        QVERIFY(QThreadPool::globalInstance()->waitForDone(kWaitMs));
        QCoreApplication::processEvents();
        // Neither Start's callback nor WhenReady was heard, from the cancelled run or the
        // destroyed one.
        QCOMPARE(heard, 0);
    }

    void checksTurnedOffByName_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("ledger");
        QTest::addColumn<bool>("encodings");
        QTest::addColumn<bool>("invalidObjects");
        QTest::addColumn<QStringList>("logLines");
        QTest::newRow("unset") << QString() << true << true << true << QStringList();
        // Blanks and commas alone name nothing, so every check stays on and no log line is
        // written.
        QTest::newRow("blanks only") << " , " << true << true << true << QStringList();
        QTest::newRow("one") << "encoding" << true << false << true
                             << QStringList{"已关闭的检查: 脚本编码（TOLMARSH_SKIP_CHECKS）"};
        QTest::newRow("commas, blanks and any case")
            << " Ledger,INVALID-OBJECTS " << false << true << false
            << QStringList{"已关闭的检查: 执行历史、失效对象（TOLMARSH_SKIP_CHECKS）"};
        QTest::newRow("all") << "all" << false << false << false
                             << QStringList{
                                    "已关闭的检查: 执行历史、脚本编码、失效对象（TOLMARSH_SKIP_CHECKS）"};
        // A misspelt name turns nothing off, and the log says so.
        QTest::newRow("unknown")
            << "encodings invalid_objects" << true << true << true
            << QStringList{"未知的检查名称（已忽略）: encodings、invalid_objects"
                           "（TOLMARSH_SKIP_CHECKS 只认 ledger、encoding、invalid-objects、all）"};
    }
    void checksTurnedOffByName()
    {
        QFETCH(QString, list);
        QFETCH(bool, ledger);
        QFETCH(bool, encodings);
        QFETCH(bool, invalidObjects);
        QFETCH(QStringList, logLines);
        // Each switch is true when its check stays on; LogLines reports what was turned off or not
        // understood.
        const CheckSwitches switches = CheckSwitches::FromSkipList(list);
        QCOMPARE(switches.ledger, ledger);
        QCOMPARE(switches.encodings, encodings);
        QCOMPARE(switches.invalidObjects, invalidObjects);
        QCOMPARE(switches.LogLines(), logLines);
    }
};

QTEST_GUILESS_MAIN(TestChecksBatch)
#include "tst_checks_batch.moc"
