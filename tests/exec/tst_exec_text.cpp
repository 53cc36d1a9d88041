/*
 * Checks the text handling behind a script run's error report: finding where client error output
 * starts in a chunk, building the message around that spot, and turning raw client bytes into
 * text. Each data-driven slot fills a table in its _data function and compares one call per row.
 * The composing tests take the position from MarkerPosition, so the position and the message it
 * leads to are checked together. OutputScanner is fed the reads one by one to show how a marker
 * split between reads is still found. The codec tests pin named charsets and the locale-following
 * codec.
 */
#include "exec/ErrorComposer.h"
#include "exec/OutputScanner.h"
#include "platform/SystemCodec.h"

#include <QTest>
#include <clocale>

namespace {

// Every composed message ends with this trailer after the marker's text, so each expected message
// appends it.
const QString kTrailer = QStringLiteral("请检查命令或者脚本\r\n");

} // namespace

class TestExecText : public QObject
{
    Q_OBJECT

private slots:
    void take_data();
    void take();
    void crOffset_data();
    void crOffset();
    void markerPosition_data();
    void markerPosition();
    void workedExample();
    void composeShapes_data();
    void composeShapes();
    void markersAcrossReads_data();
    void markersAcrossReads();
    void chunkText_data();
    void chunkText();
    void codecNamed_data();
    void codecNamed();
    void codecFollowsLocale();
};

// Take counts from 1: start 2 and count 3 on "abcdef" give "bcd". A start at or below 0 is taken
// as 1, and a count past the end stops at the end. A start past the end, or a count at or below 0,
// gives an empty string.
void TestExecText::take_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("result");

    QTest::newRow("middle") << "abcdef" << 2 << 3 << "bcd";
    QTest::newRow("count past the end") << "abcdef" << 5 << 10 << "ef";
    QTest::newRow("start 0 counts as 1") << "abcdef" << 0 << 2 << "ab";
    QTest::newRow("negative start counts as 1") << "abcdef" << -1 << 2 << "ab";
    QTest::newRow("start past the end") << "abc" << 4 << 1 << "";
    QTest::newRow("start at the last") << "abc" << 3 << 1 << "c";
    QTest::newRow("count 0") << "abc" << 1 << 0 << "";
    QTest::newRow("negative count") << "abc" << 1 << -5 << "";
}

void TestExecText::take()
{
    QFETCH(QString, s);
    QFETCH(int, start);
    QFETCH(int, count);
    QFETCH(QString, result);
    QCOMPARE(Take(s, start, count), result);
}

// CrOffset gives the 0-based index of the last carriage return, or -1 if there is none: in
// "a\r\nbc\r\n" the two sit at 1 and 5, and 5 is returned.
void TestExecText::crOffset_data()
{
    QTest::addColumn<QString>("s");
    QTest::addColumn<int>("offset");

    QTest::newRow("none") << "abc\n" << -1;
    QTest::newRow("first") << "\rabc" << 0;
    QTest::newRow("last of two") << "a\r\nbc\r\n" << 5;
}

void TestExecText::crOffset()
{
    QFETCH(QString, s);
    QFETCH(int, offset);
    QCOMPARE(CrOffset(s), offset);
}

