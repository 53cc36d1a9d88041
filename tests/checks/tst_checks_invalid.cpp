/*
 * Tests the check for invalid database objects that is run before and after a batch of scripts.
 * InvalidObjectsProbe writes a fixed SQL script to a client program's input, parses the marker
 * lines of its output into an InvalidObjectsSnapshot and emits Finished once per Start;
 * InvalidObjectsReport::Compare then splits the later snapshot into newly invalid and still
 * invalid objects and renders window, log and summary text. Parsing and comparing run on literal
 * strings, while the probe runs shell-script clients that record their arguments, input, pid and
 * NLS_LANG, the startClient seam, and a client copied into a private home. Timeout, cancel and
 * destruction tests confirm the client and its process group end.
 */
#include "ProcessProbe.h"
#include "ScriptedClient.h"
#include "TestFiles.h"
#include "TestSeams.h"
#include "checks/InvalidObjectsProbe.h"
#include "checks/InvalidObjectsReport.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Generous: the machine may be busy with other builds.
constexpr int kWaitMs = 60000;

// The account for every probe run; the script the clients are expected to receive is built from
// it.
const ScriptAccount kScott{QStringLiteral("scott"), QStringLiteral("tiger"), QStringLiteral("ORCL")};

// An object as one line: "TYPE|NAME" and "|line:position:text" for each error.
QStringList Flat(const QList<InvalidObject>& objects)
{
    QStringList lines;
    for (const InvalidObject& object : objects) {
        // Errors are appended in their stored order, so comparing these strings also checks error
        // order.
        QString line = object.type + QLatin1Char('|') + object.name;
        for (const InvalidObject::Error& e : object.errors)
            line += QStringLiteral("|%1:%2:%3").arg(e.line).arg(e.position).arg(e.text);
        lines << line;
    }
    return lines;
}

InvalidObject Object(const QString& type, const QString& name, QList<InvalidObject::Error> errors = {})
{
    // Errors default to none, as for a view that is invalid without compile errors.
    return InvalidObject{type, name, errors};
}

InvalidObjectsSnapshot Snapshot(QList<InvalidObject> objects)
{
    InvalidObjectsSnapshot snapshot;
    // Only ok marks a snapshot as a real answer; Failed below sets just the message.
    snapshot.ok = true;
    snapshot.objects = objects;
    return snapshot;
}

InvalidObjectsSnapshot Failed(const QString& message)
{
    InvalidObjectsSnapshot snapshot;
    snapshot.message = message;
    return snapshot;
}

// A fake client: records its arguments, its standard input, its pid and NLS_LANG beside itself,
// then runs body.
QString MakeClient(const QTemporaryDir& dir, const QByteArray& body)
{
    // body runs after the recording lines, and cat reads the input to its end first, so body
    // starts only once the probe has closed the client's input. $$ is the shell's own pid, and
    // bodies that use exec keep that pid for the sleeping program.
    return WriteTestFile(dir.filePath("sqlplus"),
                         "#!/bin/sh\n"
                         "here=$(dirname \"$0\")\n"
                         "printf '%s\\n' \"$@\" > \"$here/args\"\n"
                         "echo $$ > \"$here/pid\"\n"
                         "printf '%s' \"$NLS_LANG\" > \"$here/nls_lang\"\n"
                         "cat > \"$here/stdin\"\n" +
                             body,
                         true);
}

QByteArray ReadBytes(const QString& path)
{
    // Shared with the other process tests through ProcessProbe.h.
    return probe::ReadAll(path);
}

// Starts the check and waits for its one Finished.
InvalidObjectsSnapshot RunProbe(InvalidObjectsProbe& probe, const QString& program, int timeoutMs = 60000)
{
    // The spy is made before Start so a Finished that arrives soon after is not missed.
    QSignalSpy spy(&probe, &InvalidObjectsProbe::Finished);
    // Each of the three failures gives a snapshot whose message is "no Finished", so the comparing
    // test prints that instead of waiting.
    if (!probe.Start(program, kScott, timeoutMs) || !spy.wait(kWaitMs) || spy.size() != 1)
        return Failed(QStringLiteral("no Finished"));
    // The first argument of the first Finished carries the snapshot.
    return spy.at(0).at(0).value<InvalidObjectsSnapshot>();
}

} // namespace

class TestChecksInvalid : public QObject
{
    Q_OBJECT

    // The probe starts its client through the startClient seam: the real console process here.
    std::unique_ptr<TestSeams> m_seams;

private slots:
    void script();
    void parse_data();
    void parse();
    void compare_data();
    void compare();
    void windowText();
    void windowTextCap_data();
    void windowTextCap();
    void logAndSummaryLines();
    void failureLines();
    // Made before and released after each test function, which keeps a seam change within one
    // test.
    void init() { m_seams = std::make_unique<TestSeams>(); }
    void cleanup() { m_seams.reset(); }
    void probeFakeClient_data();
    void probeFakeClient();
    void probeSendsScriptOnInputOnly();
    void probeClientThatCannotRun_data();
    void probeClientThatCannotRun();
    void probeTimeoutKillsClient();
    void probeCancel();
    void probeCancelEndsTheClientsGroup();
    void probeStartsItsClientThroughTheSeam();
    void probeDestroyedWhileRunning();
    void probeAgainstStandin();
};

