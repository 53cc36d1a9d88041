#include "cli/JUnitReport.h"
#include "cli/OutputSpool.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <sys/stat.h>

// The JUnit report on its own: what it keeps of the clients' output, and that whatever the
// clients printed, a CI server's parser can read it.
class TestCliReport : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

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
        if (!f.open(QIODevice::ReadOnly))
            return cases;
        QXmlStreamReader xml(&f);
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"testcase")
                cases << Case{xml.attributes().value("name").toString(), {}, {}};
            else if (xml.name() == u"failure" && !cases.isEmpty())
                cases.last().failure = xml.readElementText();
            else if (xml.name() == u"system-out" && !cases.isEmpty())
                cases.last().out = xml.readElementText();
        }
        if (xml.hasError())
            cases = {Case{QStringLiteral("PARSE ERROR: ") + xml.errorString(), {}, {}}};
        return cases;
    }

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
            f.outputKept += spool.Append(part);
        }
        r.files << f;
    }

private slots:
    void keepsOneMebibytePerFileAndSaysWhatWasLeftOut()
    {
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        QByteArray big(3 * 1024 * 1024, 'x');
        big[0] = 'S';
        addFile(r, spool, "/s/big.sql", big);
        addFile(r, spool, "/s/small.sql", "Table created.\n");
        const QString path = m_dir.path() + "/cap.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const QList<Case> cases = read(path);
        QCOMPARE(cases.size(), 2);
        const QString note = QStringLiteral("客户端共输出 3145728 字节，报告只保留前 1048576 字节");
        QVERIFY(cases.at(0).out.startsWith("S" + QString(1048575, 'x') + "\n"));
        QVERIFY2(cases.at(0).out.contains(note), qPrintable(cases.at(0).out.right(200)));
        QCOMPARE(cases.at(0).out.count('x'), 1048575);
        // The next file's output starts where the cap cut the first one's.
        QCOMPARE(cases.at(1).out, QStringLiteral("Table created.\n"));
    }

    void outputSplitInsideACharacterReadsBackWhole()
    {
        // Three bytes a character: the pieces the report reads the spool in end inside one.
        QString text;
        for (int i = 0; i < 100000; ++i)
            text += QStringLiteral("表");
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        addFile(r, spool, "/s/cn.sql", text.toUtf8(), 1000);
        const QString path = m_dir.path() + "/utf8.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const QList<Case> cases = read(path);
        QCOMPARE(cases.size(), 1);
        QCOMPARE(cases.at(0).out.size(), text.size());
        QVERIFY(cases.at(0).out == text);
    }

    void whateverTheClientPrintedTheReportParses()
    {
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        addFile(r, spool, QStringLiteral("/s/a") + QChar(1) + QStringLiteral("b.sql"),
                QByteArray("ok\x00\x01\x1b[31mred\x7f\n", 14));
        r.files[0].state = FileResult::State::Failed;
        r.files[0].composedText =
            QStringLiteral("ORA-00942: \x02 table\r\n") + QChar(0xD800) + QStringLiteral("]]>");
        const QString path = m_dir.path() + "/ctl.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const QList<Case> cases = read(path);
        QCOMPARE(cases.size(), 1);
        const QChar bad(QChar::ReplacementCharacter);
        QCOMPARE(cases.at(0).name, QStringLiteral("/s/a") + bad + QStringLiteral("b.sql"));
        QCOMPARE(cases.at(0).failure, QStringLiteral("ORA-00942: ") + bad + QStringLiteral(" table\n") + bad +
                                          QStringLiteral("]]>"));
        QCOMPARE(cases.at(0).out, QStringLiteral("ok") + bad + bad + bad + QStringLiteral("[31mred\x7f\n"));
    }

    void aNewReportIsPrivateAnOldOneKeepsItsMode()
    {
        // The clients' output is in it: other users read it no more than the run log.
        const mode_t before = ::umask(022);
        const auto restore = qScopeGuard([before] { ::umask(before); });
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        addFile(r, spool, "/s/1.sql", "secret rows\n");
        const QString path = m_dir.path() + "/mode.xml";
        QString error;
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QCOMPARE(QFile::permissions(path) & 0x7077, owner);
        // Made readable on purpose, it stays so when written again.
        QVERIFY(QFile::setPermissions(path, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
        QVERIFY2(JUnitReport::Write(path, {{&r, &spool}}, error), qPrintable(error));
        QCOMPARE(QFile::permissions(path) & 0x7077, owner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }

    void aReportThatCannotBeWrittenLeavesNothingBehind()
    {
        AccountResult r;
        r.name = "scott@ORCL";
        OutputSpool spool;
        addFile(r, spool, "/s/1.sql", "ok\n");
        QString error;
        QVERIFY(!JUnitReport::Write(m_dir.path() + "/missing/r.xml", {{&r, &spool}}, error));
        QVERIFY2(error.contains("JUnit"), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(TestCliReport)
#include "tst_cli_report.moc"
