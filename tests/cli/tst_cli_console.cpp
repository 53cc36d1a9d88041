/*
 * Tests ConsoleReport by pointing its standard output and standard error at two temporary files
 * and reading back only what was written since the last read, while a ManualClock supplies every
 * time. Streams::Lines drains a file and empties it, so each QCOMPARE sees just the lines produced
 * since the previous one. The tests cover the half-minute heartbeat while a file runs, the account
 * prefix when several accounts run at once, the live line on a terminal, which lines each
 * verbosity keeps, and how client output is cut into lines, including pieces split mid-character
 * and lines that never end. Each test calls FileStarted for an account before it ticks, feeds
 * output or finishes that file.
 */
#include "cli/ConsoleReport.h"
#include "foundation/ManualClock.h"

#include <QTest>
#include <cstdio>
#include <memory>

// What tolmarsh-run prints as it runs, at each verbosity: which lines --quiet keeps, what
// --verbose adds, and the heartbeat that tells a CI log a long file still runs. A ManualClock
// gives every time, so the lines are known to the character.
class TestCliConsole : public QObject
{
    Q_OBJECT

    struct Streams
    {
        // The deleter is a function pointer to fclose, so each temporary file is closed when its
        // Streams goes out of scope.
        std::unique_ptr<FILE, int (*)(FILE*)> out{std::tmpfile(), &std::fclose};
        std::unique_ptr<FILE, int (*)(FILE*)> err{std::tmpfile(), &std::fclose};

        static QStringList Lines(FILE* f)
        {
            // Flushing first makes anything ConsoleReport still holds in the stdio buffer reach
            // the file before it is read from the start.
            std::fflush(f);
            std::rewind(f);
            QByteArray bytes;
            char buffer[4096];
            size_t n = 0;
            // Reads 4096-byte blocks until fread returns 0, so output of any length is gathered.
            while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
                bytes.append(buffer, qsizetype(n));
            // What the last call saw is read again by the next one: start afresh.
            std::rewind(f);
            // Cutting the file to zero length through its descriptor leaves the next read empty;
            // on failure a single marker line is returned, which no expected list in these tests
            // contains.
            if (::ftruncate(::fileno(f), 0) != 0)
                return {QStringLiteral("ftruncate failed")};
            // Output that ends with a newline splits into one trailing empty element, dropped
            // below: "a\nb\n" gives {"a", "b"}, and no output at all gives an empty list instead
            // of {""}.
            QStringList lines = QString::fromUtf8(bytes).split('\n');
            if (!lines.isEmpty() && lines.last().isEmpty())
                lines.removeLast();
            return lines;
        }
        QStringList Out() { return Lines(out.get()); }
        QStringList Err() { return Lines(err.get()); }
    };

