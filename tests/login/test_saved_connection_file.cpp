#include "LoginTestSupport.h"
#include "app/TolmarshError.h"
#include "login/SavedConnectionFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList FolderEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// "张三" in GB2312.
const QByteArray kZhangSanGb2312 = QByteArray::fromHex("d5c5c8fd");

} // namespace

class TestSavedConnectionFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void writesCompactGb2312();
    void readsHandEditedFiles_data();
    void readsHandEditedFiles();
    void malformedFileIsReportedAndLeavesListAlone_data();
    void malformedFileIsReportedAndLeavesListAlone();
    void readAppendsAfterExistingEntries();
    void noFileReadsNothing();
    void choosesBetweenTheTwoNames_data();
    void choosesBetweenTheTwoNames();
    void writeReplacesStaleCapitalisedFile();
    void failedWriteLeavesOldFileWhole();
    void controlCharacterIsRefusedBeforeTheFileIsTouched();
    void writeIntoMissingFolderFails();
};

void TestSavedConnectionFile::roundTrip_data()
{
    QTest::addColumn<QList<TDBInfo>>("list");
    QTest::newRow("empty") << QList<TDBInfo>{};
    QTest::newRow("several in order") << QList<TDBInfo>{
        {"ORCL", "scott", "tiger"}, {"PROD", "system", "manager"}, {"ORCL", "scott", "other"}};
    QTest::newRow("xml specials") << QList<TDBInfo>{{"a<b>c", "x&y", "p\"w'd&amp;<![CDATA[]]>"}};
    QTest::newRow("outside gb2312") << QList<TDBInfo>{{"EURO\u20AC", "emoji\U0001F600", "\u00E9t\u00E9"}};
    QTest::newRow("chinese") << QList<TDBInfo>{{"服务", "张三", "密码"}};
    QTest::newRow("blanks and controls kept") << QList<TDBInfo>{{" ORCL ", "a\tb", "line\r\nbreak "}};
    QTest::newRow("empty values") << QList<TDBInfo>{{"", "", ""}, {"ORCL", "scott", ""}};
}

void TestSavedConnectionFile::roundTrip()
{
    QFETCH(QList<TDBInfo>, list);
    QTemporaryDir dir;
    SavedConnectionFile::Write(dir.path() + "/", list);
    QCOMPARE(FolderEntries(dir.path()), QStringList{"set.xml"});

    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path() + "/", read);
    QCOMPARE(read, list);
}

void TestSavedConnectionFile::writesCompactGb2312()
{
    QTemporaryDir dir;
    SavedConnectionFile::Write(dir.path(), {{"ORCL", "SCOTT", "tiger"}, {"库", "张三", "a<&>\u20AC"}});
    const QByteArray bytes = ReadBytes(dir.filePath("set.xml"));

    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
                                "<SetDB><SetInfo><servername>ORCL</servername><username>SCOTT</username>"
                                "<userpwd>tiger</userpwd></SetInfo><SetInfo><servername>\xbf\xe2</servername>"
                                "<username>" +
                                kZhangSanGb2312 +
                                "</username><userpwd>a&lt;&amp;&gt;&#8364;</userpwd></SetInfo></SetDB>\n";
    QCOMPARE(bytes, expected);
}

