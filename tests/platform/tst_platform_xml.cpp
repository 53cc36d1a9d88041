/*
 * Checks that libxml2 reads and writes the Chinese encodings of the saved-connection file, with
 * XmlCodePageHandler registered first so Windows builds have converters, and that
 * SavedConnectionFile carries accounts through set.xml unchanged. Parse, RootText and Dump are
 * thin helpers around libxml2's in-memory parsing and serialising of a single root element r. The
 * reads rows expect a GB2312 document to fail outright on bytes outside GB2312, and the writes
 * rows expect characters an encoding lacks to come out as numeric character references. The file
 * tests fix the exact bytes on disk, a UTF-8 body under a GB2312 declaration, and the capitalised
 * file name.
 */
#include "../login/LoginTestSupport.h"
#include "login/SavedConnectionFile.h"
#include "platform/XmlCodePageHandler.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <memory>

namespace {

struct DocFree
{
    // unique_ptr never hands a null pointer to its deleter, so a failed parse is safe to hold.
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;

const QByteArray kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";

DocPtr Parse(const QByteArray& bytes)
{
    // NONET keeps the parser off the network; NOERROR and NOWARNING silence reports, so a refused
    // document shows only as a null result.
    return DocPtr(xmlReadMemory(bytes.constData(), int(bytes.size()), "test.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

QString RootText(xmlDoc* doc)
{
    // xmlNodeGetContent returns a fresh UTF-8 copy of all text below the root, which must be
    // released with xmlFree.
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    const QString result = QString::fromUtf8(reinterpret_cast<const char*>(text));
    xmlFree(text);
    return result;
}

QByteArray Dump(const QString& text, const char* encoding)
{
    DocPtr doc(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
    xmlNode* root = xmlNewNode(nullptr, reinterpret_cast<const xmlChar*>("r"));
    xmlDocSetRootElement(doc.get(), root);
    // The UTF-8 temporary lives until the end of the full expression, long enough for libxml2 to
    // copy it; markup characters are escaped only when the document is dumped.
    xmlNodeAddContent(root, reinterpret_cast<const xmlChar*>(text.toUtf8().constData()));
    xmlChar* raw = nullptr;
    int size = 0;
    // Format 0 adds no indentation, so the output is the declaration, a newline, the element and a
    // final newline, exactly as the writes rows expect.
    xmlDocDumpFormatMemoryEnc(doc.get(), &raw, &size, encoding, 0);
    const QByteArray bytes(reinterpret_cast<const char*>(raw), size);
    xmlFree(raw);
    return bytes;
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Has the signature of libxml2's generic error callback and drops every message.
void IgnoreMessage(void*, const char*, ...) {}

// Whether libxml2 here converts the encoding. GB2312 and GBK it must; GB18030 needs a code page
// that Wine lacks.
bool Converts(const char* encoding)
{
    // Finds a handler registered by the program or supplied by iconv; it is closed at once, since
    // only its existence matters here.
    xmlCharEncodingHandler* handler = xmlFindCharEncodingHandler(encoding);
    if (!handler)
        return false;
    xmlCharEncCloseFunc(handler);
    return true;
}

QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    // Missing or unreadable files give empty bytes, which then fail the comparison.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace

// The saved-connection file's Chinese encodings in libxml2: through iconv on Linux, through the
// program's own code-page handlers on Windows, where libxml2 has no iconv. Both read and write the
// same bytes.
class TestPlatformXml : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reads_data();
    void reads();
    void writes_data();
    void writes();
    void savedFileIsGb2312BothWays();
    void savedFileReadsUtf8UnderItsDeclaration();
    void capitalisedNameIsReadAndReplacedAsOneFile();
};

void TestPlatformXml::initTestCase()
{
    // Must come before any parse or dump in this case, or Windows builds would have no converters
    // for these encodings.
    XmlCodePageHandler::RegisterOnce();
    // Documents that must fail do; libxml2 need not say so on standard error as well.
    xmlSetGenericErrorFunc(nullptr, IgnoreMessage);
}

void TestPlatformXml::reads_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parses");
    QTest::addColumn<QString>("text");

    const auto row = [](const char* name, const char* encoding, const QByteArray& body, bool parses,
                        const QString& text) {
        // The encoding column is upper-cased for the skip check, while the declaration keeps the
        // row's own spelling, so lower-case names reach the parser.
        QTest::newRow(name) << QByteArray(encoding).toUpper()
                            << QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><r>" + body +
                                   "</r>"
                            << parses << text;
    };
    row("GB2312", "GB2312", "\xD5\xC5\xC8\xFD x", true, "张三 x");
    row("gb2312 in lower case", "gb2312", "\xB7\xFE\xCE\xF1", true, "服务");
    row("GBK beyond GB2312", "GBK", "\x82\x83", true, "們");
    row("GB18030 four bytes", "GB18030", "\x94\x39\xFC\x36", true, "\U0001F600");
    // Bytes outside GB2312, even valid GBK or UTF-8, and a cut character must make the whole parse
    // fail rather than produce replacement marks.
    row("GB2312 refuses GBK's own characters", "GB2312", "\x82\x83", false, {});
    row("GB2312 refuses the user-defined rows", "GB2312", "\xAA\xA1", false, {});
    row("GB2312 refuses UTF-8", "GB2312", "\xE5\xBC\xA0\xE4\xB8\x89", false, {});
    row("GB2312 refuses a cut character", "GB2312", "\xD5", false, {});
}

void TestPlatformXml::reads()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parses);
    QFETCH(QString, text);
    if (encoding == "GB18030" && !Converts("GB18030"))
        QSKIP("libxml2 here has no conversion for GB18030");

    const DocPtr doc = Parse(bytes);
    // Parse gives null on refusal, so the null check alone tells whether the document was
    // accepted.
    QCOMPARE(doc != nullptr, parses);
    if (doc)
        QCOMPARE(RootText(doc.get()), text);
}

void TestPlatformXml::writes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("body");

    // Markup characters come out as entities, while Chinese text stays as encoded bytes.
    QTest::newRow("GB2312") << "张三 <&>" << QByteArray("GB2312")
                            << QByteArray("\xD5\xC5\xC8\xFD &lt;&amp;&gt;");
    // What GB2312 lacks is written as a reference, so the file reads the same everywhere.
    QTest::newRow("GBK's own character as a reference")
        << "們" << QByteArray("GB2312") << QByteArray("&#20497;");
    QTest::newRow("euro sign as a reference") << "\u20AC" << QByteArray("GB2312") << QByteArray("&#8364;");
    QTest::newRow("private use as a reference") << "\uE000" << QByteArray("GB2312") << QByteArray("&#57344;");
    QTest::newRow("emoji as a reference")
        << "a\U0001F600b" << QByteArray("GB2312") << QByteArray("a&#128512;b");
    QTest::newRow("GBK") << "們" << QByteArray("GBK") << QByteArray("\x82\x83");
    QTest::newRow("GB18030 four bytes")
        << "\U0001F600" << QByteArray("GB18030") << QByteArray("\x94\x39\xFC\x36");
}

void TestPlatformXml::writes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, body);
    if (encoding == "GB18030" && !Converts("GB18030"))
        QSKIP("libxml2 here has no conversion for GB18030");

    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"" + encoding + "\"?>\n<r>" + body + "</r>\n";
    QCOMPARE(Dump(text, encoding.constData()), expected);
}

