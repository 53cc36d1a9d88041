/*
 * Tests JUnitReport::Write on its own by building AccountResult and OutputSpool pairs by hand,
 * writing a report and reading the XML back with QXmlStreamReader. addFile feeds each file's
 * output into the spool in pieces and records on a FileResult where that output starts, how much
 * was offered and how much the spool kept. read() then parses the written report into one Case per
 * testcase. The tests cover the per-file output cap, characters split across pieces, characters
 * XML 1.0 cannot hold, line endings in failure text, testsuite counts against testcases, file
 * modes, and targets that are links, character devices, FIFOs, folders or in a missing folder.
 * m_dir holds every report and device node made here.
 */
#include "cli/JUnitReport.h"
#include "cli/OutputSpool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// The JUnit report on its own: what it keeps of the clients' output, and that whatever the
// clients printed, a CI server's parser can read it.
class TestCliReport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // One testcase as read back: its name attribute and the text of its failure and system-out
    // elements, each empty when the element is absent.
    struct Case
    {
        QString name;
        QString failure;
        QString out;
    };

    // Every testcase of the report, in order; fails the test when the XML does not parse.
    static QList<Case> read(const QString& path)
    {
        QList<Case> cases;
        QFile f(path);
        // A report that cannot be opened gives an empty list, which the callers' size comparisons
        // then reject.
        if (!f.open(QIODevice::ReadOnly))
            return cases;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            // A failure or system-out element belongs to the last testcase seen; one that comes
            // before any testcase is ignored.
            if (xml.name() == u"testcase")
                cases << Case{xml.attributes().value("name").toString(), {}, {}};
            else if (xml.name() == u"failure" && !cases.isEmpty())
                cases.last().failure = xml.readElementText();
            else if (xml.name() == u"system-out" && !cases.isEmpty())
                cases.last().out = xml.readElementText();
        }
        // On a parse error the whole list becomes one case whose name carries the parser's
        // message, so the comparisons that follow print the reason.
        if (xml.hasError())
            cases = {Case{QStringLiteral("PARSE ERROR: ") + xml.errorString(), {}, {}}};
        return cases;
    }

    // Appends to r a succeeded FileResult and streams output into the spool piece bytes at a time,
    // the way a client's output arrives. BeginFile comes before FileOffset so that outputOffset
    // marks where this file's bytes start. outputTotal counts every byte offered and outputKept
    // adds up what Append returned, so the two differ once the spool stops keeping. Example: 3 MiB
    // in 64 KiB pieces is 48 Append calls, and outputTotal ends at 3145728.
    static void addFile(AccountResult& r, OutputSpool& spool, const QString& path, const QByteArray& output,
                        qsizetype piece = 65536)
    {
        FileResult f;
        f.path = path;
        f.state = FileResult::State::Succeeded;
        spool.BeginFile();
        f.outputOffset = spool.FileOffset();
        for (qsizetype at = 0; at < output.size(); at += piece) {
            const QByteArray part = output.mid(at, piece);
            f.outputTotal += part.size();
            // Append returns how many of the bytes it kept. That sum is what the report can read
            // back for this file, starting at outputOffset.
            f.outputKept += spool.Append(part);
        }
        r.files << f;
    }

    // Gives the file type bits of path itself and not of what a link points to, because lstat does
    // not follow links, or 0 when the name cannot be examined. Tests compare the result with
    // S_IFREG, S_IFCHR, S_IFLNK or S_IFIFO.
    static mode_t Type(const QString& path)
    {
        struct stat st = {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    }

    // A character device like /dev/null (1,3) or /dev/full (1,7) at path: made here when root may
    // (the test then never writes to the system's own), else the system's one through a link-free
    // name. Empty when neither is possible.
    QString Device(const QString& name, unsigned minor)
    {
        const QString path = m_dir.path() + "/" + name;
        // mknod with a device number needs root. On any failure the node of the same name under
        // /dev is used instead.
        if (::geteuid() == 0 &&
            ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, minor)) == 0)
            return path;
        return "/dev/" + name;
    }

    // The smallest input the link, device and FIFO tests need: one account with one succeeded file
    // that printed one line.
    static void onePassingFile(AccountResult& r, OutputSpool& spool)
    {
        r.name = "scott@ORCL";
        addFile(r, spool, "/s/1.sql", "ok\n");
    }