// MarkerPosition is 1-based, with 0 for no marker. Whatever their order, ORA- outranks SP2-, SP2-
// outranks PLS-, and PLS- outranks a compile warning: in "SP2-0042: x\r\nORA-1" the ORA- starts at
// index 13, so the result is 14. A warning counts only at a line start with "compilation errors"
// (or 编译错误 after 警告:) on that same line; otherwise the search moves on to later lines.
void TestExecText::markerPosition_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<int>("position");

    QTest::newRow("none") << "SQL> select 1 from dual;\r\n" << 0;
    QTest::newRow("ORA") << "ab\r\nORA-00942: table or view does not exist\r\n" << 5;
    QTest::newRow("ORA wins over an earlier SP2") << "SP2-0042: x\r\nORA-1\r\n" << 14;
    QTest::newRow("SP2 wins over an earlier PLS") << "PLS-00103: x\r\nSP2-1\r\n" << 15;
    QTest::newRow("PLS") << "xPLS-00201" << 2;
    QTest::newRow("markers are case-sensitive") << "ora-1 sp2-2 pls-3" << 0;
    QTest::newRow("compile warning") << "\r\nWarning: Procedure created with compilation errors.\r\n\r\n"
                                     << 3;
    QTest::newRow("compile warning, package body")
        << "Package created.\r\n\r\nWarning: Package Body created with compilation errors.\r\n"
        << 21;
    QTest::newRow("compile warning at chunk start")
        << "Warning: Trigger created with compilation errors." << 1;
    QTest::newRow("compile warning in Chinese") << "\r\n警告: 创建的过程带有编译错误。\r\n" << 3;
    QTest::newRow("warning not at a line start") << "x Warning: View created with compilation errors.\r\n"
                                                 << 0;
    QTest::newRow("warning without compilation errors") << "Warning: Oracle is slow\r\n" << 0;
    QTest::newRow("compilation errors on the next line") << "Warning: x\r\ncompilation errors\r\n" << 0;
    QTest::newRow("Chinese warning without 编译错误") << "警告: 其他\r\n" << 0;
    QTest::newRow("PLS wins over a compile warning")
        << "Warning: Function created with compilation errors.\r\nPLS-00103: x\r\n"
        << 53;
    QTest::newRow("second line is the warning")
        << "Warning: other\r\nWarning: Type created with compilation errors.\r\n"
        << 17;
}

void TestExecText::markerPosition()
{
    QFETCH(QString, chunk);
    QFETCH(int, position);
    QCOMPARE(MarkerPosition(chunk), position);
}

// Tracing it: "first", "second", "third*" and "fourth:" with their CR LFs fill indices 0 to 31, so
// ORA- starts at index 32, position 33. The tail runs from there to one short of the 53-character
// end, which drops the final line feed, and then CR LF is added, giving "tail\r\r\n". The clipped
// lines above the marker pin the composer's exact cutting, so any change to it fails here.
void TestExecText::workedExample()
{
    const QString chunk = QStringLiteral("first\r\nsecond\r\nthird*\r\nfourth:\r\nORA-7: sample\r\ntail\r\n");
    QCOMPARE(chunk.size(), 53);
    QCOMPARE(MarkerPosition(chunk), 33);
    const QString expected = QStringLiteral("命令: run demo\r\n"
                                            "t\r\n"
                                            "second\r\n"
                                            "*\r\n"
                                            "fourth\r\n"
                                            "ORA-7: sample\r\n"
                                            "tail\r\r\n") +
                             kTrailer;
    QCOMPARE(ComposeErrorMessage(QStringLiteral("run demo"), chunk, 33), expected);
}

// When nothing stands above the marker on lines ended by CR LF, the two lines before the marker
// come out empty, as the first two rows show.
void TestExecText::composeShapes_data()
{
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QString>("message");

    QTest::newRow("marker first: both context lines empty")
        << "SP2-0310: unable to open file\r\n"
        << QString("命令: a\r\n\r\n\r\nSP2-0310: unable to open file\r\r\n" + kTrailer);
    QTest::newRow("marker at 4: still empty") << "ab\nORA-1\r\n"
                                              << QString("命令: a\r\n\r\n\r\nORA-1\r\r\n" + kTrailer);
    QTest::newRow("no fourth line above")
        << "one\r\ntwo\r\nthree\r\nORA-1: x\r\n"
        << QString("命令: a\r\none\r\no\r\nthre\r\nORA-1: x\r\r\n" + kTrailer);
    // The tail holds at most 512 characters: 7 for "ORA-1: " plus 505 y's, and the rest is dropped
    // before CR LF is added.
    QTest::newRow("tail cut to 512") << "ORA-1: " + QString(600, 'y') + "\r\n"
                                     << QString("命令: a\r\n\r\n\r\nORA-1: " + QString(505, 'y') + "\r\n" +
                                                kTrailer);
    QTest::newRow("compile warning composed like a marker")
        << "\r\nProcedure p.\r\n\r\nWarning: Procedure created with compilation errors.\r\n"
        << QString("命令: a\r\n\r\n.\r\r\nWarning: Procedure created with compilation errors.\r\r\n" +
                   kTrailer);
}