void TestChecksInvalid::script()
{
    // Each result row begins with a marker word followed by tab-separated fields; line breaks and
    // tabs in error text become blanks, so one error stays one line with a fixed field count. The
    // last select builds the done marker by concatenation, so the echoed command never contains
    // the marker whole.
    QCOMPARE(
        InvalidObjectsProbe::Script(kScott),
        QStringLiteral(
            "connect scott/tiger@ORCL\n"
            "set heading off\n"
            "set feedback off\n"
            "set pagesize 0\n"
            "set linesize 32767\n"
            "set trimout on\n"
            "set tab off\n"
            "select 'TOLMARSH_INVALID' || chr(9) || object_type || chr(9) || object_name from user_objects "
            "where status = 'INVALID' order by object_type, object_name;\n"
            "select 'TOLMARSH_ERROR' || chr(9) || type || chr(9) || name || chr(9) || line || chr(9) || "
            "position || chr(9) || replace(replace(text, chr(10), ' '), chr(9), ' ') from user_errors "
            "order by type, name, sequence;\n"
            "select 'TOLMARSH' || '_CHECK_DONE' from dual;\n"
            "exit\n"));
    // A password that would split the connect line travels quoted.
    QVERIFY(InvalidObjectsProbe::Script({"scott", " ti@ger ", "ORCL"})
                .startsWith("connect scott/\" ti@ger \"@ORCL\n"));
}

