/*
 * Checks how SQL script bytes are classified as ASCII, UTF-8, UTF-8 with BOM, GBK, GB18030 or
 * unrecognised, and how that result is judged against the client character set named in NLS_LANG.
 * Tables of byte strings drive ScriptEncoding::OfBytes, the incremental Feed/Finish pair fed at
 * every split point, and OfFile on files big enough to be read in several pieces. One test sweeps
 * every one- and two-byte sequence, and the four-byte space near its borders, against Qt's own
 * GB18030 decoder. The rest cover ClientCharset parsing of NLS_LANG, EncodingCheck's per-file
 * mismatch verdicts, its log and mismatch lines, and a file that cannot be read.
 */
#include "TestFiles.h"
#include "checks/ClientCharset.h"
#include "checks/EncodingCheck.h"
#include "checks/ScriptEncoding.h"
#include "platform/SystemCodec.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

namespace {

// Qt's GB18030 where it has one (through ICU or iconv). Without either, as in the Windows build,
// code page 936 gives the GBK part of GB18030 and nothing gives the four-byte forms.
bool HasGb18030Encoder()
{
    // An encoder that is not valid means Qt has no converter under that name; rows that need
    // four-byte forms are added only when this returns true.
    return QStringEncoder("GB18030").isValid();
}

// Returns an empty array when the text cannot be expressed, so callers must not pass characters
// outside GBK on builds where only code page 936 is available.
QByteArray InGb18030(const QString& text)
{
    if (!HasGb18030Encoder()) {
        const SystemCodec gbk("CP936");
        const QByteArray bytes = gbk.encode(text);
        // The round trip is the only failure test on this path: any character that does not come
        // back unchanged after decoding makes the result empty.
        return gbk.decode(bytes) == text ? bytes : QByteArray();
    }
    QStringEncoder encoder("GB18030");
    QByteArray bytes = encoder.encode(text);
    // The bytes produced so far are thrown away on error rather than returned partly encoded.
    return encoder.hasError() ? QByteArray() : bytes;
}

// Prefixed to UTF-8 text it turns Utf8 into Utf8Bom, but only when it sits at offset 0.
const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
// Mixed ASCII and Chinese with line breaks, used in its UTF-8, GBK and GB18030 forms so one text
// exercises each classification.
const QString kChinese = QStringLiteral("-- 月末报表：统计各部门的销售额\nselect '中文' from dual;\n");

// Names compare readably where enum values would print as numbers.
QString Name(ScriptEncoding::Kind kind)
{
    return ScriptEncoding::DisplayName(kind);
}

} // namespace

class TestChecksEncoding : public QObject
{
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    // Reuses the classify table, so every byte string is also checked when delivered in pieces.
    void classifyInPieces_data() { classify_data(); }
    void classifyInPieces();
    void fileReadInPieces_data();
    void fileReadInPieces();
    void decidedOnceNeitherHolds();
    void agreesWithSystemGb18030();
    void displayNames();
    void nlsLang_data();
    void nlsLang();
    void mismatch_data();
    void mismatch();
    void checkLinesForLogAndQuestion();
    void unreadableFileIsNoMismatch();
};

