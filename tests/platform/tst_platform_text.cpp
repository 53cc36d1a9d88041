/*
 * Checks the text conversions: charset names to Windows code page numbers and back, one-shot
 * encoding and decoding through SystemCodec, and StreamDecoder, which turns pieces of a byte
 * stream into UTF-8 and must carry a character that is cut between pieces. Each data row drives
 * one slot, and rows for GB18030 skip where the system has no conversion for it. The stream tests
 * take SystemCodec's one-shot decode as their reference, so both paths must mark invalid bytes the
 * same way. Windows builds get one more slot, which checks that the current codec follows the
 * active ANSI code page.
 */
#include "platform/CodePageName.h"
#include "platform/StreamDecoder.h"
#include "platform/SystemCodec.h"

#include <QtTest>

#ifdef Q_OS_WIN
#include "platform/CodePageText.h"
#endif

namespace {

// Every iconv here knows GB18030; of the code pages, Wine lacks its one.
bool HasGb18030()
{
#ifdef Q_OS_WIN
    // On Windows the answer depends on whether the code page behind the name can actually be used
    // on this system.
    return CodePageText::IsUsable(CodePageName::ToCodePage("GB18030"));
#else
    // Assumed present elsewhere, so GB18030 rows always run there.
    return true;
#endif
}

} // namespace

// Text in the system's encodings: iconv behind the interfaces on Linux, the code pages of Windows
// when cross-built. Every case holds on both.
class TestPlatformText : public QObject
{
    Q_OBJECT
private slots:
    void codePageNames_data();
    void codePageNames();
    void codePageNamesRoundTrip();
    void codecRoundTrip_data();
    void codecRoundTrip();
    void codecMarksEachInvalidByte_data();
    void codecMarksEachInvalidByte();
    void codecReplacesWhatTheEncodingLacks();
    void streamCutAnywhereReadsAsWhole_data();
    void streamCutAnywhereReadsAsWhole();
    void streamHoldsACutCharacter();
#ifdef Q_OS_WIN
    void activeCodePageIsTheSystemEncoding();
#endif
};

void TestPlatformText::codePageNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<unsigned>("codePage");

    QTest::newRow("UTF-8") << QByteArray("UTF-8") << 65001u;
    QTest::newRow("utf8, any case") << QByteArray("utf8") << 65001u;
    QTest::newRow("GBK") << QByteArray("GBK") << 936u;
    QTest::newRow("cp936") << QByteArray("cp936") << 936u;
    // GB2312 maps to the wider code page 936, so text labelled GB2312 still decodes when it uses
    // characters beyond it.
    QTest::newRow("GB2312 is read as its superset") << QByteArray("GB2312") << 936u;
    QTest::newRow("GB18030") << QByteArray("GB18030") << 54936u;
    QTest::newRow("the C locale's ASCII") << QByteArray("ANSI_X3.4-1968") << 20127u;
    QTest::newRow("ISO-8859-15") << QByteArray("ISO-8859-15") << 28605u;
    QTest::newRow("WINDOWS-1252") << QByteArray("WINDOWS-1252") << 1252u;
    QTest::newRow("CP1252") << QByteArray("CP1252") << 1252u;
    // Blanks around the name are trimmed before it is looked up.
    QTest::newRow("blanks around") << QByteArray(" GBK ") << 936u;
    // Malformed names map to 0, the value for no code page: after CP must come digits only, with
    // no sign, and in range; ISO-8859-16 has no mapping at all.
    QTest::newRow("CP alone") << QByteArray("CP") << 0u;
    QTest::newRow("CP with a sign") << QByteArray("CP+936") << 0u;
    QTest::newRow("CP with letters") << QByteArray("CP93x") << 0u;
    QTest::newRow("CP out of range") << QByteArray("CP70000") << 0u;
    QTest::newRow("ISO-8859 out of range") << QByteArray("ISO-8859-16") << 0u;
    QTest::newRow("unknown") << QByteArray("KLINGON") << 0u;
    QTest::newRow("empty") << QByteArray() << 0u;
}