void TestChecksInvalid::parse_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QString>("message");

    // Every failure message starts with this prefix.
    const QString failed = QStringLiteral("失效对象检查失败：");
    // The done marker alone means a successful check with nothing invalid.
    QTest::newRow("nothing invalid") << "TOLMARSH_CHECK_DONE\n" << true << QStringList() << QString();
    QTest::newRow("connected, nothing invalid") << "Connected.\nTOLMARSH_CHECK_DONE\n"
                                                << true << QStringList() << QString();
    // Errors attach to the object with the same type and name, and objects keep the order they
    // were printed in.
    QTest::newRow("objects and their errors in order")
        << "TOLMARSH_INVALID\tPACKAGE BODY\tPKG_REPORT\n"
           "TOLMARSH_INVALID\tVIEW\tV_ORDERS\n"
           "TOLMARSH_ERROR\tPACKAGE BODY\tPKG_REPORT\t12\t5\tPLS-00103: Encountered the symbol \"END\"\n"
           "TOLMARSH_ERROR\tPACKAGE BODY\tPKG_REPORT\t20\t1\tPLS-00201: identifier 'X' must be declared\n"
           "TOLMARSH_CHECK_DONE\n"
        << true
        << QStringList{"PACKAGE BODY|PKG_REPORT|12:5:PLS-00103: Encountered the symbol \"END\""
                       "|20:1:PLS-00201: identifier 'X' must be declared",
                       "VIEW|V_ORDERS"}
        << QString();
    // Only objects listed as invalid keep errors; the warning for PKG_OK is dropped.
    QTest::newRow("errors of a valid object are left out")
        << "TOLMARSH_INVALID\tPROCEDURE\tP_BAD\n"
           "TOLMARSH_ERROR\tPACKAGE\tPKG_OK\t3\t1\tPLW-06002: Unreachable code\n"
           "TOLMARSH_ERROR\tPROCEDURE\tP_BAD\t1\t31\tPLS-00103: Encountered the symbol \"END\"\n"
           "TOLMARSH_CHECK_DONE\n"
        << true << QStringList{"PROCEDURE|P_BAD|1:31:PLS-00103: Encountered the symbol \"END\""} << QString();
    // Type and name together identify an object, so errors of the spec do not attach to the body.
    QTest::newRow("same name, other type")
        << "TOLMARSH_INVALID\tPACKAGE BODY\tPKG\n"
           "TOLMARSH_ERROR\tPACKAGE\tPKG\t1\t1\tPLS-00103: in the spec\n"
           "TOLMARSH_ERROR\tPACKAGE BODY\tPKG\t2\t3\tPLS-00103: in the body\n"
           "TOLMARSH_CHECK_DONE\n"
        << true << QStringList{"PACKAGE BODY|PKG|2:3:PLS-00103: in the body"} << QString();
    // CR before LF must not remain at the end of the last field.
    QTest::newRow("CR LF")
        << "Connected.\r\nTOLMARSH_INVALID\tVIEW\tV1\r\nTOLMARSH_ERROR\tVIEW\tV1\t0\t0\tORA-00942: table or "
           "view does not exist\r\nTOLMARSH_CHECK_DONE\r\n"
        << true << QStringList{"VIEW|V1|0:0:ORA-00942: table or view does not exist"} << QString();
    // ORA- inside an error row's text is data; only a bare client error line fails the check.
    QTest::newRow("an error text quoting ORA- is no client error")
        << "TOLMARSH_INVALID\tVIEW\tV1\nTOLMARSH_ERROR\tVIEW\tV1\t0\t0\tORA-00942: table or view does not "
           "exist\nTOLMARSH_CHECK_DONE\n"
        << true << QStringList{"VIEW|V1|0:0:ORA-00942: table or view does not exist"} << QString();
    // Trailing blanks are dropped from a row's last field, and the done marker is recognised with
    // blanks around it.
    QTest::newRow("done marker with blanks around")
        << "TOLMARSH_INVALID\tVIEW\tV1  \n  TOLMARSH_CHECK_DONE   \n"
        << true << QStringList{"VIEW|V1"} << QString();
    // An ORA- warning before "Connected." does not fail a check whose answer completes.
    QTest::newRow("password about to expire")
        << "ERROR:\nORA-28002: the password will expire within 7 days\n\nConnected.\n"
           "TOLMARSH_INVALID\tVIEW\tV1\nTOLMARSH_CHECK_DONE\n"
        << true << QStringList{"VIEW|V1"} << QString();
    // Echoed statements do not start with a marker and carry the done marker only split in two, so
    // only real rows count.
    QTest::newRow("echoed commands are no results")
        << "SQL> select 'TOLMARSH_INVALID' || chr(9) || object_type from user_objects;\n"
           "select 'TOLMARSH_ERROR' || chr(9) || type from user_errors;\n"
           "TOLMARSH_INVALID\tVIEW\tV1\n"
           "SQL> select 'TOLMARSH' || '_CHECK_DONE' from dual;\n"
           "TOLMARSH_CHECK_DONE\n"
        << true << QStringList{"VIEW|V1"} << QString();
    // The echoed script contains no complete done marker, so it is an unfinished answer.
    QTest::newRow("the echoed script alone is no answer")
        << InvalidObjectsProbe::Script(kScott) << false << QStringList() << failed + "客户端程序没有完成检查";
    // The ORA- line becomes the message; the SP2 lines after it are not added.
    QTest::newRow("failed connect")
        << "ERROR:\nORA-01017: invalid username/password; logon denied\n\n\nSP2-0640: Not connected\n"
           "SP2-0640: Not connected\nSP2-0640: Not connected\n"
        << false << QStringList() << failed + "ORA-01017: invalid username/password; logon denied";
    // With no ORA- line, the SP2 lines form the message, joined with CR LF.
    QTest::newRow("not connected") << "SP2-0640: Not connected\nSP2-0640: Not connected\n"
                                   << false << QStringList()
                                   << failed + "SP2-0640: Not connected\r\nSP2-0640: Not connected";
    // An ORA- error after some rows fails the whole snapshot even though the done marker follows,
    // and the rows already read are dropped.
    QTest::newRow("ORA- in the middle: the answer is incomplete")
        << "TOLMARSH_INVALID\tVIEW\tV1\n"
           "select 'TOLMARSH_ERROR' || chr(9) || type from user_errors\n"
           "                          *\n"
           "ERROR at line 1:\nORA-00904: \"CHR\": invalid identifier\n\n\n"
           "TOLMARSH_CHECK_DONE\n"
        << false << QStringList() << failed + "ORA-00904: \"CHR\": invalid identifier";
    // When the connection is lost before the marker, the ORA- line is reported rather than the
    // missing marker.
    QTest::newRow("connection lost")
        << "TOLMARSH_INVALID\tVIEW\tV1\nERROR:\nORA-03113: end-of-file on communication channel\n"
        << false << QStringList() << failed + "ORA-03113: end-of-file on communication channel";
    QTest::newRow("results without the done marker")
        << "TOLMARSH_INVALID\tVIEW\tV1\n"
        << false << QStringList() << failed + "客户端程序没有完成检查";
    // A marker line without tab-separated fields cannot be read; the line is quoted in the
    // message.
    QTest::newRow("a result whose fields did not come apart")
        << "TOLMARSH_INVALID VIEW V1\nTOLMARSH_CHECK_DONE\n"
        << false << QStringList() << failed + "客户端的回答无法识别：TOLMARSH_INVALID VIEW V1";
    // A tab in the quoted line is shown as backslash and t.
    QTest::newRow("an error line cut short")
        << "TOLMARSH_INVALID\tVIEW\tV1\nTOLMARSH_ERROR\tVIEW\tV1\t3\nTOLMARSH_CHECK_DONE\n"
        << false << QStringList() << failed + "客户端的回答无法识别：TOLMARSH_ERROR\\tVIEW\\tV1\\t3";
}

void TestChecksInvalid::parse()
{
    QFETCH(QString, output);
    QFETCH(bool, ok);
    QFETCH(QStringList, objects);
    QFETCH(QString, message);
    const InvalidObjectsSnapshot snapshot = InvalidObjectsProbe::Parse(output);
    QCOMPARE(snapshot.message, message);
    QCOMPARE(snapshot.ok, ok);
    QCOMPARE(Flat(snapshot.objects), objects);
}