void TestChecksEncoding::classify_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ScriptEncoding::Kind>("kind");

    // Empty input counts as ASCII, not as Unknown.
    QTest::newRow("empty") << QByteArray() << ScriptEncoding::Ascii;
    // The length 27 covers the literal's 26 characters plus its terminating zero byte, so a NUL is
    // among the control bytes that must still count as ASCII.
    QTest::newRow("ASCII with control characters")
        << QByteArray("select 1 from dual;\r\n\t/\n\x01\x7F", 27) << ScriptEncoding::Ascii;
    QTest::newRow("UTF-8 Chinese") << kChinese.toUtf8() << ScriptEncoding::Utf8;
    QTest::newRow("UTF-8 with BOM") << kBom + kChinese.toUtf8() << ScriptEncoding::Utf8Bom;
    QTest::newRow("BOM before ASCII")
        << kBom + QByteArray("select 1 from dual;\n") << ScriptEncoding::Utf8Bom;
    // The same three bytes after "a" are an ordinary UTF-8 character, not a byte order mark.
    QTest::newRow("BOM bytes later are no BOM") << QByteArray("a") + kBom << ScriptEncoding::Utf8;
    QTest::newRow("UTF-8 outside the BMP")
        << QStringLiteral("-- \U0001F600\n").toUtf8() << ScriptEncoding::Utf8;
    // This text holds only GBK characters, so InGb18030 produces it on every build and the row is
    // always added.
    QTest::newRow("GBK Chinese") << InGb18030(kChinese) << ScriptEncoding::Gbk;
    QTest::newRow("GBK literal bytes 中文") << QByteArray("\xD6\xD0\xCE\xC4") << ScriptEncoding::Gbk;
    // C3 A9 is "é" in UTF-8 and one two-byte character in GBK: UTF-8 wins.
    QTest::newRow("valid in both: UTF-8 wins") << QByteArray("-- caf\xC3\xA9\n") << ScriptEncoding::Utf8;
    // Characters outside GBK need four-byte forms, which only a real GB18030 encoder produces;
    // without one InGb18030 would return empty and the row would test the empty case instead.
    if (HasGb18030Encoder()) {
        QTest::newRow("GB18030 four-byte form")
            << InGb18030(QStringLiteral("中文 \u00E0\u0F40 ")) << ScriptEncoding::Gb18030;
        QTest::newRow("GB18030 outside the BMP")
            << InGb18030(QStringLiteral("\U0001F600 中")) << ScriptEncoding::Gb18030;
    }
    // Literal bytes, unlike the rows above, so the borders named in these rows are tested on every
    // build; one step past each border must be Unknown.
    QTest::newRow("GB18030 first four-byte form")
        << QByteArray("\x81\x30\x81\x30") << ScriptEncoding::Gb18030;
    QTest::newRow("GB18030 last BMP form") << QByteArray("\x84\x31\xA4\x39") << ScriptEncoding::Gb18030;
    QTest::newRow("GB18030 past the BMP range") << QByteArray("\x84\x31\xA5\x30") << ScriptEncoding::Unknown;
    QTest::newRow("GB18030 last assigned form") << QByteArray("\xE3\x32\x9A\x35") << ScriptEncoding::Gb18030;
    QTest::newRow("GB18030 past the last") << QByteArray("\xE3\x32\x9A\x36") << ScriptEncoding::Unknown;
    // E9 followed by a space completes neither a UTF-8 nor a GBK sequence.
    QTest::newRow("Latin-1 text") << QByteArray("-- caf\xE9 au lait\n") << ScriptEncoding::Unknown;
    // There is no UTF-16 detection: these two bytes are expected to be Unknown.
    QTest::newRow("bytes FF FE") << QByteArray("\xFF\xFE") << ScriptEncoding::Unknown;
    // 0x80 alone is neither a UTF-8 lead byte nor a GBK lead byte.
    QTest::newRow("byte 80") << QByteArray("a\x80") << ScriptEncoding::Unknown;
    // Encoded surrogates are rejected as UTF-8, and read as GBK the trailing 80 is left alone
    // after a two-byte character.
    QTest::newRow("UTF-8 surrogate") << QByteArray("\xED\xA0\x80") << ScriptEncoding::Unknown;
    // E4 B8 is the start of a UTF-8 character and a whole GBK one.
    QTest::newRow("UTF-8 cut at the end")
        << QStringLiteral("中文").toUtf8() + "\xE4\xB8" << ScriptEncoding::Gbk;
    // A GBK lead byte with nothing after it is incomplete in every candidate, so the result is
    // Unknown rather than the ASCII of the prefix.
    QTest::newRow("lead byte at the end") << QByteArray("select 1;\xE4") << ScriptEncoding::Unknown;
    // D6 D0 is a whole GBK character; the three bytes after it begin a four-byte form that never
    // completes.
    QTest::newRow("four-byte form cut at the end")
        << QByteArray("\xD6\xD0\x81\x30\x81") << ScriptEncoding::Unknown;
    // One invalid byte anywhere overrides whatever the bytes before it showed.
    QTest::newRow("invalid after valid UTF-8") << kChinese.toUtf8() + "\xFF" << ScriptEncoding::Unknown;
    QTest::newRow("invalid after valid GBK") << InGb18030(kChinese) + "\xFF" << ScriptEncoding::Unknown;
}