    // Succeeded files come first, then failed ones, named /s/1.sql, /s/2.sql and so on: (1, 1)
    // gives a succeeded /s/1.sql and a failed /s/2.sql. The fixed 1500 ms is what the summary
    // shows as 1.50s.
    static AccountResult Result(const QString& name, int succeeded, int failed, const QString& logPath)
    {
        AccountResult r;
        r.name = name;
        r.logonChecked = true;
        r.durationMs = 1500;
        r.logPath = logPath;
        for (int i = 0; i < succeeded + failed; ++i) {
            FileResult f;
            f.path = QStringLiteral("/s/%1.sql").arg(i + 1);
            f.state = i < succeeded ? FileResult::State::Succeeded : FileResult::State::Failed;
            r.files << f;
        }
        return r;
    }

private slots:
    void heartbeatEveryThirtySecondsWhileAFileRuns()
    {
        Streams s;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
        ConsoleReport console(false, clock, s.out.get(), s.err.get());
        const QString path = QStringLiteral("/s/长\x1b[31m.sql");
        console.FileStarted("scott@ORCL", 1, 2, path);
        // One millisecond short of the interval nothing is printed; the advance of 1 below reaches
        // it exactly.
        clock.Advance(ConsoleReport::kHeartbeatMs - 1);
        console.Tick();
        QCOMPARE(s.Out(), QStringList());
        clock.Advance(1);
        console.Tick();
        // A second Tick at the same moment adds nothing, so only one line is expected although
        // Tick ran twice.
        console.Tick();
        // The name as every other line shows it: no control character gets through.
        QCOMPARE(s.Out(), QStringList{QStringLiteral("仍在执行 /s/长<U+001B>[31m.sql 已用 0:30")});
        // A late tick gives one line, and the next is due on the half minute again.
        clock.Advance(31000);
        // Elapsed is 30000 + 31000 = 61000 ms, shown as 1:01. The next heartbeat still falls at
        // 90000 ms, not 91000: 28999 ms later (89999) there is nothing, and 1 ms more prints 1:30.
        console.Tick();
        QCOMPARE(s.Out(), QStringList{QStringLiteral("仍在执行 /s/长<U+001B>[31m.sql 已用 1:01")});
        clock.Advance(28999);
        console.Tick();
        QCOMPARE(s.Out(), QStringList());
        clock.Advance(1);
        console.Tick();
        QCOMPARE(s.Out(), QStringList{QStringLiteral("仍在执行 /s/长<U+001B>[31m.sql 已用 1:30")});
        // After a jump of an hour, elapsed is 90000 + 3600000 = 3690000 ms, shown as 61:30.
        // Minutes are not carried into hours, and the many skipped intervals still give a single
        // line.
        clock.Advance(3600 * 1000);
        console.Tick();
        QCOMPARE(s.Out(), QStringList{QStringLiteral("仍在执行 /s/长<U+001B>[31m.sql 已用 61:30")});

        // The next file starts its own half minute; a finished one is never told of again.
        console.FileFinished("scott@ORCL", 1, 2, path, true, 1000, QString());
        // The second file starts at the current clock time, so its first heartbeat is due 30000 ms
        // from here.
        console.FileStarted("scott@ORCL", 2, 2, "/s/b.sql");
        clock.Advance(20000);
        console.Tick();
        // 20000 ms into the second file there is no heartbeat for either file, only the line for
        // the finished first file.
        QCOMPARE(s.Out().size(), 1); // the file line
        clock.Advance(10000);
        console.Tick();
        // 30000 ms after its own start, the second file gets its heartbeat.
        QCOMPARE(s.Out(), QStringList{QStringLiteral("仍在执行 /s/b.sql 已用 0:30")});
        QCOMPARE(s.Err(), QStringList());
    }

    // With SetSeveralAtOnce, each heartbeat begins with the account and a full-width colon. Each
    // account's timer starts at its own FileStarted: ORCL's is due at 30000 ms and TEST's at 35000
    // ms.
    void heartbeatNamesTheAccountWhenSeveralRun()
    {
        Streams s;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
        ConsoleReport console(false, clock, s.out.get(), s.err.get());
        console.SetSeveralAtOnce(true);
        console.FileStarted("scott@ORCL", 1, 1, "/s/a.sql");
        clock.Advance(5000);
        console.FileStarted("scott@TEST", 1, 1, "/s/a.sql");
        clock.Advance(25000);
        console.Tick();
        QCOMPARE(s.Out(), QStringList{QStringLiteral("scott@ORCL：仍在执行 /s/a.sql 已用 0:30")});
        clock.Advance(5000);
        console.Tick();
        QCOMPARE(s.Out(), QStringList{QStringLiteral("scott@TEST：仍在执行 /s/a.sql 已用 0:30")});
    }