void TestPlatformText::codePageNames()
{
    QFETCH(QByteArray, name);
    QFETCH(unsigned, codePage);
    QCOMPARE(CodePageName::ToCodePage(name), codePage);
}

void TestPlatformText::codePageNamesRoundTrip()
{
    // FromCodePage gives UTF-8 a name of its own and other pages the CPnnn form; the loop then
    // needs each name only to map back to its number, whatever its spelling.
    QCOMPARE(CodePageName::FromCodePage(65001), QByteArray("UTF-8"));
    QCOMPARE(CodePageName::FromCodePage(936), QByteArray("CP936"));
    for (const unsigned codePage : {437u, 936u, 950u, 1252u, 20127u, 54936u, 65001u})
        QCOMPARE(CodePageName::ToCodePage(CodePageName::FromCodePage(codePage)), codePage);
}

void TestPlatformText::codecRoundTrip_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Each row is checked in both directions with the same bytes; the empty row checks that empty
    // text and empty bytes map to each other.
    QTest::newRow("GBK") << QByteArray("GBK") << "编译错误 ORA-00942"
                         << QByteArray("\xB1\xE0\xD2\xEB\xB4\xED\xCE\xF3 ORA-00942");
    QTest::newRow("CP936") << QByteArray("CP936") << "中文" << QByteArray("\xD6\xD0\xCE\xC4");
    QTest::newRow("GBK beyond GB2312") << QByteArray("GBK") << "們" << QByteArray("\x82\x83");
    QTest::newRow("GB18030") << QByteArray("GB18030") << "中文x" << QByteArray("\xD6\xD0\xCE\xC4x");
    // A character outside the BMP, which QString holds as a surrogate pair and GB18030 writes as
    // four bytes.
    QTest::newRow("GB18030 four bytes") << QByteArray("GB18030") << "a\U00020000b"
                                        << QByteArray("a\x95\x32\x82\x36"
                                                      "b");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << "a中" << QByteArray("a\xE4\xB8\xAD");
    QTest::newRow("empty") << QByteArray("GBK") << QString() << QByteArray();
}

void TestPlatformText::codecRoundTrip()
{
    QFETCH(QByteArray, charset);
    // Checked before the other columns are fetched; QSKIP ends only this row.
    if (charset == "GB18030" && !HasGb18030())
        QSKIP("the system has no code page for GB18030");
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);

    const SystemCodec codec(charset);
    QCOMPARE(codec.encode(text), bytes);
    QCOMPARE(codec.decode(bytes), text);
}

void TestPlatformText::codecMarksEachInvalidByte_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Decoding marks each byte that cannot start or complete a character with one U+FFFD and
    // resumes at the next byte, so a lead byte before a blank loses only itself and the blank
    // survives.
    QTest::newRow("a byte that starts nothing") << QByteArray("GBK")
                                                << QByteArray("a\xFF"
                                                              "b")
                                                << "a\uFFFDb";
    QTest::newRow("a lead byte at the end") << QByteArray("GBK") << QByteArray("\xD6\xD0\xD6") << "中\uFFFD";
    QTest::newRow("a lead byte before a blank") << QByteArray("GBK") << QByteArray("\x81 x") << "\uFFFD x";
    QTest::newRow("two invalid bytes, two marks")
        << QByteArray("GBK") << QByteArray("\xFF\xFF") << "\uFFFD\uFFFD";
    // Only the lead byte of the cut four-byte sequence is marked; the byte after it is ASCII and
    // is read as itself.
    QTest::newRow("half a four-byte character")
        << QByteArray("GB18030") << QByteArray("\xD6\xD0\x81\x30") << "中\uFFFD0";
}

void TestPlatformText::codecMarksEachInvalidByte()
{
    QFETCH(QByteArray, charset);
    if (charset == "GB18030" && !HasGb18030())
        QSKIP("the system has no code page for GB18030");
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(SystemCodec(charset).decode(bytes), text);
}

void TestPlatformText::codecReplacesWhatTheEncodingLacks()
{
    // Thai has no place in GBK: the system conversion puts its default character there.
    QCOMPARE(SystemCodec("GBK").encode(u"a\u0E01b"), QByteArray("a?b"));
}