void TestChecksInvalid::compare_data()
{
    QTest::addColumn<QList<InvalidObject>>("before");
    QTest::addColumn<QList<InvalidObject>>("after");
    QTest::addColumn<QStringList>("newlyInvalid");
    QTest::addColumn<QStringList>("stillInvalid");

    // Two errors, so the flattened text shows both in order.
    const InvalidObject body =
        Object("PACKAGE BODY", "PKG", {{3, 5, "PLS-00103: x"}, {9, 1, "PLS-00201: y"}});
    const InvalidObject view = Object("VIEW", "V_OLD");
    const InvalidObject proc = Object("PROCEDURE", "P_OLD", {{1, 31, "PLS-00103: z"}});
    QTest::newRow("nothing invalid") << QList<InvalidObject>() << QList<InvalidObject>() << QStringList()
                                     << QStringList();
    // Nothing invalid before, so everything invalid after is new.
    QTest::newRow("one new") << QList<InvalidObject>() << QList<InvalidObject>{body}
                             << QStringList{"PACKAGE BODY|PKG|3:5:PLS-00103: x|9:1:PLS-00201: y"}
                             << QStringList();
    // An object invalid in both snapshots counts as still invalid, not new, whatever order either
    // list has.
    QTest::newRow("invalid before is not new")
        << QList<InvalidObject>{view, proc} << QList<InvalidObject>{body, proc, view}
        << QStringList{"PACKAGE BODY|PKG|3:5:PLS-00103: x|9:1:PLS-00201: y"}
        << QStringList{"PROCEDURE|P_OLD|1:31:PLS-00103: z", "VIEW|V_OLD"};
    // Objects that became valid appear in neither list.
    QTest::newRow("made valid by the batch")
        << QList<InvalidObject>{view, proc} << QList<InvalidObject>{proc} << QStringList()
        << QStringList{"PROCEDURE|P_OLD|1:31:PLS-00103: z"};
    // A PACKAGE and a PACKAGE BODY of the same name are different objects.
    QTest::newRow("same name, other type is another object")
        << QList<InvalidObject>{Object("PACKAGE", "PKG")} << QList<InvalidObject>{body}
        << QStringList{"PACKAGE BODY|PKG|3:5:PLS-00103: x|9:1:PLS-00201: y"} << QStringList();
}

void TestChecksInvalid::compare()
{
    QFETCH(QList<InvalidObject>, before);
    QFETCH(QList<InvalidObject>, after);
    QFETCH(QStringList, newlyInvalid);
    QFETCH(QStringList, stillInvalid);
    // Both snapshots are ok, so the report must be checked with no failure text.
    const InvalidObjectsReport report = InvalidObjectsReport::Compare(Snapshot(before), Snapshot(after));
    QVERIFY(report.checked);
    QCOMPARE(report.failure, QString());
    QCOMPARE(Flat(report.newlyInvalid), newlyInvalid);
    QCOMPARE(Flat(report.stillInvalid), stillInvalid);
    QCOMPARE(report.HasNew(), !newlyInvalid.isEmpty());
}

void TestChecksInvalid::windowText()
{
    // Two new and two old objects; each new line shows only its first error's line and column, and
    // the old objects show type and name only.
    const InvalidObjectsReport report = InvalidObjectsReport::Compare(
        Snapshot({Object("VIEW", "V_OLD"), Object("PROCEDURE", "P_OLD")}),
        Snapshot({Object("PACKAGE BODY", "PKG_REPORT",
                         {{12, 5, "PLS-00103: Encountered the symbol \"END\""}, {20, 1, "PLS-00201: later"}}),
                  Object("PROCEDURE", "P_OLD"), Object("VIEW", "V_ORDERS"), Object("VIEW", "V_OLD")}));
    QCOMPARE(report.WindowText(),
             QStringLiteral(
                 "本次执行后有 2 个对象变为失效：\r\n"
                 "PACKAGE BODY PKG_REPORT 第 12 行第 5 列：PLS-00103: Encountered the symbol \"END\"\r\n"
                 "VIEW V_ORDERS（没有错误信息）\r\n"
                 "\r\n"
                 "另有 2 个对象在执行前就已失效，不是本次执行造成的：PROCEDURE P_OLD、VIEW V_OLD"));

    // Nothing new: no message, even with objects invalid before.
    const InvalidObjectsReport quiet = InvalidObjectsReport::Compare(Snapshot({Object("VIEW", "V_OLD")}),
                                                                     Snapshot({Object("VIEW", "V_OLD")}));
    // No new objects means empty window text, even with old invalid objects.
    QCOMPARE(quiet.WindowText(), QString());
}

void TestChecksInvalid::windowTextCap_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("last");
    QTest::newRow("one") << 1 << "VIEW V0001（没有错误信息）";
    // The limit is expected to be 50: the 50th object is still listed, and a 51st turns the last
    // line into a count of the rest.
    QTest::newRow("exactly the limit") << 50 << "VIEW V0050（没有错误信息）";
    QTest::newRow("one more") << 51 << "……还有 1 个新失效的对象未列出，详见运行日志。";
    // 1234 − 50 = 1184 objects left unlisted.
    QTest::newRow("many more") << 1234 << "……还有 1184 个新失效的对象未列出，详见运行日志。";
}