    void noHeartbeatOnATerminalOrWhenQuiet_data()
    {
        QTest::addColumn<bool>("live");
        QTest::addColumn<int>("verbosity");
        QTest::addColumn<QStringList>("out");
        // On a terminal the live line says how long the file has run, redrawn in place.
        QTest::newRow("terminal") << true << int(CliOptions::Verbosity::Normal)
                                  << QStringList{"\r\033[K[1/1] scott@ORCL 运行中 150.00s /s/a.sql"};
        // Verbose adds the start line before the live line.
        QTest::newRow("terminal, verbose") << true << int(CliOptions::Verbosity::Verbose)
                                           << QStringList{"[1/1] scott@ORCL 开始 /s/a.sql",
                                                          "\r\033[K[1/1] scott@ORCL 运行中 150.00s /s/a.sql"};
        // Quiet prints neither a heartbeat nor a live line.
        QTest::newRow("quiet") << false << int(CliOptions::Verbosity::Quiet) << QStringList();
        QTest::newRow("quiet on a terminal") << true << int(CliOptions::Verbosity::Quiet) << QStringList();
    }
    void noHeartbeatOnATerminalOrWhenQuiet()
    {
        QFETCH(bool, live);
        QFETCH(int, verbosity);
        QFETCH(QStringList, out);
        Streams s;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
        ConsoleReport console(live, clock, s.out.get(), s.err.get());
        console.SetVerbosity(CliOptions::Verbosity(verbosity));
        console.FileStarted("scott@ORCL", 1, 1, "/s/a.sql");
        // Five intervals pass before a single Tick, yet no row expects more than one line.
        clock.Advance(5 * ConsoleReport::kHeartbeatMs);
        console.Tick();
        QCOMPARE(s.Out(), out);
        QCOMPARE(s.Err(), QStringList());
    }

    void eachVerbosityPrintsItsLines_data()
    {
        QTest::addColumn<int>("verbosity");
        QTest::addColumn<QStringList>("out");
        // The failed file's line and its reason are kept at every verbosity, quiet included. The
        // reason's CR LF splits it into two lines, each indented by four spaces.
        const QStringList failure{"[2/2] scott@ORCL 失败 0.50s /s/2.sql", "    执行失败：", "    ORA-00942"};
        // The account's 1.50s comes from Result's fixed duration; the total 2.00s comes from the
        // 2000 passed to Summary.
        const QStringList summary{"汇总：", "  scott@ORCL  成功 1  失败 1  未执行 0  用时 1.50s",
                                  "    运行日志：/data/Logs/20240501-140000.log",
                                  "合计：成功 1，失败 1，未执行 0，用时 2.00s"};
        QTest::newRow("quiet") << int(CliOptions::Verbosity::Quiet) << failure + summary;
        // Normal adds the Note line and the succeeded file's line, but not the Detail line, start
        // lines or client output.
        QTest::newRow("normal") << int(CliOptions::Verbosity::Normal)
                                << QStringList{"scott@ORCL 运行日志：/data/Logs/20240501-140000.log",
                                               "[1/2] scott@ORCL 成功 0.25s /s/1.sql"} +
                                       failure + summary;
        // Verbose adds the Detail line, start lines and client output behind "  | ". The CR LF
        // becomes a plain line break, the escape character is shown as <U+001B>, and the unended
        // last piece appears when its file finishes, before the result line.
        QTest::newRow("verbose") << int(CliOptions::Verbosity::Verbose)
                                 << QStringList{"scott@ORCL 的密码来自环境变量 TOLMARSH_PASSWORD",
                                                "scott@ORCL 运行日志：/data/Logs/20240501-140000.log",
                                                "[1/2] scott@ORCL 开始 /s/1.sql",
                                                "  | Connected.",
                                                "  | 表<U+001B>[2J已创建。",
                                                "  | \tno line break at the end",
                                                "[1/2] scott@ORCL 成功 0.25s /s/1.sql",
                                                "[2/2] scott@ORCL 开始 /s/2.sql",
                                                "  | ORA-00942: table or view does not exist"} +
                                        failure + summary;
    }
    void eachVerbosityPrintsItsLines()
    {
        QFETCH(int, verbosity);
        QFETCH(QStringList, out);
        Streams s;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
        ConsoleReport console(false, clock, s.out.get(), s.err.get());
        console.SetVerbosity(CliOptions::Verbosity(verbosity));
        console.Detail("scott@ORCL 的密码来自环境变量 TOLMARSH_PASSWORD");
        console.Note("scott@ORCL 运行日志：/data/Logs/20240501-140000.log");
        console.FileStarted("scott@ORCL", 1, 2, "/s/1.sql");
        // Pieces as the client writes them: a line cut anywhere, even inside a character.
        const QByteArray printed =
            QStringLiteral("Connected.\r\n表\x1b[2J已创建。\n\tno line break at the end").toUtf8();
        // Five-byte slices cut the text anywhere. For example, "Connected.\r\n" is bytes 0–11, the
        // first Chinese character is 12–14, the escape sequence 15–18, and the next character
        // 19–21, which is split between the slice starting at 15 and the one starting at 20.
        for (qsizetype at = 0; at < printed.size(); at += 5)
            console.FileOutput("scott@ORCL", printed.mid(at, 5));
        console.FileFinished("scott@ORCL", 1, 2, "/s/1.sql", true, 250, QString());
        console.FileStarted("scott@ORCL", 2, 2, "/s/2.sql");
        console.FileOutput("scott@ORCL", "ORA-00942: table or view does not exist\n");
        console.FileFinished("scott@ORCL", 2, 2, "/s/2.sql", false, 500, "执行失败：\r\nORA-00942");
        // A line marked true goes to standard error, never to standard output, at every verbosity.
        console.Line("scott@ORCL：一个问题", true);
        console.Summary({Result("scott@ORCL", 1, 1, "/data/Logs/20240501-140000.log")}, 2000, false);
        QCOMPARE(s.Out(), out);
        // Problems go to standard error whatever the verbosity.
        QCOMPARE(s.Err(), QStringList{"scott@ORCL：一个问题"});
    }