void TestExecText::composeShapes()
{
    QFETCH(QString, chunk);
    QFETCH(QString, message);
    QCOMPARE(ComposeErrorMessage(QStringLiteral("a"), chunk, MarkerPosition(chunk)), message);
}

void TestExecText::markersAcrossReads_data()
{
    // The texts of successive reads; the message is composed from the text named, "" for none.
    QTest::addColumn<QStringList>("reads");
    QTest::addColumn<QString>("composedFrom");
    QTest::addColumn<bool>("sawSp2");

    const QString example =
        QStringLiteral("first\r\nsecond\r\nthird*\r\nfourth:\r\nORA-7: sample\r\ntail\r\n");
    QTest::newRow("one read") << QStringList{example} << example << false;
    // A marker split between reads is found by joining those reads, and the message is built from
    // their joined text as if it were one read.
    QTest::newRow("marker cut after OR: both reads count as one")
        << QStringList{"first\r\nsecond\r\nthird*\r\nfourth:\r\nOR", "A-7: sample\r\ntail\r\n"} << example
        << false;
    QTest::newRow("cut after the first letter")
        << QStringList{"x\r\nP", "LS-00103: y\r\n"} << "x\r\nPLS-00103: y\r\n"
        << false;
    QTest::newRow("cut before the dash") << QStringList{"x\r\nSP2", "-0310: y\r\n"} << "x\r\nSP2-0310: y\r\n"
                                         << true;
    QTest::newRow("marker over three reads")
        << QStringList{"x\r\nO", "R", "A-1: y\r\n"} << "x\r\nORA-1: y\r\n"
        << false;
    QTest::newRow("compile warning cut in its line")
        << QStringList{"a\r\nWarn", "ing: Procedure created with compil", "ation errors.\r\n"}
        << "a\r\nWarning: Procedure created with compilation errors.\r\n"
        << false;
    QTest::newRow("ORA- over the cut wins over a PLS- in the read")
        << QStringList{"x\r\nOR", "A-1: y\r\nPLS-2: z\r\n"} << "x\r\nORA-1: y\r\nPLS-2: z\r\n"
        << false;
    // Without a cut marker each read is composed from by itself, as ever.
    QTest::newRow("a marker in one read stays while later reads hold none")
        << QStringList{"ORA-1: x\r\nmore", " text\r\n"} << "ORA-1: x\r\nmore" << false;
    QTest::newRow("a later marker replaces an earlier one")
        << QStringList{"ORA-1: x\r\n", "ok\r\nPLS-2: y\r\n"} << "ok\r\nPLS-2: y\r\n"
        << false;
    QTest::newRow("a marker at the start of a read is that read's")
        << QStringList{"a\r\nb\r\n", "ORA-1: x\r\n"} << "ORA-1: x\r\n"
        << false;
    QTest::newRow("warning line ended by the next read's break")
        << QStringList{"Warning: View created with compilation errors.", "\r\n"}
        << "Warning: View created with compilation errors." << false;
    // Without its dash, ORA is no marker, so the joined "ORACLE" yields no message at all.
    QTest::newRow("ORACLE over the cut is no marker") << QStringList{"ORA", "CLE\r\n"} << "" << false;
    QTest::newRow("nothing") << QStringList{"a", "b\r\n", ""} << "" << false;
}