void TestChecksInvalid::windowTextCap()
{
    QFETCH(int, count);
    QFETCH(QString, last);
    QList<InvalidObject> after;
    // Names padded to four digits, V0001 onward, so the expected line for the n-th object can be
    // built the same way below.
    for (int i = 1; i <= count; ++i)
        after << Object("VIEW", QStringLiteral("V%1").arg(i, 4, 10, QLatin1Char('0')));
    const InvalidObjectsReport report = InvalidObjectsReport::Compare(Snapshot({}), Snapshot(after));
    // The window text joins its lines with CR LF.
    const QStringList lines = report.WindowText().split("\r\n");
    QCOMPARE(lines.first(), QStringLiteral("本次执行后有 %1 个对象变为失效：").arg(count));
    QCOMPARE(lines.last(), last);
    const int listed = std::min(count, InvalidObjectsReport::kWindowLimit);
    // A header, up to the limit of object lines, and one line for the rest if any were left out;
    // for 51 that is 1 + 50 + 1 = 52.
    QCOMPARE(lines.size(), 1 + listed + (count > listed ? 1 : 0));
    // The header is at index 0, so the last listed object sits at index listed.
    QCOMPARE(lines.at(listed),
             QStringLiteral("VIEW V%1（没有错误信息）").arg(listed, 4, 10, QLatin1Char('0')));
    // The log keeps every one.
    QCOMPARE(report.LogLines().size(), 1 + count);
}

void TestChecksInvalid::logAndSummaryLines()
{
    const InvalidObjectsReport report = InvalidObjectsReport::Compare(
        Snapshot({Object("VIEW", "V_OLD")}),
        Snapshot(
            {Object("PACKAGE BODY", "PKG_REPORT", {{12, 5, "PLS-00103: a\tb"}}), Object("VIEW", "V_OLD")}));
    // A tab in error text is written as backslash and t in both log and summary, so each entry
    // stays on one line.
    QCOMPARE(report.LogLines(),
             (QStringList{"失效对象检查: 新失效 1 个，执行前已失效 1 个",
                          "新失效对象: PACKAGE BODY PKG_REPORT 第 12 行第 5 列：PLS-00103: a\\tb",
                          "执行前已失效（与本次执行无关）: VIEW V_OLD"}));
    QCOMPARE(report.SummaryLines(),
             (QStringList{"失效对象检查：本次执行后有 1 个对象变为失效",
                          "    PACKAGE BODY PKG_REPORT 第 12 行第 5 列：PLS-00103: a\\tb",
                          "另有 1 个对象在执行前就已失效，不是本次执行造成的：VIEW V_OLD"}));

    // Empty snapshots still give one count line in the log and a "nothing new" summary.
    const InvalidObjectsReport none = InvalidObjectsReport::Compare(Snapshot({}), Snapshot({}));
    QCOMPARE(none.LogLines(), QStringList{"失效对象检查: 新失效 0 个，执行前已失效 0 个"});
    QCOMPARE(none.SummaryLines(), QStringList{"失效对象检查：没有新失效的对象"});
}

void TestChecksInvalid::failureLines()
{
    // Without both answers nothing is new or old: the report says which check failed.
    const InvalidObjectsSnapshot refused = InvalidObjectsProbe::Parse(
        "ERROR:\nORA-01017: invalid username/password; logon denied\nORA-06512: at line 1\n");
    // The earlier snapshot failed and the later one is fine: nothing is classified, and the
    // failure names the earlier check.
    const InvalidObjectsReport before =
        InvalidObjectsReport::Compare(refused, Snapshot({Object("VIEW", "V1")}));
    QVERIFY(!before.checked);
    QVERIFY(before.newlyInvalid.isEmpty() && before.stillInvalid.isEmpty());
    QCOMPARE(before.failure,
             QStringLiteral("执行前的失效对象检查失败：ORA-01017: invalid username/password; logon "
                            "denied\r\nORA-06512: at line 1"));
    // With a failure, the window shows only the failure text.
    QCOMPARE(before.WindowText(), before.failure);
    // The log's lines are "label: value", a reason on each.
    QCOMPARE(before.LogLines(),
             (QStringList{"失效对象检查: 未完成",
                          "未完成原因: 执行前的失效对象检查失败：ORA-01017: invalid username/password; logon "
                          "denied",
                          "未完成原因: ORA-06512: at line 1"}));
    // The summary gives one line per CR LF part, without labels.
    QCOMPARE(before.SummaryLines(),
             (QStringList{"执行前的失效对象检查失败：ORA-01017: invalid username/password; logon denied",
                          "ORA-06512: at line 1"}));

    // Both failed: both messages appear, the earlier first, each given its before or after
    // qualifier in place of the shared prefix.
    const InvalidObjectsReport both =
        InvalidObjectsReport::Compare(Failed("失效对象检查失败：甲"), Failed("失效对象检查失败：乙"));
    QCOMPARE(both.failure, QStringLiteral("执行前的失效对象检查失败：甲\r\n执行后的失效对象检查失败：乙"));
    // Only the later check failed, so only its message appears.
    const InvalidObjectsReport after =
        InvalidObjectsReport::Compare(Snapshot({}), Failed("失效对象检查失败：乙"));
    QCOMPARE(after.failure, QStringLiteral("执行后的失效对象检查失败：乙"));
}