void TestChecksEncoding::classify()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ScriptEncoding::Kind, kind);
    QCOMPARE(Name(ScriptEncoding::OfBytes(bytes)), Name(kind));
}

void TestChecksEncoding::classifyInPieces()
{
    // Split at every place, and fed a byte at a time: a sequence across pieces is one sequence.
    QFETCH(QByteArray, bytes);
    QFETCH(ScriptEncoding::Kind, kind);
    // cut runs from 0 up to and including the size, so both an empty first piece and an empty
    // second piece are fed.
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        // Each cut gets its own ScriptEncoding, so no state carries over from the previous cut.
        ScriptEncoding encoding;
        encoding.Feed(QByteArrayView(bytes).first(cut));
        encoding.Feed(QByteArrayView(bytes).sliced(cut));
        QVERIFY2(encoding.Finish() == kind, qPrintable(QStringLiteral("cut at %1").arg(cut)));
    }
    ScriptEncoding encoding;
    // Feeding one byte per call makes every multi-byte sequence span calls, so whatever partial
    // sequence state the class carries is exercised at each position.
    for (char c : bytes)
        encoding.Feed(QByteArrayView(&c, 1));
    QCOMPARE(Name(encoding.Finish()), Name(kind));
}

void TestChecksEncoding::fileReadInPieces_data()
{
    // A file is read in pieces of 64 KiB: a character across the first border, and one far behind it.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<ScriptEncoding::Kind>("kind");
    // 65535 filler bytes put the next character's first byte at the last position of the first 64
    // KiB piece, so its remaining bytes fall in the second piece.
    const QByteArray lead(65535, 'x');
    // 200000 bytes run past three full 64 KiB pieces (196608 bytes), so whatever follows is read
    // only in the fourth piece.
    const QByteArray large(200000, 'x');
    QTest::newRow("UTF-8 across the border") << lead + QStringLiteral("中").toUtf8() << ScriptEncoding::Utf8;
    QTest::newRow("GBK across the border") << lead + InGb18030(QStringLiteral("中")) << ScriptEncoding::Gbk;
    QTest::newRow("four-byte form across the border")
        << lead + QByteArray("\x81\x30\x81\x30") << ScriptEncoding::Gb18030;
    QTest::newRow("ASCII only, large") << large << ScriptEncoding::Ascii;
    QTest::newRow("GBK far behind") << large + InGb18030(QStringLiteral("中文")) << ScriptEncoding::Gbk;
    // C3 A9 reads in both; only the GBK far behind tells.
    QTest::newRow("valid in both, then GBK far behind")
        << QByteArray("\xC3\xA9") + large + InGb18030(QStringLiteral("中文")) << ScriptEncoding::Gbk;
    // A BOM does not settle the result: an invalid byte far behind it still makes the file
    // Unknown.
    QTest::newRow("BOM, then invalid far behind") << kBom + large + "\xFF" << ScriptEncoding::Unknown;
}

void TestChecksEncoding::fileReadInPieces()
{
    QFETCH(QByteArray, bytes);
    QFETCH(ScriptEncoding::Kind, kind);
    QTemporaryDir dir;
    const QString path = WriteTestFile(dir.filePath("a.sql"), bytes);
    // The error starts non-empty so the test can see that a successful read leaves it unchanged.
    QString error = QStringLiteral("untouched");
    const std::optional<ScriptEncoding::Kind> got = ScriptEncoding::OfFile(path, &error);
    QVERIFY(got.has_value());
    QCOMPARE(Name(*got), Name(kind));
    QCOMPARE(error, QStringLiteral("untouched"));
}