void TestPlatformText::streamCutAnywhereReadsAsWhole_data()
{
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("GBK") << QByteArray("GBK")
                         << QByteArray(
                                "ORA-00942: \xB1\xED\xBB\xF2\xCA\xD3\xCD\xBC\xB2\xBB\xB4\xE6\xD4\xDA\r\n");
    QTest::newRow("GB18030 four bytes") << QByteArray("GB18030") << QByteArray("x\x95\x32\x82\x36\xD6\xD0y");
    QTest::newRow("GBK with invalid bytes") << QByteArray("GBK") << QByteArray("a\xFF\xD6\xD0\x81 b\xD6");
    QTest::newRow("GB18030 invalid near the end") << QByteArray("GB18030")
                                                  << QByteArray("\xD6\xD0\xFF"
                                                                "ab");
    QTest::newRow("UTF-8") << QByteArray("UTF-8") << QByteArray("a\xE4\xB8\xAD\xF0\xA0\x80\x80\xFFz");
}

void TestPlatformText::streamCutAnywhereReadsAsWhole()
{
    QFETCH(QByteArray, charset);
    if (charset == "GB18030" && !HasGb18030())
        QSKIP("the system has no code page for GB18030");
    QFETCH(QByteArray, bytes);

    // Whole, as one piece.
    QByteArray expected;
    {
        StreamDecoder decoder(charset);
        decoder.Decode(bytes, expected);
        decoder.Finish(expected);
    }
    QCOMPARE(QString::fromUtf8(expected), SystemCodec(charset).decode(bytes));

    // Cut once at every place.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        StreamDecoder decoder(charset);
        QByteArray out;
        decoder.Decode(QByteArrayView(bytes).first(cut), out);
        decoder.Decode(QByteArrayView(bytes).sliced(cut), out);
        decoder.Finish(out);
        QVERIFY2(out == expected,
                 qPrintable(QStringLiteral("cut after %1 bytes: %2").arg(cut).arg(QString::fromUtf8(out))));
    }

    // A byte at a time.
    StreamDecoder decoder(charset);
    QByteArray out;
    for (const char c : bytes)
        decoder.Decode(QByteArrayView(&c, 1), out);
    decoder.Finish(out);
    QCOMPARE(out, expected);
}

void TestPlatformText::streamHoldsACutCharacter()
{
    StreamDecoder decoder("GBK");
    QByteArray out;
    // The trailing lead byte is held back, neither written nor marked, until the next call brings
    // the rest of its character.
    decoder.Decode("a\xD6", out);
    QCOMPARE(out, QByteArray("a"));
    decoder.Decode("\xD0", out);
    QCOMPARE(QString::fromUtf8(out), QStringLiteral("a中"));

    // A stream that ends inside a character marks what it held; the next stream starts afresh.
    decoder.Decode("\xD6", out);
    // Finish marks the held byte and clears it, so the following b decodes on its own instead of
    // pairing with it.
    decoder.Finish(out);
    decoder.Decode("b", out);
    QCOMPARE(QString::fromUtf8(out), QStringLiteral("a中\uFFFDb"));
}

#ifdef Q_OS_WIN
void TestPlatformText::activeCodePageIsTheSystemEncoding()
{
    // Runs only where the ANSI code page is 936, since the expected name and bytes belong to that
    // page.
    if (CodePageText::ActiveCodePage() != 936)
        QSKIP("needs code page 936 as the ANSI code page (under Wine: LC_ALL=zh_CN.UTF-8)");
    const SystemCodec codec = SystemCodec::Current();
    QCOMPARE(codec.charset(), QByteArray("CP936"));
    QCOMPARE(codec.encode(u"中文"), QByteArray("\xD6\xD0\xCE\xC4"));
    QCOMPARE(codec.decode("\xD6\xD0\xCE\xC4"), QStringLiteral("中文"));
}
#endif

QTEST_GUILESS_MAIN(TestPlatformText)
#include "tst_platform_text.moc"