void TestChecksInvalid::probeFakeClient_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("objects");
    QTest::addColumn<QString>("message");

    // printf turns \t and \n into real tabs and line breaks; the non-ASCII text checks that it
    // comes through the probe unchanged.
    QTest::newRow("answer")
        << QByteArray("printf 'Connected.\\nTOLMARSH_INVALID\\tPACKAGE BODY\\tPKG\\n"
                      "TOLMARSH_ERROR\\tPACKAGE BODY\\tPKG\\t4\\t7\\tPLS-00103: 遇到符号 \"END\"\\n"
                      "TOLMARSH_CHECK_DONE\\n'\n")
        << true << QStringList{"PACKAGE BODY|PKG|4:7:PLS-00103: 遇到符号 \"END\""} << QString();
    // The ORA- line is preferred to the non-zero exit code as the message.
    QTest::newRow("refused logon")
        << QByteArray("printf 'ERROR:\\nORA-01017: invalid username/password; logon denied\\n\\n'; exit 1\n")
        << false << QStringList() << "失效对象检查失败：ORA-01017: invalid username/password; logon denied";
    // With nothing readable in the output, the exit code is reported.
    QTest::newRow("exit code without a word")
        << QByteArray("exit 3\n") << false << QStringList() << "失效对象检查失败：客户端程序退出码为3";
    // A client killed by a signal fails the check even after a complete answer.
    QTest::newRow("killed after answering") << QByteArray("echo TOLMARSH_CHECK_DONE; kill -9 $$\n") << false
                                            << QStringList() << "失效对象检查失败：客户端程序异常终止";
    // A zero exit without the done marker is still an unfinished check.
    QTest::newRow("clean exit without the answer")
        << QByteArray("echo Connected.\n") << false << QStringList()
        << "失效对象检查失败：客户端程序没有完成检查";
}

void TestChecksInvalid::probeFakeClient()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QStringList, objects);
    QFETCH(QString, message);
    QTemporaryDir dir;
    InvalidObjectsProbe probe;
    const InvalidObjectsSnapshot snapshot = RunProbe(probe, MakeClient(dir, body));
    QCOMPARE(snapshot.message, message);
    QCOMPARE(snapshot.ok, ok);
    QCOMPARE(Flat(snapshot.objects), objects);
    // After Finished the probe no longer counts as running.
    QVERIFY(!probe.IsRunning());
}

void TestChecksInvalid::probeSendsScriptOnInputOnly()
{
    QTemporaryDir dir;
    const QString client = MakeClient(dir, "echo TOLMARSH_CHECK_DONE\n");
    InvalidObjectsProbe probe;
    // The client gets the tool's environment, as the scripts' clients do.
    const QByteArray saved = qgetenv("NLS_LANG");
    const bool wasSet = qEnvironmentVariableIsSet("NLS_LANG");
    qputenv("NLS_LANG", "SIMPLIFIED CHINESE_CHINA.ZHS16GBK");
    const bool ok = RunProbe(probe, client).ok;
    if (wasSet)
        qputenv("NLS_LANG", saved);
    else
        qunsetenv("NLS_LANG");
    QVERIFY(ok);
    // The account never appears among the arguments; it travels in the connect line of the input.
    QCOMPARE(ReadBytes(dir.filePath("args")), QByteArray("-L\n-S\n/nolog\n"));
    // The input is exactly the script's UTF-8 bytes.
    QCOMPARE(ReadBytes(dir.filePath("stdin")), InvalidObjectsProbe::Script(kScott).toUtf8());
    QCOMPARE(ReadBytes(dir.filePath("nls_lang")), QByteArray("SIMPLIFIED CHINESE_CHINA.ZHS16GBK"));

    // Once finished it starts again; while running it refuses a second start.
    QSignalSpy spy(&probe, &InvalidObjectsProbe::Finished);
    QVERIFY(probe.Start(client, kScott));
    QVERIFY(probe.IsRunning());
    // A second Start while running returns false and must not add a second Finished.
    QVERIFY(!probe.Start(client, kScott));
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.size(), 1);
    QVERIFY(!probe.IsRunning());
}

void TestChecksInvalid::probeClientThatCannotRun_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("no client located") << "empty";
    QTest::newRow("path does not exist") << "missing";
    QTest::newRow("not executable") << "plain";
}

void TestChecksInvalid::probeClientThatCannotRun()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QString program;
    // The "empty" row leaves program empty; its message must then name sqlplus.
    if (kind == "missing")
        program = dir.filePath("bin/sqlplus");
    if (kind == "plain")
        program = WriteTestFile(dir.filePath("sqlplus"), "not a program");

    InvalidObjectsProbe probe;
    QSignalSpy spy(&probe, &InvalidObjectsProbe::Finished);
    // Start returns true even when the program cannot run; the failure arrives through Finished.
    QVERIFY(probe.Start(program, kScott));
    // Never from inside Start: the caller connects and starts in any order.
    QCOMPARE(spy.size(), 0);
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.size(), 1);
    const auto snapshot = spy.at(0).at(0).value<InvalidObjectsSnapshot>();
    QVERIFY(!snapshot.ok);
    QVERIFY2(snapshot.message.startsWith("失效对象检查失败："), qPrintable(snapshot.message));
    QVERIFY2(snapshot.message.contains(program.isEmpty() ? QString("sqlplus") : program),
             qPrintable(snapshot.message));
    QVERIFY(!probe.IsRunning());
    // One more turn of the event loop confirms that no second Finished is queued.
    QTest::qWait(0);
    QCOMPARE(spy.size(), 1);
}