void TestChecksEncoding::decidedOnceNeitherHolds()
{
    ScriptEncoding encoding;
    // After ASCII followed by GBK, UTF-8 is ruled out but GBK still holds, so nothing is decided
    // yet.
    encoding.Feed(QByteArray(1000, 'a') + InGb18030(QStringLiteral("中文")));
    QVERIFY(!encoding.IsDecided());
    // 0xFF is valid in no candidate, so from here on the result is fixed as Unknown.
    encoding.Feed(QByteArray("\xFF"));
    QVERIFY(encoding.IsDecided());
    // Bytes fed after the decision are expected to be ignored.
    encoding.Feed(QByteArray("more text that cannot change it"));
    QCOMPARE(Name(encoding.Finish()), Name(ScriptEncoding::Unknown));
}

void TestChecksEncoding::agreesWithSystemGb18030()
{
    // The structure checked by hand must take exactly what the system's converter decodes: every
    // one- and two-byte sequence, and the four-byte space around its borders.
    QStringDecoder probe("GB18030");
    if (!probe.isValid())
        QSKIP("Qt was built without a GB18030 converter (no ICU)");
    const auto systemTakes = [](const QByteArray& bytes) {
        QStringDecoder decoder("GB18030");
        // A line break after the end makes an incomplete sequence at the end an error.
        const QString text = decoder.decode(bytes + '\n');
        return !decoder.hasError();
    };
    // The same trailing line break for UTF-8, so a cut-off UTF-8 sequence is not counted as valid.
    const auto utf8 = [](const QByteArray& bytes) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(bytes + '\n');
        return !decoder.hasError();
    };
    // Empty when the classification agrees, else what differs.
    const auto differs = [&](const QByteArray& bytes, bool fourByte) {
        const bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return c >= 0; });
        // The expected kind follows the classifier's order of preference: ASCII, then UTF-8, then
        // GBK or GB18030, so bytes valid in both UTF-8 and GBK expect Utf8.
        const ScriptEncoding::Kind expected = ascii                 ? ScriptEncoding::Ascii
                                              : utf8(bytes)         ? ScriptEncoding::Utf8
                                              : !systemTakes(bytes) ? ScriptEncoding::Unknown
                                              : fourByte            ? ScriptEncoding::Gb18030
                                                                    : ScriptEncoding::Gbk;
        const ScriptEncoding::Kind got = ScriptEncoding::OfBytes(bytes);
        return got == expected ? QString()
                               : QStringLiteral("%1: %2, the system's converter says %3")
                                     .arg(QString::fromLatin1(bytes.toHex(' ')), Name(got), Name(expected));
    };
    QStringList differences;
    // All 256 single bytes, and for each lead all 256 second bytes, 65536 pairs in all.
    for (int a = 0; a < 256; ++a) {
        differences << differs(QByteArray(1, char(a)), false);
        for (int b = 0; b < 256; ++b)
            differences << differs(QByteArray{1, char(a)} + char(b), false);
    }
    // Leads at and around the borders of the four-byte space; with second and fourth bytes
    // 0x30–0x39 and third bytes 0x81–0xFE, each lead gives 10 × 126 × 10 = 12600 sequences.
    for (int a : {0x81, 0x82, 0x84, 0x85, 0x8F, 0x90, 0x91, 0xE3, 0xE4, 0xFE})
        for (int b = 0x30; b <= 0x39; ++b)
            for (int c = 0x81; c <= 0xFE; ++c)
                for (int d = 0x30; d <= 0x39; ++d)
                    differences << differs(QByteArray{1, char(a)} + char(b) + char(c) + char(d), true);
    // differs returns an empty string on agreement, so removing those leaves only the
    // disagreements.
    differences.removeAll(QString());
    // Only the first 20 differences are printed, so a systematic disagreement does not flood the
    // output.
    QVERIFY2(differences.isEmpty(), qPrintable(differences.mid(0, 20).join('\n')));
}

