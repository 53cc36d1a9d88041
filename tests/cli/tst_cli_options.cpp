/*
 * Tests CliOptions::Parse on argument lists that carry an account and a folder list, comparing a
 * one-line Summary of the parsed fields with the defaults with one field changed. Refused
 * arguments are checked by looking for a key part of the error text. Further tests check the
 * layout of the usage text, which the man page is made from, and run the built tolmarsh-run with
 * --version in a separate process.
 */
#include "cli/CliOptions.h"
#include "cli/CliVersion.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

// The options of tolmarsh-run as read from its command line: what each one sets, which ones
// exclude each other, what is refused with which reason, and what --version prints.
class TestCliOptions : public QObject
{
    Q_OBJECT

    // Every value of CliOptions that the new options set, on one line for a readable comparison.
    static QString Summary(const CliOptions& o)
    {
        // The names are indexed by each enum's integer value, so they are right only while they
        // follow the order of the enum's values.
        const char* verbosity[] = {"normal", "quiet", "verbose"};
        const char* applied[] = {"refuse", "skip", "rerun"};
        const char* invalid[] = {"fail", "warn", "off"};
        // The first arg call fills %1 to %9; the second then fills the lowest placeholders left,
        // %10 and %11.
        return QStringLiteral("verbosity=%1 data=%2%3 include=%4 exclude=%5 plan=%6 applied=%7 mismatch=%8 "
                              "nls=%9 invalid=%10 version=%11")
            .arg(verbosity[int(o.verbosity)], o.dataDir.isNull() ? QStringLiteral("<none>") : o.dataDir,
                 o.dataDirFromEnvironment ? QStringLiteral("(env)") : QString(), o.includes.join('|'),
                 o.excludes.join('|'), o.plan ? QStringLiteral("yes") : QStringLiteral("no"),
                 applied[int(o.appliedFiles)],
                 o.allowEncodingMismatch ? QStringLiteral("yes") : QStringLiteral("no"),
                 o.nlsLang.isNull() ? QStringLiteral("<kept>") : o.nlsLang)
            .arg(invalid[int(o.invalidObjects)], o.version ? QStringLiteral("yes") : QStringLiteral("no"));
    }

private slots:
    void options_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("environmentDataDir");
        QTest::addColumn<QString>("summary");
        const QString defaults = "verbosity=normal data=<none> include= exclude= plan=no applied=refuse "
                                 "mismatch=no nls=<kept> invalid=fail version=no";
        // Each row copies the defaults and replaces one substring, so it states only what differs.
        const auto with = [&](const QString& from, const QString& to) {
            QString s = defaults;
            return s.replace(from, to);
        };
        QTest::newRow("defaults") << QStringList{} << "" << defaults;
        QTest::newRow("quiet") << QStringList{"--quiet"} << "" << with("verbosity=normal", "verbosity=quiet");
        // Giving --verbose twice is accepted and means the same as giving it once.
        QTest::newRow("verbose twice")
            << QStringList{"--verbose", "--verbose"} << "" << with("verbosity=normal", "verbosity=verbose");
        QTest::newRow("data dir") << QStringList{"--data-dir", "/srv/t d"} << ""
                                  << with("data=<none>", "data=/srv/t d");
        QTest::newRow("data dir with =")
            << QStringList{"--data-dir=rel/dir"} << "" << with("data=<none>", "data=rel/dir");
        // With no --data-dir, the environment's folder is used and marked (env).
        QTest::newRow("data dir from the environment")
            << QStringList{} << "/env/dir" << with("data=<none>", "data=/env/dir(env)");
        // --data-dir wins over the environment, and the result has no (env) mark.
        QTest::newRow("option over the environment")
            << QStringList{"--data-dir", "/opt"} << "/env/dir" << with("data=<none>", "data=/opt");
        // Includes and excludes keep their command-line order, with the separate and = forms
        // mixed.
        QTest::newRow("patterns in order")
            << QStringList{"--include", "**/*.sql", "--exclude=old/**", "--include", "a?/[!x]*.pks"} << ""
            << with("include= exclude=", "include=**/*.sql|a?/[!x]*.pks exclude=old/**");
        QTest::newRow("plan") << QStringList{"--plan"} << "" << with("plan=no", "plan=yes");
        QTest::newRow("skip applied")
            << QStringList{"--skip-applied"} << "" << with("applied=refuse", "applied=skip");
        QTest::newRow("rerun") << QStringList{"--rerun"} << "" << with("applied=refuse", "applied=rerun");
        QTest::newRow("encoding mismatch")
            << QStringList{"--allow-encoding-mismatch"} << "" << with("mismatch=no", "mismatch=yes");
        QTest::newRow("nls lang with a blank")
            << QStringList{"--nls-lang", "SIMPLIFIED CHINESE_CHINA.ZHS16GBK"} << ""
            << with("nls=<kept>", "nls=SIMPLIFIED CHINESE_CHINA.ZHS16GBK");
        QTest::newRow("invalid objects warn")
            << QStringList{"--invalid-objects", "warn"} << "" << with("invalid=fail", "invalid=warn");
        QTest::newRow("invalid objects off")
            << QStringList{"--invalid-objects=off"} << "" << with("invalid=fail", "invalid=off");
    }
    void options()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, environmentDataDir);
        QFETCH(QString, summary);
        CliOptions options;
        QString error;
        // The options under test come before the account and the folder list.
        QVERIFY2(CliOptions::Parse(args + QStringList{"--account", "scott@ORCL", "/scripts"},
                                   environmentDataDir, options, error),
                 qPrintable(error));
        QCOMPARE(Summary(options), summary);
        QCOMPARE(options.accounts, QStringList{"scott@ORCL"});
        QCOMPARE(options.folderList, QString("/scripts"));
    }

    void versionNeedsNothingElse()
    {
        CliOptions options;
        QString error;
        // --version is accepted together with the otherwise refused pair --quiet --verbose, and
        // without an account or folder list; dataDir is still taken from the environment.
        QVERIFY2(CliOptions::Parse({"--version", "--quiet", "--verbose"}, "/env/dir", options, error),
                 qPrintable(error));
        QVERIFY(options.version);
        QCOMPARE(options.dataDir, QString("/env/dir"));
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("error");
        QTest::newRow("quiet and verbose")
            << QStringList{"--quiet", "--verbose"} << "--quiet 与 --verbose 不能同时使用";
        QTest::newRow("skip applied and rerun")
            << QStringList{"--rerun", "--skip-applied"} << "--skip-applied 与 --rerun 不能同时使用";
        QTest::newRow("version with a value") << QStringList{"--version=2"} << "选项 --version 不带值";
        QTest::newRow("quiet with a value") << QStringList{"--quiet=yes"} << "选项 --quiet 不带值";
        QTest::newRow("empty data dir") << QStringList{"--data-dir="} << "选项 --data-dir 的文件夹为空";
        QTest::newRow("data dir without value") << QStringList{"--data-dir"} << "选项 --data-dir 需要一个值";
        QTest::newRow("empty nls lang") << QStringList{"--nls-lang", ""} << "选项 --nls-lang 的值为空";
        QTest::newRow("nls lang with a line break")
            << QStringList{"--nls-lang", "AMERICAN_AMERICA.AL32UTF8\nX=1"} << "--nls-lang 的值含有控制字符";
        QTest::newRow("invalid objects, other word")
            << QStringList{"--invalid-objects", "ignore"}
            << "--invalid-objects 的值“ignore”无效，应为 fail、warn 或 off";
        QTest::newRow("invalid objects, upper case")
            << QStringList{"--invalid-objects", "FAIL"}
            << "--invalid-objects 的值“FAIL”无效，应为 fail、warn 或 off";
        QTest::newRow("empty include")
            << QStringList{"--include", ""} << "--include 的模式“”不能使用：模式为空";
        QTest::newRow("absolute exclude") << QStringList{"--exclude", "/srv/old/*.sql"}
                                          << "--exclude 的模式“/srv/old/*.sql”不能使用：模式以 / 开头";
        QTest::newRow("unclosed set")
            << QStringList{"--include", "a[bc.sql"} << "--include 的模式“a[bc.sql”不能使用：“[”没有对应的“]”";
        QTest::newRow("reversed range")
            << QStringList{"--include", "[z-a].sql"} << "--include 的模式“[z-a].sql”不能使用：字符集无效";
        QTest::newRow("trailing backslash")
            << QStringList{"--exclude", "a\\"} << "--exclude 的模式“a\\”不能使用：模式以 \\ 结尾";
        QTest::newRow("password still refused")
            << QStringList{"--password", "x"} << "TOLMARSH_PASSWORD_<用户名>_<服务名>";
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, error);
        CliOptions options;
        QString got;
        // Here the refused options come after the folder list, so options are also read after the
        // positional argument.
        QVERIFY(!CliOptions::Parse(QStringList{"--account", "scott@ORCL", "/scripts"} + args, QString(),
                                   options, got));
        // Only a substring is required, so the password row checks just that the error names the
        // environment variable to use instead.
        QVERIFY2(got.contains(error), qPrintable(got));
    }

    void usageNamesEveryOptionAndStatus()
    {
        // The man page is made from the usage text: each option on an indented line of its own.
        const QStringList lines = CliOptions::Usage().split('\n');
        // Each option, with its value placeholder where it has one, must follow two leading spaces
        // and be followed by two spaces or the end of the line.
        for (const QString option :
             {"--quiet", "--verbose", "--version", "--data-dir 文件夹", "--include 模式", "--exclude 模式",
              "--plan", "--skip-applied", "--rerun", "--allow-encoding-mismatch", "--nls-lang 值",
              "--invalid-objects 方式"}) {
            bool found = false;
            for (const QString& line : lines)
                found = found || line.startsWith("  " + option + "  ") || line == "  " + option;
            QVERIFY2(found, qPrintable(option));
        }
        // The exit codes follow this heading up to the first empty line.
        const qsizetype status = lines.indexOf("退出码:");
        QVERIFY(status > 0);
        QStringList codes;
        for (qsizetype i = status + 1; i < lines.size() && !lines.at(i).isEmpty(); ++i) {
            // Lines indented by seven spaces continue a description and are skipped. For "  0  …",
            // section(' ', 2, 2) skips the two empty fields and yields "0".
            if (!lines.at(i).startsWith("       "))
                codes << lines.at(i).section(' ', 2, 2);
        }
        QCOMPARE(codes, QStringList({"0", "1", "2", "129", "130", "143"}));
    }

    void versionPrintsTheVersionAndTheDataFolder()
    {
        // Through the built program: main answers --version without loading or finding anything.
        const QString build = qEnvironmentVariable("TOLMARSH_BUILD_DIR");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // ORACLE_HOME is set to a folder that does not exist, so the test shows that --version
        // does not depend on finding the client.
        env.insert("ORACLE_HOME", "/nonexistent");
        p.setProcessEnvironment(env);
        p.start(build + "/tolmarsh-run", {"--version"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // Windows writes CR LF to the console.
        QCOMPARE(
            QString::fromUtf8(p.readAllStandardOutput()).remove(QLatin1Char('\r')).split('\n'),
            QStringList(
                {"tolmarsh-run " TOLMARSH_VERSION,
                 "数据文件夹: " + QDir::toNativeSeparators(QFileInfo(build).canonicalFilePath() + "/"), ""}));
        QCOMPARE(p.readAllStandardError(), QByteArray());

        CliOptions options;
        // With default options, the first line of CliVersion::Text is the same line the program
        // prints.
        QCOMPARE(CliVersion::Text(options).section('\n', 0, 0), QString("tolmarsh-run " TOLMARSH_VERSION));
    }
};

QTEST_GUILESS_MAIN(TestCliOptions)
#include "tst_cli_options.moc"