private slots:
    // A 3 MiB output followed by a small one. The report must keep exactly the first 1048576 bytes
    // of the first, then a note with the total and the kept size, and the second file's text must
    // be untouched.
    void keepsOneMebibytePerFileAndSaysWhatWasLeftOut()
    {
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        QByteArray big(3 * 1024 * 1024, 'x');
        // The 'S' marks the first byte, so the check proves the kept bytes are the leading ones
        // and not some other 1 MiB slice.
        big[0] = 'S';
        addFile(r, spool, "/s/big.sql", big);
        addFile(r, spool, "/s/small.sql", "Table created.\n");
        const QString path = m_dir.path() + "/cap.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const QList<Case> cases = read(path);
        QCOMPARE(cases.size(), 2);
        const QString note = QStringLiteral("客户端共输出 3145728 字节，报告只保留前 1048576 字节");
        // The kept text is 'S' followed by 1048575 'x': 1 + 1048575 = 1048576 bytes, then a line
        // break before the note.
        QVERIFY(cases.at(0).out.startsWith("S" + QString(1048575, 'x') + "\n"));
        QVERIFY2(cases.at(0).out.contains(note), qPrintable(cases.at(0).out.right(200)));
        // Counting the 'x' shows that no byte past the cap was added after the note.
        QCOMPARE(cases.at(0).out.count('x'), 1048575);
        // The next file's output starts where the cap cut the first one's.
        QCOMPARE(cases.at(1).out, QStringLiteral("Table created.\n"));
    }

    void outputSplitInsideACharacterReadsBackWhole()
    {
        // Three bytes a character: the pieces the report reads the spool in end inside one.
        QString text;
        // 100000 characters of three UTF-8 bytes each, 300000 bytes in all.
        for (int i = 0; i < 100000; ++i)
            text += QStringLiteral("表");
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        // 1000 is not a multiple of 3, so the pieces end inside characters. Byte 1000 is the
        // second byte of the 334th character, because bytes 999 to 1001 hold it.
        addFile(r, spool, "/s/cn.sql", text.toUtf8(), 1000);
        const QString path = m_dir.path() + "/utf8.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const QList<Case> cases = read(path);
        QCOMPARE(cases.size(), 1);
        // Comparing the sizes first gives a short message when a character was lost or doubled at
        // a boundary; the full comparison then checks every character.
        QCOMPARE(cases.at(0).out.size(), text.size());
        QVERIFY(cases.at(0).out == text);
    }

    // Control characters in the path, the output and the failure text, plus a lone surrogate and
    // ']]>'. Each character XML 1.0 cannot hold must come back as U+FFFD, and everything around it
    // must come back unchanged.
    void whateverTheClientPrintedTheReportParses()
    {
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        // The output holds a NUL, so the length of 14 is given explicitly to keep the NUL and the
        // bytes after it.
        addFile(r, spool, QStringLiteral("/s/a") + QChar(1) + QStringLiteral("b.sql"),
                QByteArray("ok\x00\x01\x1b[31mred\x7f\n", 14));
        r.files[0].state = FileResult::State::Failed;
        // 0xD800 is a high surrogate with no low one after it, so it has no UTF-8 form. ']]>' is
        // the sequence that closes a CDATA section.
        r.files[0].composedText =
            QStringLiteral("ORA-00942: \x02 table\r\n") + QChar(0xD800) + QStringLiteral("]]>");
        const QString path = m_dir.path() + "/ctl.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const QList<Case> cases = read(path);
        QCOMPARE(cases.size(), 1);
        const QChar bad(QChar::ReplacementCharacter);
        QCOMPARE(cases.at(0).name, QStringLiteral("/s/a") + bad + QStringLiteral("b.sql"));
        // The CR of '\r\n' is dropped and not replaced, so the line reads back ending in a plain
        // '\n'.
        QCOMPARE(cases.at(0).failure, QStringLiteral("ORA-00942: ") + bad + QStringLiteral(" table\n") + bad +
                                          QStringLiteral("]]>"));
        // NUL, \x01 and ESC each become U+FFFD. \x7f is a character XML 1.0 allows, so it stays as
        // it is.
        QCOMPARE(cases.at(0).out, QStringLiteral("ok") + bad + bad + bad + QStringLiteral("[31mred\x7f\n"));
    }

    void aNewReportIsPrivateAnOldOneKeepsItsMode()
    {
        // The clients' output is in it: other users read it no more than the run log.
        const mode_t before = ::umask(022);
        // Puts the test process's umask back however the test ends, so the tests after it create
        // files as before.
        const auto restore = qScopeGuard([before] { ::umask(before); });
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        addFile(r, spool, "/s/1.sql", "secret rows\n");
        const QString path = m_dir.path() + "/mode.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The mask 0x7077 keeps Qt's owner, group and other bits and drops the 'user' bits
        // (0x0700), which depend on who runs the test. Under umask 022 a plain new file would have
        // had group and other read; the report must have owner read and write alone.
        QCOMPARE(QFile::permissions(path) & 0x7077, owner);
        // Made readable on purpose, it stays so when written again.
        QVERIFY(QFile::setPermissions(path, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        QCOMPARE(QFile::permissions(path) & 0x7077, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    void countsAgreeWithTheCases_data()
    {
        QTest::addColumn<QString>("kind");
        // "testcase names and their results" as the report holds them.
        QTest::addColumn<QStringList>("cases");
        // A skipped file's message is its skipReason. Passing rows end in 'passed ' with a
        // trailing blank because a passing case has no message.
        QTest::newRow("skipped as applied")
            << "skip"
            << QStringList{"/s/1.sql skipped 已执行，按 --skip-applied 跳过：已于某时执行成功",
                           "/s/2.sql passed "};
        QTest::newRow("refused before the batch")
            << "refusal"
            << QStringList{"执行前检查 error 以下脚本已在该账户上执行过",
                           "/s/1.sql skipped 未执行：该账户被执行前检查拒绝",
                           "/s/2.sql skipped 未执行：该账户被执行前检查拒绝"};
        QTest::newRow("new invalid objects fail")
            << "fail"
            << QStringList{"/s/1.sql passed ", "/s/2.sql passed ",
                           "失效对象检查 failure 失效对象检查：本次执行后有 1 个对象变为失效"};
        QTest::newRow("new invalid objects warn")
            << "warn" << QStringList{"/s/1.sql passed ", "/s/2.sql passed ", "失效对象检查 passed "};
        QTest::newRow("invalid only before")
            << "before" << QStringList{"/s/1.sql passed ", "/s/2.sql passed "};
    }
    // Builds the scenario named by kind, then counts the testcase and result elements itself and
    // compares those counts with the attributes of the testsuite.
    void countsAgreeWithTheCases()
    {
        // A CI server trusts the counts of a testsuite: they must say what its cases say.
        QFETCH(QString, kind);
        QFETCH(QStringList, cases);
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        // Two files with empty output, both succeeded unless the kind changes them below.
        addFile(r, spool, "/s/1.sql", "");
        addFile(r, spool, "/s/2.sql", "");
        InvalidObject object;
        object.type = "VIEW";
        object.name = "V_A";
        if (kind == "skip") {
            r.files[0].state = FileResult::State::Skipped;
            r.files[0].skipReason = "已执行，按 --skip-applied 跳过：已于某时执行成功";
        } else if (kind == "refusal") {
            r.files[0].state = r.files[1].state = FileResult::State::NotRun;
            r.refusal = "以下脚本已在该账户上执行过\n    已执行 /s/1.sql";
        } else if (kind != "") {
            r.invalidObjects.checked = true;
            (kind == "before" ? r.invalidObjects.stillInvalid : r.invalidObjects.newlyInvalid) << object;
            r.invalidObjectsFail = kind == "fail";
        }
        const QString path = m_dir.path() + "/counts.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QXmlStreamReader xml(&f);
        // said holds the attributes of the last testsuite read, which is the only one with a
        // single account. counted holds what the elements themselves show.
        QMap<QString, int> said;
        QMap<QString, int> counted;
        QStringList got;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"testsuite") {
                // An attribute that is absent reads as 0 through toInt.
                for (const char* name : {"tests", "failures", "errors", "skipped"})
                    said[name] = xml.attributes().value(name).toInt();
            } else if (xml.name() == u"testcase") {
                ++counted["tests"];
                got << xml.attributes().value("name").toString() + " passed ";
            } else if (xml.name() == u"failure" || xml.name() == u"error" || xml.name() == u"skipped") {
                const QString result = xml.name().toString();
                // Maps each element name to its counter: failure to failures, error to errors,
                // skipped to skipped.
                ++counted[result == "failure" ? "failures" : result == "error" ? "errors" : "skipped"];
                // Replaces the default 'name passed ' line of the current case. section(' ', 0, 0)
                // keeps the text before the first blank, which is the whole name because the names
                // in the data hold no blank.
                got.last() = got.last().section(' ', 0, 0) + " " + result + " " +
                             xml.attributes().value("message").toString();
            }
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        QCOMPARE(got, cases);
        // value() gives 0 for a counter that was never incremented, so a suite whose failures
        // attribute is 0 matches a document with no failure element.
        for (const char* name : {"tests", "failures", "errors", "skipped"})
            QCOMPARE(said.value(name), counted.value(name));
    }

    void failureTextsBreakLinesWithPlainLineFeeds()
    {
        // The composed text ends the line cut from the client's output with its own CR before the
        // CR LF: no "&#13;" may stand in the report for it.
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        addFile(r, spool, "/s/bad.sql", "ERROR at line 1:\r\nORA-00942: table or view does not exist\r\n");
        r.files[0].state = FileResult::State::Failed;
        // The client's lines end in CR CR LF here: the CR captured from the output, then the
        // composed text's own CR LF. Each of these endings must read back as a single LF.
        r.files[0].composedText = "命令: scott@ORCL @/t/Temp/Import_bad.sql \r\nselect * from x\r\r\n"
                                  "ERROR at line 1:\r\r\nORA-00942: table or view does not exist\r\r\n"
                                  "请检查命令或者脚本\r\n";
        const QString path = m_dir.path() + "/crlf.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const QList<Case> cases = read(path);
        QCOMPARE(cases.size(), 1);
        QCOMPARE(cases.at(0).failure,
                 QStringLiteral("命令: scott@ORCL @/t/Temp/Import_bad.sql \nselect * from x\n"
                                "ERROR at line 1:\nORA-00942: table or view does not exist\n"
                                "请检查命令或者脚本\n"));
        QFile raw(path);
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        // The raw bytes are checked as well. A parser turns '&#13;' back into a CR and normalises
        // a literal CR to LF, so the parsed text alone cannot show either of them.
        const qsizetype failure = bytes.indexOf("<failure");
        QVERIFY(failure > 0);
        // The slice runs from '<failure' up to its closing tag, so a CR elsewhere in the file does
        // not count.
        const QByteArray failureElement = bytes.mid(failure, bytes.indexOf("</failure>") - failure);
        QVERIFY2(!failureElement.contains("&#13;") && !failureElement.contains('\r'),
                 failureElement.constData());
    }

    // The name is a link either to an existing file or to a name that does not exist.
    void aLinkAtTheNameIsReplacedNeverFollowed_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to another file") << false;
        QTest::newRow("dangling link") << true;
    }
    void aLinkAtTheNameIsReplacedNeverFollowed()
    {
        // A link planted at the name by another user of a shared folder must not make the report
        // overwrite, or create, the file it points to.
        QFETCH(bool, dangling);
        // A folder of this test's own, so the count of entries at the end sees only what this test
        // made.
        QTemporaryDir dir;
        const QString target = dir.filePath("precious");
        if (!dangling) {
            QFile f(target);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not yours\n");
        }
        const QString path = dir.filePath("report.xml");
        // Before Write runs, path is a symbolic link to target.
        QVERIFY(QFile::link(target, path));
        AccountResult r;
        OutputSpool spool;
        onePassingFile(r, spool);
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));

        // lstat shows a regular file at the name: the link itself was replaced.
        QCOMPARE(int(Type(path)), int(S_IFREG));
        QCOMPARE(read(path).size(), 1);
        // The new file has mode 0600 and does not take on the mode of the link's target.
        QCOMPARE(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        if (dangling) {
            QVERIFY(!QFileInfo::exists(target));
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("not yours\n"));
        }
        // Nothing else left beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 dangling ? 1 : 2);
    }

    void aDeviceIsWrittenIntoNeverReplaced()
    {
        AccountResult r;
        OutputSpool spool;
        onePassingFile(r, spool);
        QString error;

        // Writes to /dev/null are discarded, so Write succeeds, and the name must still be a
        // character device afterwards.
        const QString null = Device("null", 3);
        QVERIFY2(JUnitReport::Write(null, {{&r, &spool}}, error), qPrintable(error));
        QCOMPARE(int(Type(null)), int(S_IFCHR));
        // Through a link of one's own, as /dev/stdout is: the link and the device both stay.
        const QString link = m_dir.path() + "/to-null";
        QVERIFY(QFile::link(null, link));
        QVERIFY2(JUnitReport::Write(link, {{&r, &spool}}, error), qPrintable(error));
        // lstat on the link still shows a link and not a regular file, and the device it names is
        // unchanged.
        QCOMPARE(int(Type(link)), int(S_IFLNK));
        QCOMPARE(int(Type(null)), int(S_IFCHR));

        // A full disk: the system's own reason, not Qt's "Writing canceled by application".
        const QString full = Device("full", 7);
        QVERIFY(!JUnitReport::Write(full, {{&r, &spool}}, error));
        // Every write to /dev/full fails with ENOSPC. The error must carry the system's text for
        // that error and the path.
        QVERIFY2(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))) && error.contains(full),
                 qPrintable(error));
        QCOMPARE(int(Type(full)), int(S_IFCHR));
    }

    void aFifoIsWrittenIntoNeverReplaced()
    {
        AccountResult r;
        OutputSpool spool;
        onePassingFile(r, spool);
        const QString fifo = m_dir.path() + "/report.fifo";
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

        // Nobody reads it: refused at once instead of waiting for a reader.
        QString error;
        // With no reader on the FIFO the write is refused, the error names the FIFO, and the FIFO
        // stays in place.
        QVERIFY(!JUnitReport::Write(fifo, {{&r, &spool}}, error));
        QVERIFY2(error.contains(fifo), qPrintable(error));
        QCOMPARE(int(Type(fifo)), int(S_IFIFO));

        // A reader gets the whole report through it. The report is far smaller than the pipe's
        // buffer, so it is all in there before anything is read.
        const int readEnd = ::open(QFile::encodeName(fifo).constData(), O_RDONLY | O_NONBLOCK);
        // The read end was opened with O_NONBLOCK so that the open returns without a writer. Once
        // that reader exists, the report's own open for writing can succeed.
        QVERIFY(readEnd >= 0);
        const auto closeRead = qScopeGuard([readEnd] { ::close(readEnd); });
        QVERIFY2(JUnitReport::Write(fifo, {{&r, &spool}}, error), qPrintable(error));
        QByteArray received;
        char buffer[4096];
        ssize_t got = 0;
        // The reader is non-blocking. read returns 0 once the writer has closed and -1 when
        // nothing is buffered, and either result ends the loop.
        while ((got = ::read(readEnd, buffer, sizeof buffer)) > 0)
            received.append(buffer, got);
        // The received bytes go to a file because read() parses by path.
        const QString copy = m_dir.path() + "/from-fifo.xml";
        QFile out(copy);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(received);
        out.close();
        const QList<Case> cases = read(copy);
        QCOMPARE(cases.size(), 1);
        QCOMPARE(cases.at(0).name, QStringLiteral("/s/1.sql"));
        // After a write through the FIFO the name is still a FIFO and was not replaced by a file.
        QCOMPARE(int(Type(fifo)), int(S_IFIFO));
    }

    void aReportThatCannotBeWrittenLeavesNothingBehind()
    {
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        addFile(r, spool, "/s/1.sql", "ok\n");
        QString error;
        // The folder 'missing' does not exist, so the report cannot be created there.
        const QString path = m_dir.path() + "/missing/r.xml";
        QVERIFY(!JUnitReport::Write(path, {{&r, &spool}}, error));
        // The error begins with the fixed refusal text followed by the path, so the user sees
        // which report failed.
        QVERIFY2(error.startsWith("无法写入 JUnit 报告 " + path), qPrintable(error));

        // A folder at the name is refused, before and when writing, and nothing is left beside it.
        QTemporaryDir dir;
        const QString folder = dir.filePath("r.xml");
        QVERIFY(QDir().mkdir(folder));
        // Refusal is the check made before a run; a non-empty text means the path is refused.
        QVERIFY(!JUnitReport::Refusal(folder).isEmpty());
        QVERIFY(!JUnitReport::Write(folder, {{&r, &spool}}, error));
        // Only the folder remains: writing left no temporary file beside it.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{"r.xml"});
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