void TestChecksEncoding::displayNames()
{
    const QStringList names{Name(ScriptEncoding::Ascii),   Name(ScriptEncoding::Utf8),
                            Name(ScriptEncoding::Utf8Bom), Name(ScriptEncoding::Gbk),
                            Name(ScriptEncoding::Gb18030), Name(ScriptEncoding::Unknown)};
    // These exact strings are also embedded in the log lines checked in
    // checkLinesForLogAndQuestion.
    QCOMPARE(names, (QStringList{"纯ASCII", "UTF-8", "UTF-8（带BOM）", "GBK", "GB18030", "无法识别"}));
}

void TestChecksEncoding::nlsLang_data()
{
    QTest::addColumn<QString>("nlsLang");
    QTest::addColumn<ClientCharset::Kind>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("defaulted");
    QTest::addColumn<QString>("display");

    // When NLS_LANG names no character set, US7ASCII is assumed, defaulted is true, and the
    // display says that it is the default rather than naming the kind.
    const QString byDefault = QStringLiteral("US7ASCII（NLS_LANG未指定字符集时客户端的默认值）");
    QTest::newRow("unset") << QString() << ClientCharset::Ascii << "US7ASCII" << true << byDefault;
    // An empty but non-null string must behave like an unset variable.
    QTest::newRow("empty") << QString("") << ClientCharset::Ascii << "US7ASCII" << true << byDefault;
    QTest::newRow("no character set")
        << "AMERICAN_AMERICA" << ClientCharset::Ascii << "US7ASCII" << true << byDefault;
    // A dot with nothing after it names no character set either.
    QTest::newRow("nothing after the dot")
        << "AMERICAN_AMERICA." << ClientCharset::Ascii << "US7ASCII" << true << byDefault;
    QTest::newRow("US7ASCII named") << "AMERICAN_AMERICA.US7ASCII" << ClientCharset::Ascii << "US7ASCII"
                                    << false << "US7ASCII（纯ASCII）";
    QTest::newRow("AL32UTF8") << "AMERICAN_AMERICA.AL32UTF8" << ClientCharset::Utf8 << "AL32UTF8" << false
                              << "AL32UTF8（UTF-8）";
    // The character set is matched without regard to case and reported in upper case; the language
    // part may contain blanks.
    QTest::newRow("lower case, blank in the language")
        << "SIMPLIFIED CHINESE_CHINA.al32utf8" << ClientCharset::Utf8 << "AL32UTF8" << false
        << "AL32UTF8（UTF-8）";
    // Only the part after the dot matters; an empty language and territory are accepted.
    QTest::newRow("UTF8, character set only")
        << ".UTF8" << ClientCharset::Utf8 << "UTF8" << false << "UTF8（UTF-8）";
    QTest::newRow("ZHS16GBK") << "SIMPLIFIED CHINESE_CHINA.ZHS16GBK" << ClientCharset::Gbk << "ZHS16GBK"
                              << false << "ZHS16GBK（GBK）";
    QTest::newRow("ZHS32GB18030") << "SIMPLIFIED CHINESE_CHINA.ZHS32GB18030" << ClientCharset::Gb18030
                                  << "ZHS32GB18030" << false << "ZHS32GB18030（GB18030）";
    // Sets outside the recognised ones are NoCheck, and scripts under them are never reported.
    QTest::newRow("another character set") << "AMERICAN_AMERICA.WE8ISO8859P1" << ClientCharset::NoCheck
                                           << "WE8ISO8859P1" << false << "WE8ISO8859P1（不检查脚本编码）";
    // A GB2312 set is NoCheck as well, not treated as GBK.
    QTest::newRow("GB2312 is not checked")
        << "SIMPLIFIED CHINESE_CHINA.ZHS16CGB231280" << ClientCharset::NoCheck << "ZHS16CGB231280" << false
        << "ZHS16CGB231280（不检查脚本编码）";
}

void TestChecksEncoding::nlsLang()
{
    QFETCH(QString, nlsLang);
    QFETCH(ClientCharset::Kind, kind);
    QFETCH(QString, name);
    QFETCH(bool, defaulted);
    QFETCH(QString, display);
    const ClientCharset charset = ClientCharset::FromNlsLang(nlsLang);
    QCOMPARE(int(charset.kind), int(kind));
    QCOMPARE(charset.name, name);
    QCOMPARE(charset.defaulted, defaulted);
    QCOMPARE(charset.DisplayName(), display);
}