void TestChecksInvalid::probeTimeoutKillsClient()
{
    QTemporaryDir dir;
    // exec makes the sleep keep the recorded pid, so that pid is the process the probe must end.
    const QString client = MakeClient(dir, "exec sleep 60\n");
    InvalidObjectsProbe probe;
    // A timeout of 300 ms, which the message gives in seconds as 0.3.
    const InvalidObjectsSnapshot snapshot = RunProbe(probe, client, 300);
    QVERIFY(!snapshot.ok);
    QCOMPARE(snapshot.message, QStringLiteral("失效对象检查失败：客户端程序在0.3秒内没有完成，已终止"));
    const qint64 pid = ReadBytes(dir.filePath("pid")).trimmed().toLongLong();
    QVERIFY(pid > 0);
    // The recorded pid must no longer exist once Finished has arrived.
    QVERIFY2(probe::Gone(pid), "the client still runs");
}

void TestChecksInvalid::probeCancel()
{
    QTemporaryDir dir;
    const QString client = MakeClient(dir, "exec sleep 60\n");
    InvalidObjectsProbe probe;
    QSignalSpy spy(&probe, &InvalidObjectsProbe::Finished);
    QVERIFY(probe.Start(client, kScott));
    // Cancel once the client runs, so that it is the client that gets ended.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("stdin")), kWaitMs);
    probe.Cancel();
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).value<InvalidObjectsSnapshot>().message,
             QStringLiteral("失效对象检查失败：检查已取消"));
    // The pid file exists by now, since the script writes it before reading its input.
    QVERIFY2(probe::Gone(ReadBytes(dir.filePath("pid")).trimmed().toLongLong()), "the client still runs");
}

void TestChecksInvalid::probeCancelEndsTheClientsGroup()
{
    // A client that leaves a child of its own running in its group.
    QTemporaryDir dir;
    // The child's pid is written to a temporary file and then renamed, so the test never reads a
    // half-written file; wait keeps the client alive as long as its child runs.
    const QString client =
        MakeClient(dir, "sleep 60 &\n"
                        "echo $! > \"$here/child.tmp\" && mv \"$here/child.tmp\" \"$here/child\"\n"
                        "wait\n");
    InvalidObjectsProbe probe;
    QSignalSpy spy(&probe, &InvalidObjectsProbe::Finished);
    QVERIFY(probe.Start(client, kScott));
    // Waiting for the child file ensures both pids are recorded before cancelling.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("child")), kWaitMs);
    const qint64 pid = ReadBytes(dir.filePath("pid")).trimmed().toLongLong();
    const qint64 child = ReadBytes(dir.filePath("child")).trimmed().toLongLong();
    QVERIFY(pid > 0 && child > 0);
    probe.Cancel();
    QVERIFY(spy.wait(kWaitMs));
    QCOMPARE(spy.at(0).at(0).value<InvalidObjectsSnapshot>().message,
             QStringLiteral("失效对象检查失败：检查已取消"));
    QTRY_VERIFY2_WITH_TIMEOUT(probe::Gone(pid), "the client still runs", kWaitMs);
    // The child outlives the client unless the whole process group is ended.
    QTRY_VERIFY2_WITH_TIMEOUT(probe::Gone(child), "the client's child still runs", kWaitMs);
}

void TestChecksInvalid::probeStartsItsClientThroughTheSeam()
{
    // What the seam is given, and the answer it plays back.
    QList<ConsoleRun> started;
    // The second callable records each run and plays back a complete answer with exit code 0.
    seams().startClient =
        ScriptedClient([](const ConsoleRun&, ConsoleResult&) { return -1; },
                       [&started](const ConsoleRun& run, ConsoleResult& result) {
                           started << run;
                           run.output("Connected.\nTOLMARSH_INVALID\tVIEW\tV1\nTOLMARSH_CHECK_DONE\n");
                           result.exitCode = 0;
                           return 0;
                       });
    InvalidObjectsProbe probe;
    // This path need not exist, since the seam receives it and no real process starts.
    const InvalidObjectsSnapshot snapshot = RunProbe(probe, "/opt/client/bin/sqlplus");
    QVERIFY2(snapshot.ok, qPrintable(snapshot.message));
    QCOMPARE(Flat(snapshot.objects), QStringList{"VIEW|V1"});
    QCOMPARE(started.size(), 1);
    QCOMPARE(started[0].exePath, QStringLiteral("/opt/client/bin/sqlplus"));
    // The seam receives the arguments as one space-separated string.
    QCOMPARE(started[0].arguments, QStringLiteral("-L -S /nolog"));
    // The password only on the client's input.
    QCOMPARE(started[0].input, InvalidObjectsProbe::Script(kScott).toUtf8());
    QVERIFY(!started[0].arguments.contains(kScott.password));
}