void TestExecText::markersAcrossReads()
{
    QFETCH(QStringList, reads);
    QFETCH(QString, composedFrom);
    QFETCH(bool, sawSp2);

    // The scanner decodes each read with this codec and composes with the command "a b", so the
    // expected message is built with the same command.
    OutputScanner watch(QStringLiteral("a b"), SystemCodec("UTF-8"));
    for (const QString& read : reads)
        watch.Feed(read.toUtf8());
    const QString expected = composedFrom.isEmpty() ? QString()
                                                    : ComposeErrorMessage(QStringLiteral("a b"), composedFrom,
                                                                          MarkerPosition(composedFrom));
    QCOMPARE(watch.Message(), expected);
    // SawSp2 reports an SP2- marker seen in any read, even one split across two reads.
    QCOMPARE(watch.SawSp2(), sawSp2);
}

// ChunkText drops zero bytes before it turns bare line feeds into CR LF. In "a\r\0\0\nb\0" the CR
// and LF become neighbours and stay a single pair, giving "a\r\nb"; a lone CR is kept as it is.
void TestExecText::chunkText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    QTest::newRow("bare LF becomes CR LF") << QByteArray("a\nb\n") << "a\r\nb\r\n";
    QTest::newRow("CR LF stays") << QByteArray("a\r\nb") << "a\r\nb";
    QTest::newRow("LF first") << QByteArray("\nx") << "\r\nx";
    QTest::newRow("zero byte dropped, the rest kept") << QByteArray("ok\n\0ORA-1\n", 10) << "ok\r\nORA-1\r\n";
    QTest::newRow("zero byte first") << QByteArray("\0ORA-1", 6) << "ORA-1";
    QTest::newRow("zero bytes between LF and CR") << QByteArray("a\r\0\0\nb\0", 8) << "a\r\nb";
    QTest::newRow("UTF-8 text") << QByteArray("表\n") << "表\r\n";
    QTest::newRow("no line feed") << QByteArray("ORA-1 \r") << "ORA-1 \r";
    QTest::newRow("LF pairs") << QByteArray("\n\n\r\n\n") << "\r\n\r\n\r\n\r\n";
}

void TestExecText::chunkText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(ChunkText(bytes, SystemCodec("UTF-8")), text);
}

void TestExecText::codecNamed_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("UTF-8") << QByteArray("UTF-8") << "a中" << QByteArray("a\xE4\xB8\xAD");
    QTest::newRow("GB18030") << QByteArray("GB18030") << "中文x" << QByteArray("\xD6\xD0\xCE\xC4x");
    QTest::newRow("GBK") << QByteArray("GBK") << "编译错误" << QByteArray("\xB1\xE0\xD2\xEB\xB4\xED\xCE\xF3");
}

// Each charset must encode the text to exactly these bytes and decode them back, so both
// directions are checked.
void TestExecText::codecNamed()
{
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const SystemCodec codec(charset);
    QCOMPARE(codec.encode(text), bytes);
    QCOMPARE(codec.decode(bytes), text);
}

void TestExecText::codecFollowsLocale()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no locale character set: the ANSI code page is checked in tst_platform_text");
#endif
    // The tests run under LC_ALL=C.UTF-8, which QCoreApplication applied at start.
    QCOMPARE(SystemCodec::Current().charset(), QByteArray("UTF-8"));

    // The string setlocale returns can be overwritten by its next call, so it is copied before the
    // locale changes.
    const QByteArray saved = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "C");
    // Current is taken while LC_CTYPE is C, so this codec can represent only ASCII.
    const SystemCodec ascii = SystemCodec::Current();
    const QByteArray encoded = ascii.encode(QStringLiteral("a中b"));
    const QString decoded = ascii.decode(QByteArray("x\xE4y"));
    // The locale is restored before any comparison, since a failing QCOMPARE returns at once and
    // would otherwise leave later tests under C.
    std::setlocale(LC_CTYPE, saved.constData());

    // Unrepresentable characters become '?', one per character; undecodable bytes U+FFFD.
    QCOMPARE(encoded, QByteArray("a?b"));
    QCOMPARE(decoded, QStringLiteral("x\uFFFDy"));
}

QTEST_GUILESS_MAIN(TestExecText)
#include "tst_exec_text.moc"