void TestChecksEncoding::mismatch_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("nlsLang");
    QTest::addColumn<bool>("mismatch");

    const QByteArray gbk = InGb18030(kChinese);
    const QByteArray gb18030 = InGb18030(kChinese + QStringLiteral("\u0F40"));
    const QByteArray utf8 = kChinese.toUtf8();
    const QByteArray ascii = "select 1 from dual;\n";
    const QString al32utf8 = QStringLiteral("SIMPLIFIED CHINESE_CHINA.AL32UTF8");
    const QString zhs16gbk = QStringLiteral("SIMPLIFIED CHINESE_CHINA.ZHS16GBK");
    const QString zhs32gb18030 = QStringLiteral("SIMPLIFIED CHINESE_CHINA.ZHS32GB18030");

    QTest::newRow("GBK under AL32UTF8") << gbk << al32utf8 << true;
    // Without NLS_LANG the client set defaults to US7ASCII, so any non-ASCII script mismatches.
    QTest::newRow("GBK without NLS_LANG") << gbk << QString() << true;
    QTest::newRow("GBK under ZHS16GBK") << gbk << zhs16gbk << false;
    // Pure ASCII is accepted under every checked set, and under the default.
    QTest::newRow("ASCII under AL32UTF8") << ascii << al32utf8 << false;
    QTest::newRow("ASCII without NLS_LANG") << ascii << QString() << false;
    QTest::newRow("ASCII under ZHS16GBK") << ascii << zhs16gbk << false;
    // An empty file classifies as ASCII and so never mismatches.
    QTest::newRow("empty without NLS_LANG") << QByteArray() << QString() << false;
    // GBK scripts are accepted under GB18030, whose one- and two-byte part is GBK.
    QTest::newRow("GBK under ZHS32GB18030: a part of it") << gbk << zhs32gb18030 << false;
    if (HasGb18030Encoder()) {
        QTest::newRow("GB18030 under ZHS32GB18030") << gb18030 << zhs32gb18030 << false;
        // The reverse does not hold: four-byte forms are not GBK.
        QTest::newRow("GB18030 under ZHS16GBK") << gb18030 << zhs16gbk << true;
    }
    QTest::newRow("UTF-8 under AL32UTF8") << utf8 << al32utf8 << false;
    // UTF-8 with a BOM matches a UTF-8 client set.
    QTest::newRow("UTF-8 with BOM under UTF8") << kBom + utf8 << "AMERICAN_AMERICA.UTF8" << false;
    QTest::newRow("UTF-8 under ZHS16GBK") << utf8 << zhs16gbk << true;
    QTest::newRow("UTF-8 under ZHS32GB18030") << utf8 << zhs32gb18030 << true;
    QTest::newRow("UTF-8 under US7ASCII") << utf8 << "AMERICAN_AMERICA.US7ASCII" << true;
    // A BOM turns otherwise ASCII text into Utf8Bom, which the default US7ASCII client does not
    // accept.
    QTest::newRow("BOM alone without NLS_LANG") << kBom + ascii << QString() << true;
    // Unknown mismatches every checked set.
    QTest::newRow("unknown under AL32UTF8") << QByteArray("caf\xE9 ") << al32utf8 << true;
    QTest::newRow("unknown without NLS_LANG") << QByteArray("caf\xE9 ") << QString() << true;
    // A NoCheck set never produces a mismatch, whatever the bytes.
    QTest::newRow("unknown under an unchecked charset")
        << QByteArray("caf\xE9 ") << "AMERICAN_AMERICA.WE8ISO8859P1" << false;
    QTest::newRow("GBK under an unchecked charset") << gbk << "AMERICAN_AMERICA.WE8MSWIN1252" << false;
}