void TestChecksInvalid::probeDestroyedWhileRunning()
{
    QTemporaryDir dir;
    const QString client = MakeClient(dir, "exec sleep 60\n");
    // Held by unique_ptr so it can be destroyed while its client runs.
    auto probe = std::make_unique<InvalidObjectsProbe>();
    int finished = 0;
    // The count is captured by reference and must stay at 0: destruction ends the client without
    // emitting Finished.
    connect(probe.get(), &InvalidObjectsProbe::Finished, this, [&] { ++finished; });
    QVERIFY(probe->Start(client, kScott));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath("pid")), kWaitMs);
    const qint64 pid = ReadBytes(dir.filePath("pid")).trimmed().toLongLong();
    // Destroying the probe mid-run must still end the client.
    probe.reset();
    QTRY_VERIFY2_WITH_TIMEOUT(probe::Gone(pid), "the client still runs", kWaitMs);
    // Lets any queued Finished be delivered before the count is checked.
    QTest::qWait(0);
    QCOMPARE(finished, 0);
}

void TestChecksInvalid::probeAgainstStandin()
{
    // The stand-in client in a private home: an account with an object invalid before a "batch"
    // that leaves a package body with an error.
    QTemporaryDir home;
    // An empty result means the copy succeeded.
    QCOMPARE(CopyStandIn(home.path()), QString());
    const QString client = home.filePath("bin/sqlplus");
    // Creates the service and account that match kScott.
    QCOMPARE(QProcess::execute(home.filePath("bin/standin-admin"), {"create-service", "ORCL"}), 0);
    QCOMPARE(QProcess::execute(home.filePath("bin/standin-admin"), {"create-user", "ORCL", "scott", "tiger"}),
             0);
    // Runs SQL through the same client with the account on its command line, giving "no end" if it
    // does not finish in time.
    const auto run = [&](const QByteArray& sql) {
        QProcess process;
        process.start(client, {"-S", "scott/tiger@ORCL"});
        process.write(sql + "\nexit\n");
        process.closeWriteChannel();
        return process.waitForFinished(kWaitMs) ? process.readAll() : QByteArray("no end");
    };

    // The probe's queries rely on chr(9); if the client rejects it, the test is skipped instead of
    // failed.
    const QByteArray chr = run("select 'a' || chr(9) || 'b' from dual;");
    if (chr.contains("ORA-"))
        QSKIP("the stand-in client has no CHR() yet, which the check's queries use");

    // The missing semicolon after null leaves p_old invalid before the "batch".
    run("create or replace procedure p_old as\nbegin\n  null\nend;\n/\n");
    InvalidObjectsProbe probe;
    const InvalidObjectsSnapshot before = RunProbe(probe, client);
    QVERIFY2(before.ok, qPrintable(before.message));
    QCOMPARE(Flat(before.objects).size(), 1);
    QVERIFY2(Flat(before.objects).first().startsWith("PROCEDURE|P_OLD|"),
             qPrintable(Flat(before.objects).first()));

    // The package spec compiles; the body has the same missing semicolon, so only the body becomes
    // newly invalid.
    run("create or replace package pkg_report as\n  procedure run;\nend pkg_report;\n/\n"
        "create or replace package body pkg_report as\n  procedure run is\n  begin\n    null\n  end "
        "run;\nend "
        "pkg_report;\n/\n");
    const InvalidObjectsSnapshot after = RunProbe(probe, client);
    QVERIFY2(after.ok, qPrintable(after.message));

    const InvalidObjectsReport report = InvalidObjectsReport::Compare(before, after);
    QVERIFY(report.checked);
    QCOMPARE(report.newlyInvalid.size(), 1);
    const InvalidObject& body = report.newlyInvalid.first();
    QCOMPARE(body.type, QStringLiteral("PACKAGE BODY"));
    QCOMPARE(body.name, QStringLiteral("PKG_REPORT"));
    QVERIFY(!body.errors.isEmpty());
    QVERIFY2(body.errors.first().line > 0 && body.errors.first().text.startsWith("PLS-"),
             qPrintable(Flat(report.newlyInvalid).first()));
    // P_OLD was already invalid before, so it is reported as still invalid, exactly as it was in
    // the first snapshot.
    QCOMPARE(Flat(report.stillInvalid), Flat(before.objects));

    // A refused logon is a failed check, not an empty answer.
    const InvalidObjectsSnapshot refused = [&] {
        QSignalSpy spy(&probe, &InvalidObjectsProbe::Finished);
        // A wrong password; the spy exists before Start so Finished cannot be missed.
        probe.Start(client, {"scott", "lion", "ORCL"});
        return spy.wait(kWaitMs) ? spy.at(0).at(0).value<InvalidObjectsSnapshot>() : Failed("no Finished");
    }();
    // The refused logon surfaces as the ORA- message rather than as an empty list of objects.
    QCOMPARE(refused.message,
             QStringLiteral("失效对象检查失败：ORA-01017: invalid username/password; logon denied"));
}

QTEST_GUILESS_MAIN(TestChecksInvalid)
#include "tst_checks_invalid.moc"