void TestPlatformXml::savedFileIsGb2312BothWays()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The euro sign in the password has no GB2312 bytes, so it must be written as a reference and
    // still read back equal.
    const QList<TDBInfo> accounts = {{"服务", "张三", "密码\u20AC"}, {"ORCL", "scott", "tiger"}};
    SavedConnectionFile::Write(dir.path(), accounts);

    const QByteArray bytes = ReadBytes(QDir(dir.path()).filePath("set.xml"));
    // The exact bytes: the GB2312 declaration, no indentation, one SetInfo per account in list
    // order, and a final newline.
    QCOMPARE(bytes, kDeclaration +
                        "<SetDB><SetInfo><servername>\xB7\xFE\xCE\xF1</servername><username>"
                        "\xD5\xC5\xC8\xFD</username><userpwd>\xC3\xDC\xC2\xEB&#8364;</userpwd></SetInfo>"
                        "<SetInfo><servername>ORCL</servername><username>scott</username><userpwd>tiger"
                        "</userpwd></SetInfo></SetDB>\n");
    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path(), read);
    QCOMPARE(read, accounts);
}

void TestPlatformXml::savedFileReadsUtf8UnderItsDeclaration()
{
    // An editor that saved the file as UTF-8 kept its GB2312 declaration.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteBytes(QDir(dir.path()).filePath("set.xml"),
               kDeclaration +
                   "<SetDB><SetInfo><servername>ORCL</servername><username>\xE5\xBC\xA0\xE4\xB8\x89"
                   "</username><userpwd>x</userpwd></SetInfo></SetDB>\n");
    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path(), read);
    // The UTF-8 name must come back even though, as the reads rows show, a plain GB2312 parse
    // refuses these bytes.
    QCOMPARE(read, (QList<TDBInfo>{{"ORCL", "张三", "x"}}));
}

void TestPlatformXml::capitalisedNameIsReadAndReplacedAsOneFile()
{
    // Older copies wrote Set.xml. Where names ignore case (Windows) it is the very file the
    // writer replaces as set.xml; elsewhere the writer removes it once the new file is in place.
    // Either way one file is left, holding every account.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    WriteBytes(QDir(dir.path()).filePath("Set.xml"),
               kDeclaration + "<SetDB><SetInfo><servername>ORCL</servername><username>\xD5\xC5\xC8\xFD"
                              "</username><userpwd>a</userpwd></SetInfo></SetDB>\n");
    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path(), read);
    QCOMPARE(read, (QList<TDBInfo>{{"ORCL", "张三", "a"}}));

    read.append({"TEST", "李四", "b"});
    SavedConnectionFile::Write(dir.path(), read);
    // Hidden is included, so a hidden temporary file left behind by the writer would also be
    // counted.
    const QStringList names = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(names.size(), 1);
    // Compared ignoring case, since on Windows the remaining file may keep its capital S.
    QCOMPARE(names.first().compare(QLatin1String("set.xml"), Qt::CaseInsensitive), 0);

    QList<TDBInfo> again;
    SavedConnectionFile::ReadInto(dir.path(), again);
    QCOMPARE(again, read);
}

QTEST_GUILESS_MAIN(TestPlatformXml)
#include "tst_platform_xml.moc"