void TestChecksEncoding::mismatch()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, nlsLang);
    QFETCH(bool, mismatch);
    QTemporaryDir dir;
    // A non-ASCII file name checks that the path reaches the result unchanged.
    const QString path = WriteTestFile(dir.filePath("报表.sql"), bytes);
    const EncodingCheck check = EncodingCheck::Run({path}, ClientCharset::FromNlsLang(nlsLang));
    QCOMPARE(check.files.size(), 1);
    QCOMPARE(check.files[0].path, path);
    // The check's verdict for a file must agree with OfBytes on the same bytes.
    QCOMPARE(Name(check.files[0].encoding), Name(ScriptEncoding::OfBytes(bytes)));
    QCOMPARE(check.mismatches.size(), mismatch ? 1 : 0);
    if (mismatch) {
        QCOMPARE(check.mismatches[0].path, path);
        // The mismatch entry repeats the encoding found for the file.
        QCOMPARE(Name(check.mismatches[0].encoding), Name(check.files[0].encoding));
    }
}

void TestChecksEncoding::checkLinesForLogAndQuestion()
{
    QTemporaryDir dir;
    // Files are listed in the order passed to Run, and the log is expected to follow that order.
    const QString gbk = WriteTestFile(dir.filePath("1_报表.sql"), InGb18030(kChinese));
    const QString ascii = WriteTestFile(dir.filePath("2_ddl.sql"), "create table t(a number);\n");
    const QString utf8 = WriteTestFile(dir.filePath("3_data.sql"), kChinese.toUtf8());
#ifdef Q_OS_WIN
    // Windows names hold no control characters; how one is shown is checked where they exist.
    const QString oddName = QStringLiteral("4_odd.sql");
    const QString oddShown = oddName;
#else
    // A line break in a file name must not split a log line; it is expected to be shown as
    // backslash and n.
    const QString oddName = QStringLiteral("4_a\nb.sql");
    const QString oddShown = QStringLiteral("4_a\\nb.sql");
#endif
    const QString odd = WriteTestFile(dir.filePath(oddName), "caf\xE9 ");
    const EncodingCheck check =
        EncodingCheck::Run({gbk, ascii, utf8, odd}, ClientCharset::FromNlsLang("AMERICAN_AMERICA.AL32UTF8"));

    // The first entry names the client set; then one entry per file, with mismatching files
    // marked.
    QCOMPARE(check.LogLines(), (QStringList{
                                   "客户端字符集: AL32UTF8（UTF-8）",
                                   "脚本编码: GBK（与客户端字符集不符）: " + gbk,
                                   "脚本编码: 纯ASCII: " + ascii,
                                   "脚本编码: UTF-8: " + utf8,
                                   "脚本编码: 无法识别（与客户端字符集不符）: " + dir.filePath(oddShown),
                               }));
    // Only the mismatching files, each with its kind and the client set.
    QCOMPARE(check.MismatchLines(), (QStringList{
                                        gbk + "：GBK，客户端字符集为 AL32UTF8",
                                        dir.filePath(oddShown) + "：无法识别，客户端字符集为 AL32UTF8",
                                    }));
}

void TestChecksEncoding::unreadableFileIsNoMismatch()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.sql");
    QString error;
    // A missing file gives no kind and an error that names the path.
    QVERIFY(!ScriptEncoding::OfFile(missing, &error).has_value());
    QVERIFY2(error.startsWith("无法读取" + missing + "："), qPrintable(error));

    // An unread file is listed with its error but is never a mismatch, even under the default
    // US7ASCII client.
    const EncodingCheck check = EncodingCheck::Run({missing}, ClientCharset::FromNlsLang(QString()));
    QCOMPARE(check.files.size(), 1);
    QCOMPARE(check.files[0].error, error);
    QVERIFY(check.mismatches.isEmpty());
    // Index 1 is the file's entry, after the client set at index 0; value() gives an empty string
    // if it is absent, so the comparison fails instead of reading past the end.
    QCOMPARE(check.LogLines().value(1), "脚本编码: 未检查（" + error + "）: " + missing);
}

QTEST_GUILESS_MAIN(TestChecksEncoding)
#include "tst_checks_encoding.moc"