    // Each account's output is buffered separately: ORCL's "one " waits for its newline, so TEST's
    // whole line is printed first. When several accounts run, the prefix names the account before
    // the bar.
    void outputLinesNameTheAccountWhenSeveralRun()
    {
        Streams s;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
        ConsoleReport console(false, clock, s.out.get(), s.err.get());
        console.SetVerbosity(CliOptions::Verbosity::Verbose);
        console.SetSeveralAtOnce(true);
        console.FileStarted("scott@ORCL", 1, 1, "/s/a.sql");
        console.FileStarted("scott@TEST", 1, 1, "/s/a.sql");
        console.FileOutput("scott@ORCL", "one ");
        console.FileOutput("scott@TEST", "two\n");
        console.FileOutput("scott@ORCL", "line\n");
        QCOMPARE(s.Out(), QStringList({"[1/1] scott@ORCL 开始 /s/a.sql", "[1/1] scott@TEST 开始 /s/a.sql",
                                       "  scott@TEST | two", "  scott@ORCL | one line"}));
    }

    void aLineWithoutEndIsShownInPieces()
    {
        // A client that never ends its line does not fill the memory: the line is shown as it grows.
        Streams s;
        ManualClock clock(QDateTime(QDate(2024, 5, 1), QTime(14, 0)));
        ConsoleReport console(false, clock, s.out.get(), s.err.get());
        console.SetVerbosity(CliOptions::Verbosity::Verbose);
        console.FileStarted("scott@ORCL", 1, 1, "/s/a.sql");
        s.Out();
        // "长" is three bytes in UTF-8, so each piece holds 10000 characters. Five pieces make
        // 150000 bytes, or 50000 characters, with no newline anywhere.
        const QByteArray piece = QStringLiteral("长").toUtf8().repeated(10000); // 30,000 bytes
        for (int i = 0; i < 5; ++i)
            console.FileOutput("scott@ORCL", piece);
        const QStringList shown = s.Out();
        // Exactly two lines are written while the pieces arrive, each being the prefix followed by
        // a run of whole characters.
        QCOMPARE(shown.size(), 2);
        for (const QString& line : shown) {
            QVERIFY(line.startsWith("  | "));
            // Cut between characters, never inside one.
            QCOMPARE(line.mid(4), QString(line.size() - 4, QChar(u'长')));
        }
        // Finishing prints what is still buffered and then the result line, hence two more lines.
        console.FileFinished("scott@ORCL", 1, 1, "/s/a.sql", true, 1, QString());
        const QStringList rest = s.Out();
        QCOMPARE(rest.size(), 2);
        // Removing the three four-character "  | " prefixes (two shown lines plus the first
        // remaining one) leaves 50000 characters, so nothing was lost or printed twice.
        QCOMPARE(shown.join(QString()).size() + rest.first().size() - 3 * 4, 50000);
    }
};

QTEST_GUILESS_MAIN(TestCliConsole)
#include "tst_cli_console.moc"