void TestSavedConnectionFile::readsHandEditedFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<TDBInfo>>("expected");

    const QList<TDBInfo> scottAndSystem{{"ORCL", "scott", "tiger"}, {"PROD", "system", "manager"}};
    QTest::newRow("indented") << QByteArray(
                                     "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                     "<SetDB>\r\n  <SetInfo>\r\n    <servername>ORCL</servername>\r\n"
                                     "    <username>scott</username>\r\n    <userpwd>tiger</userpwd>\r\n"
                                     "  </SetInfo>\n\t<SetInfo>\n<servername>PROD</servername>"
                                     "<username>system</username><userpwd>manager</userpwd></SetInfo>\n"
                                     "</SetDB>\n")
                              << scottAndSystem;
    QTest::newRow("reordered and extra elements")
        << QByteArray("<SetDB><SetInfo><userpwd>tiger</userpwd><port>1521</port><username>scott</username>"
                      "<servername>ORCL</servername></SetInfo><SetInfo><username>system</username>"
                      "<servername>PROD</servername><userpwd>manager</userpwd></SetInfo></SetDB>")
        << scottAndSystem;
    QTest::newRow("foreign root and entry names")
        << QByteArray(
               "<Accounts><a><servername>ORCL</servername><username>scott</username>"
               "<userpwd>tiger</userpwd></a><b><servername>PROD</servername><username>system</username>"
               "<userpwd>manager</userpwd></b></Accounts>")
        << scottAndSystem;
    QTest::newRow("comment, processing instruction and stray text skipped")
        << QByteArray("<SetDB><!-- first --><SetInfo><servername>ORCL</servername><username>scott</username>"
                      "<userpwd>tiger</userpwd></SetInfo>stray<?note x?><!-- second --><SetInfo>"
                      "<servername>PROD</servername><username>system</username><userpwd>manager</userpwd>"
                      "</SetInfo></SetDB>")
        << scottAndSystem;
    QTest::newRow("empty and missing elements read as empty")
        << QByteArray(
               "<SetDB><SetInfo><servername/><username>scott</username></SetInfo>"
               "<SetInfo><servername>PROD</servername><username></username><userpwd>m</userpwd></SetInfo>"
               "<SetInfo/></SetDB>")
        << QList<TDBInfo>{{"", "scott", ""}, {"PROD", "", "m"}, {"", "", ""}};
    QTest::newRow("names compared exactly, first match wins")
        << QByteArray("<SetDB><SetInfo><ServerName>X</ServerName><servername>ORCL</servername>"
                      "<servername>LATER</servername><username>scott</username><userpwd>tiger</userpwd>"
                      "</SetInfo></SetDB>")
        << QList<TDBInfo>{{"ORCL", "scott", "tiger"}};
    QTest::newRow("values taken exactly as read")
        << QByteArray("<SetDB><SetInfo><servername> ORCL\n</servername><username>&lt;a&amp;b&gt;</username>"
                      "<userpwd><![CDATA[x<y]]>&#8364;</userpwd></SetInfo></SetDB>")
        << QList<TDBInfo>{{" ORCL\n", "<a&b>", "x<y\u20AC"}};
    QTest::newRow("declared utf-8")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SetDB><SetInfo><servername>库</servername>"
                      "<username>张三</username><userpwd>密码</userpwd></SetInfo></SetDB>")
        << QList<TDBInfo>{{"库", "张三", "密码"}};
    QTest::newRow("declared gb2312 with its own bytes")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"GB2312\"?><SetDB><SetInfo><servername>ORCL</servername>"
               "<username>" +
               kZhangSanGb2312 + "</username><userpwd>pw</userpwd></SetInfo></SetDB>")
        << QList<TDBInfo>{{"ORCL", "张三", "pw"}};
    QTest::newRow("declared latin-1")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SetDB><SetInfo><username>caf\xe9</username>"
               "</SetInfo></SetDB>")
        << QList<TDBInfo>{{"", "caf\u00E9", ""}};
    QTest::newRow("empty root") << QByteArray("<SetDB/>") << QList<TDBInfo>{};
}

void TestSavedConnectionFile::readsHandEditedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<TDBInfo>, expected);
    QTemporaryDir dir;
    WriteBytes(dir.filePath("Set.xml"), content);

    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path() + "/", read);
    QCOMPARE(read, expected);
}

void TestSavedConnectionFile::malformedFileIsReportedAndLeavesListAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("detail");
    QTest::newRow("unclosed entry") << QByteArray("<?xml version=\"1.0\"?>\n<SetDB>\n<SetInfo>\n</SetDB>\n")
                                    << QString("第5行");
    QTest::newRow("bare ampersand") << QByteArray("<SetDB><SetInfo><userpwd>a&b</userpwd></SetInfo></SetDB>")
                                    << QString("第1行");
    QTest::newRow("empty file") << QByteArray() << QString("Document is empty");
    QTest::newRow("two roots") << QByteArray("<SetDB/><SetDB/>") << QString("Extra content");
    QTest::newRow("unknown encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"NO-SUCH-CHARSET\"?><SetDB/>") << QString("encoding");
}

void TestSavedConnectionFile::malformedFileIsReportedAndLeavesListAlone()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    const QString path = dir.filePath("set.xml");
    WriteBytes(path, content);

    QList<TDBInfo> list{{"KEEP", "kept", "pw"}};
    try {
        SavedConnectionFile::ReadInto(dir.path(), list);
        QFAIL("a malformed file was accepted");
    } catch (const TolmarshError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(detail, Qt::CaseInsensitive), qPrintable(e.message()));
    }
    QCOMPARE(list, (QList<TDBInfo>{{"KEEP", "kept", "pw"}}));
    QCOMPARE(ReadBytes(path), content);
}

void TestSavedConnectionFile::readAppendsAfterExistingEntries()
{
    QTemporaryDir dir;
    SavedConnectionFile::Write(dir.path(), {{"B", "b", "2"}});
    QList<TDBInfo> list{{"A", "a", "1"}};
    SavedConnectionFile::ReadInto(dir.path(), list);
    QCOMPARE(list, (QList<TDBInfo>{{"A", "a", "1"}, {"B", "b", "2"}}));
}

void TestSavedConnectionFile::noFileReadsNothing()
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("set.xml"); // a folder of that name is not the file
    QList<TDBInfo> list;
    SavedConnectionFile::ReadInto(dir.path(), list);
    QVERIFY(list.isEmpty());
    QVERIFY(SavedConnectionFile::ExistingPath(dir.path()).isEmpty());
}

void TestSavedConnectionFile::choosesBetweenTheTwoNames_data()
{
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("capitalised");
    QTest::addColumn<QString>("expectedUser");
    QTest::newRow("only Set.xml") << false << true << "capital";
    QTest::newRow("only set.xml") << true << false << "lower";
    QTest::newRow("both: the writer's name wins") << true << true << "lower";
}

void TestSavedConnectionFile::choosesBetweenTheTwoNames()
{
    QFETCH(bool, lower);
    QFETCH(bool, capitalised);
    QFETCH(QString, expectedUser);
    QTemporaryDir dir;
    if (lower)
        WriteBytes(dir.filePath("set.xml"), "<SetDB><SetInfo><username>lower</username></SetInfo></SetDB>");
    if (capitalised)
        WriteBytes(dir.filePath("Set.xml"), "<SetDB><SetInfo><username>capital</username></SetInfo></SetDB>");

    QList<TDBInfo> list;
    SavedConnectionFile::ReadInto(dir.path(), list);
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().UserName, expectedUser);
}

void TestSavedConnectionFile::writeReplacesStaleCapitalisedFile()
{
    QTemporaryDir dir;
    WriteBytes(dir.filePath("Set.xml"), "<SetDB><SetInfo><username>old</username></SetInfo></SetDB>");
    QList<TDBInfo> list;
    SavedConnectionFile::ReadInto(dir.path(), list);
    list.append({"ORCL", "new", "pw"});

    SavedConnectionFile::Write(dir.path(), list);
    QCOMPARE(FolderEntries(dir.path()), QStringList{"set.xml"});
    QList<TDBInfo> reread;
    SavedConnectionFile::ReadInto(dir.path(), reread);
    QCOMPARE(reread, (QList<TDBInfo>{{"", "old", ""}, {"ORCL", "new", "pw"}}));
}

void TestSavedConnectionFile::failedWriteLeavesOldFileWhole()
{
    // Tests run as root, so permissions would not stop the write: a folder in the way does.
    QTemporaryDir dir;
    const QByteArray old = "<SetDB><SetInfo><username>old</username></SetInfo></SetDB>";
    WriteBytes(dir.filePath("Set.xml"), old);
    QVERIFY(QDir(dir.path()).mkdir("set.xml"));

    try {
        SavedConnectionFile::Write(dir.path(), {{"ORCL", "new", "pw"}});
        QFAIL("the write did not fail");
    } catch (const TolmarshError& e) {
        QVERIFY2(e.message().contains(dir.filePath("set.xml")), qPrintable(e.message()));
    }
    QCOMPARE(ReadBytes(dir.filePath("Set.xml")), old);
    QCOMPARE(FolderEntries(dir.path()), (QStringList{"Set.xml", "set.xml"}));
}

void TestSavedConnectionFile::writeIntoMissingFolderFails()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("no/such/folder/");
    QVERIFY_THROWS_EXCEPTION(TolmarshError,
                             SavedConnectionFile::Write(missing, {{"ORCL", "scott", "tiger"}}));
    QVERIFY(!QFileInfo::exists(missing));
}

void TestSavedConnectionFile::controlCharacterIsRefusedBeforeTheFileIsTouched()
{
    // Written, such a file could never be read again and the next save would drop the rest.
    QTemporaryDir dir;
    const QList<TDBInfo> before{{"ORCL", "scott", "tiger"}};
    SavedConnectionFile::Write(dir.path(), before);
    const QByteArray old = ReadBytes(dir.filePath("set.xml"));
    try {
        SavedConnectionFile::Write(dir.path(),
                                   {{"ORCL", "scott", "tiger"}, {"ORCL", "bad", QString("p\x01w")}});
        QFAIL("the write did not fail");
    } catch (const TolmarshError& e) {
        QVERIFY2(e.message().contains("U+0001"), qPrintable(e.message()));
    }
    QCOMPARE(ReadBytes(dir.filePath("set.xml")), old);
    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path(), read);
    QCOMPARE(read, before);
}

QTEST_GUILESS_MAIN(TestSavedConnectionFile)
#include "test_saved_connection_file.moc"
