/*
 * Tests SavedConnectionFile, which reads and writes the saved account list set.xml (or Set.xml) in
 * a folder. The cases cover round trips, the exact compact GB2312 form it writes and tolerant
 * reading of hand-edited files. They also cover how malformed or unreadable files are reported and
 * moved aside as set.xml.damaged-<timestamp> copies, the merge a save does with what the file
 * holds at that moment, file modes and two concurrent writers. Helpers read, write and inspect
 * files, and UnreadableFile hides a file from this process, even from root. main also serves as a
 * child process: with --writer it acts as a second instance that saves accounts, and with
 * --interrupted-save it is killed mid-save, so tests start this same binary.
 */
#include "LoginTestSupport.h"
#include "foundation/ManualClock.h"
#include "foundation/TolmarshError.h"
#include "login/SavedConnectionFile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cstring>
#include <limits>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Returns an empty array when the file cannot be opened, so a missing file and an empty file
// compare the same.
QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The QTest macros here return only from this helper on failure; the calling test goes on and
// normally fails on a later comparison.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

QStringList FolderEntries(const QString& folder)
{
    // Hidden entries are included so that leftover dot-files would show. Sorting by name keeps
    // comparisons against fixed lists stable.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// "张三" in GB2312.
const QByteArray kZhangSanGb2312 = QByteArray::fromHex("d5c5c8fd");

// Returns -1 when stat fails. Otherwise it returns the permission bits, including setuid, setgid
// and sticky, so a stray special bit would also fail a comparison.
int Mode(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

QString Octal(int mode)
{
    // Formats a mode as four octal digits, e.g. 0600 becomes "600" and is padded to "0600", so
    // failures print readable modes.
    return QString::number(mode, 8).rightJustified(4, QLatin1Char('0'));
}

QStringList KeptCopies(const QString& folder)
{
    // Lists only the kept-aside copies of set.xml, in name order.
    return QDir(folder).entryList({"set.xml.damaged-*"}, QDir::Files | QDir::Hidden | QDir::System,
                                  QDir::Name);
}

// Compares without loading a file of gigabytes: its size, its head and its last bytes.
bool HoldsExactly(const QString& path, const QByteArray& head, qint64 size)
{
    // The size must match exactly and the first bytes must equal head. The last up to 4096 bytes
    // must be zero, which fits only files extended by a resize beyond their content.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() != size || f.read(head.size()) != head)
        return false;
    // When the whole file is head, it has already been compared in full.
    if (size <= head.size())
        return true;
    // With size 2147483648 and a head of about 150 bytes, tail is 4096 and the read starts 4096
    // bytes before the end. With a size only 10 bytes past head, just those 10 bytes are read.
    const qint64 tail = std::min<qint64>(4096, size - head.size());
    return f.seek(size - tail) && f.read(tail) == QByteArray(tail, '\0');
}

// Makes path unreadable for this process for the life of the object: mode 0000, and for root,
// whom the mode does not stop, the calling thread's file-permission capabilities lowered (its
// effective set only, so they come back). Another OS user's private set.xml in a shared folder
// looks like this. Valid() is false when the system refuses.
class UnreadableFile
{
public:
    explicit UnreadableFile(const QString& path) : m_path(path)
    {
        // Mode 0000. If even that is refused, m_valid stays false and the test skips.
        if (!QFile::setPermissions(path, QFile::Permissions()))
            return;
        // A non-root user is already stopped by the mode alone.
        if (::geteuid() != 0) {
            m_valid = true;
            return;
        }
        // Version 3 with pid 0 addresses the calling thread and fills two data words.
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        if (::syscall(SYS_capget, &header, m_saved) != 0)
            return;
        // Both capabilities number below 32, so their bits lie in the first word. Only the
        // effective set is cleared; the permitted set stays, which lets the destructor raise them
        // again.
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        m_lowered = ::syscall(SYS_capset, &header, lowered) == 0;
        m_valid = m_lowered;
    }
    ~UnreadableFile()
    {
        // The saved capabilities are restored only if lowering them succeeded.
        if (m_lowered) {
            __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
            ::syscall(SYS_capset, &header, m_saved);
        }
        // Mode 0600 lets the test read the file again after this object's scope, and lets the
        // temporary folder be removed.
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Copying is deleted, since two copies would each restore the capabilities and the mode.
    UnreadableFile(const UnreadableFile&) = delete;
    UnreadableFile& operator=(const UnreadableFile&) = delete;

    bool Valid() const { return m_valid; }

private:
    QString m_path;
    __user_cap_data_struct m_saved[2] = {};
    bool m_lowered = false;
    bool m_valid = false;
};

// Server and password are fixed, so accounts built here differ only by user name.
TDBInfo Account(const QString& user)
{
    return {"ORCL", user, "pw"};
}

// Stands in for a second instance of the program in the same folder: it reads the file at start,
// waits for "go" and then logs in count new accounts one after another, saving each as the login
// dialog does.
int RunWriterInstance(const QString& folder, const QString& prefix, int count)
{
    // The file is read before "ready" is printed, so both instances hold the same stale list once
    // they start saving.
    QList<TDBInfo> saved;
    SavedConnectionFile::ReadInto(folder, saved);
    QTextStream out(stdout);
    out << "ready" << Qt::endl;
    QTextStream in(stdin);
    // Exit code 2 tells the parent that the start signal never came.
    if (in.readLine() != "go")
        return 2;
    for (int i = 0; i < count; ++i) {
        saved.append(Account(prefix + QString::number(i)));
        // Learned holds accounts the file had but this list lacked; appending them keeps them in
        // every following save, as the login dialog does.
        saved.append(SavedConnectionFile::Write(folder, saved).Learned);
    }
    return 0;
}

// A save cut short by the system: the file size limit kills the process (SIGXFSZ) while it writes
// the new file's temporary copy, after the lock was taken. Whatever it leaves behind stays there.
int RunInterruptedSave(const QString& folder)
{
    ::umask(0);
    // No core file is written when the process is killed.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // Limits files this process writes to 256 bytes; the 2000-character password makes the save
    // exceed that. umask 0 above means any private mode seen afterwards comes from the save
    // itself.
    const rlimit small{256, 256};
    ::setrlimit(RLIMIT_FSIZE, &small);
    SavedConnectionFile::Write(folder, {{"ORCL", "scott", QString(2000, QLatin1Char('x'))}});
    return 3; // not reached when the limit does its work
}

} // namespace

// Each slot is one test, with _data slots supplying rows to the slot of the same name.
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
    void unreadableFileIsKeptAsideAndSurvivesTheNextSave_data();
    void unreadableFileIsKeptAsideAndSurvivesTheNextSave();
    void fileDamagedBeforeTheSaveIsKeptAside();
    void fileThatCannotBeOpenedIsLeftAndNeverReplaced_data();
    void fileThatCannotBeOpenedIsLeftAndNeverReplaced();
    void namedFileIsReadWhereItIs();
    void keptCopiesNeverReplaceEarlierOnes();
    void saveMergesWithWhatTheFileHoldsNow_data();
    void saveMergesWithWhatTheFileHoldsNow();
    void fileModes_data();
    void fileModes();
    void interruptedSaveLeavesNothingOthersCanRead();
    void twoInstancesSavingAtOnceLoseNoAccount();
};

void TestSavedConnectionFile::roundTrip_data()
{
    // Covers empty lists, repeats kept in order, XML specials, characters outside GB2312 and
    // blanks, tabs and line breaks. The tab, CR and LF are accepted here, unlike the U+0001
    // refused in another test.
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
    // The folder may end in '/'. Only set.xml must be left: no lock and no temporary copy.
    SavedConnectionFile::Write(dir.path() + "/", list);
    QCOMPARE(FolderEntries(dir.path()), QStringList{"set.xml"});

    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path() + "/", read);
    QCOMPARE(read, list);
}

void TestSavedConnectionFile::writesCompactGb2312()
{
    QTemporaryDir dir;
    // The folder is passed without a trailing slash.
    SavedConnectionFile::Write(dir.path(), {{"ORCL", "SCOTT", "tiger"}, {"库", "张三", "a<&>\u20AC"}});
    const QByteArray bytes = ReadBytes(dir.filePath("set.xml"));

    // One line after the declaration, no indentation and one final newline. <, & and > are
    // escaped, and a character GB2312 cannot hold, such as the euro sign, becomes a numeric
    // reference.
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
    // Whitespace, CRLF and tabs between elements are ignored.
    QTest::newRow("indented") << QByteArray(
                                     "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n"
                                     "<SetDB>\r\n  <SetInfo>\r\n    <servername>ORCL</servername>\r\n"
                                     "    <username>scott</username>\r\n    <userpwd>tiger</userpwd>\r\n"
                                     "  </SetInfo>\n\t<SetInfo>\n<servername>PROD</servername>"
                                     "<username>system</username><userpwd>manager</userpwd></SetInfo>\n"
                                     "</SetDB>\n")
                              << scottAndSystem;
    // Fields are matched by element name, in any order, and unknown elements are skipped.
    QTest::newRow("reordered and extra elements")
        << QByteArray("<SetDB><SetInfo><userpwd>tiger</userpwd><port>1521</port><username>scott</username>"
                      "<servername>ORCL</servername></SetInfo><SetInfo><username>system</username>"
                      "<servername>PROD</servername><userpwd>manager</userpwd></SetInfo></SetDB>")
        << scottAndSystem;
    // Neither the root name nor the entry names are checked; any child of the root counts as an
    // entry.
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
    // A missing or empty field reads as an empty string, and an empty <SetInfo/> still yields an
    // entry.
    QTest::newRow("empty and missing elements read as empty")
        << QByteArray(
               "<SetDB><SetInfo><servername/><username>scott</username></SetInfo>"
               "<SetInfo><servername>PROD</servername><username></username><userpwd>m</userpwd></SetInfo>"
               "<SetInfo/></SetDB>")
        << QList<TDBInfo>{{"", "scott", ""}, {"PROD", "", "m"}, {"", "", ""}};
    // Names are compared case-sensitively. Of two servername elements the first wins, so LATER is
    // dropped.
    QTest::newRow("names compared exactly, first match wins")
        << QByteArray("<SetDB><SetInfo><ServerName>X</ServerName><servername>ORCL</servername>"
                      "<servername>LATER</servername><username>scott</username><userpwd>tiger</userpwd>"
                      "</SetInfo></SetDB>")
        << QList<TDBInfo>{{"ORCL", "scott", "tiger"}};
    // Values are not trimmed; entities, CDATA and character references are decoded.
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
    // The declared encoding is honoured, so a Latin-1 byte reads as its Latin-1 character.
    QTest::newRow("declared latin-1")
        << QByteArray(
               "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><SetDB><SetInfo><username>caf\xe9</username>"
               "</SetInfo></SetDB>")
        << QList<TDBInfo>{{"", "caf\u00E9", ""}};
    // An empty root is a valid file with no entries, not an error.
    QTest::newRow("empty root") << QByteArray("<SetDB/>") << QList<TDBInfo>{};
}

void TestSavedConnectionFile::readsHandEditedFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<TDBInfo>, expected);
    QTemporaryDir dir;
    // Written under the capitalised name to check that it is found as well.
    WriteBytes(dir.filePath("Set.xml"), content);

    QList<TDBInfo> read;
    SavedConnectionFile::ReadInto(dir.path() + "/", read);
    QCOMPARE(read, expected);
}

void TestSavedConnectionFile::malformedFileIsReportedAndLeavesListAlone_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("detail");
    // detail is a fragment the message must contain, without regard to case: the parser's line or
    // its own wording.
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

    // Prefilled, to check that a failed read appends nothing.
    QList<TDBInfo> list{{"KEEP", "kept", "pw"}};
    try {
        SavedConnectionFile::ReadInto(dir.path(), list);
        QFAIL("a malformed file was accepted");
    } catch (const TolmarshError& e) {
        QVERIFY2(e.message().contains(path), qPrintable(e.message()));
        QVERIFY2(e.message().contains(detail, Qt::CaseInsensitive), qPrintable(e.message()));
    }
    QCOMPARE(list, (QList<TDBInfo>{{"KEEP", "kept", "pw"}}));
    // Every byte survives, moved aside where no save can overwrite it.
    const QStringList kept = KeptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    // The kept copy must equal the original bytes, including an empty file.
    QCOMPARE(ReadBytes(dir.filePath(kept[0])), content);
}

void TestSavedConnectionFile::readAppendsAfterExistingEntries()
{
    QTemporaryDir dir;
    // Entries read are appended after those already in the list, never put in their place.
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
    // ExistingPath is empty when no regular file by either name exists.
    QVERIFY(SavedConnectionFile::ExistingPath(dir.path()).isEmpty());
}

void TestSavedConnectionFile::choosesBetweenTheTwoNames_data()
{
    QTest::addColumn<bool>("lower");
    QTest::addColumn<bool>("capitalised");
    QTest::addColumn<QString>("expectedUser");
    QTest::newRow("only Set.xml") << false << true << "capital";
    QTest::newRow("only set.xml") << true << false << "lower";
    // With both files present, only set.xml is read and Set.xml is ignored.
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
    // After the save the capitalised file is gone and only set.xml holds the list, including the
    // entry read from the old file.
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
    // A folder named set.xml makes the write fail. The message must name that path, Set.xml must
    // keep its bytes and nothing may be left beside them.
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
    // Write must fail and must not create the folders on the way.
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

void TestSavedConnectionFile::unreadableFileIsKeptAsideAndSurvivesTheNextSave_data()
{
    // An empty readable list marks a row whose file is expected to be damaged and kept aside.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QList<TDBInfo>>("readable"); // what the file reads as when it can be read
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n";
    const QByteArray whole = decl + "<SetDB><SetInfo><servername>ORCL</servername><username>scott</username>"
                                    "<userpwd>tiger</userpwd></SetInfo></SetDB>\n";

    // indexOf gives the start of "</username>", and adding 5 keeps "</use", so the file stops in
    // the middle of a closing tag.
    const QByteArray truncated = whole.left(whole.indexOf("</username>") + 5);
    QTest::newRow("truncated") << truncated << qint64(truncated.size()) << QList<TDBInfo>{};
    const QByteArray neither = decl + "<SetDB><SetInfo><username>a\xff\xfe</username></SetInfo></SetDB>";
    QTest::newRow("bytes neither GB2312 nor UTF-8") << neither << qint64(neither.size()) << QList<TDBInfo>{};
    // Too large to parse whole; sparse, so it costs no disk.
    QTest::newRow("over the size limit")
        << whole << qint64(std::numeric_limits<int>::max()) + 1 << QList<TDBInfo>{};
    const QByteArray utf8 = decl + "<SetDB><SetInfo><servername>ORCL</servername><username>\xe6\xb5\x8b"
                                   "\xe8\xaf\x95</username><userpwd>pw</userpwd></SetInfo></SetDB>\n";
    // UTF-8 bytes under a GB2312 declaration are expected to read as UTF-8 and not to count as
    // damage.
    QTest::newRow("UTF-8 under a GB2312 declaration")
        << utf8 << qint64(utf8.size()) << QList<TDBInfo>{{"ORCL", "测试", "pw"}};
}

void TestSavedConnectionFile::unreadableFileIsKeptAsideAndSurvivesTheNextSave()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, size);
    QFETCH(QList<TDBInfo>, readable);
    const bool damaged = readable.isEmpty();
    QTemporaryDir dir;
    const QString path = dir.filePath("set.xml");
    WriteBytes(path, content);
    // Extends the file with zeros up to the row's size.
    if (size != content.size())
        QVERIFY(QFile::resize(path, size));
    // 0644 at the start, to check that the kept copy becomes 0600.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                            QFile::ReadOther));

    // Start.
    QList<TDBInfo> saved;
    QString message;
    try {
        SavedConnectionFile::ReadInto(dir.path(), saved);
    } catch (const TolmarshError& e) {
        message = e.message();
    }
    QStringList kept = KeptCopies(dir.path());
    QString keptPath;
    if (damaged) {
        // The kept copy must be named set.xml.damaged- followed by 8 and 6 digits and be quoted in
        // the message. It must hold every byte, even the 2 GiB one, and the list must stay empty.
        QVERIFY2(message.startsWith("读取账号文件'" + path + "'出错："), qPrintable(message));
        QCOMPARE(kept.size(), 1);
        QVERIFY2(QRegularExpression("^set\\.xml\\.damaged-\\d{8}-\\d{6}$").match(kept[0]).hasMatch(),
                 qPrintable(kept[0]));
        keptPath = dir.filePath(kept[0]);
        QVERIFY2(message.contains("'" + keptPath + "'"), qPrintable(message));
        QCOMPARE(Octal(Mode(keptPath)), Octal(0600));
        QVERIFY(HoldsExactly(keptPath, content, size));
        QVERIFY(saved.isEmpty());
    } else {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QVERIFY(kept.isEmpty());
        QCOMPARE(saved, readable);
    }

    // Log in a new account.
    saved.append({"PROD", "system", "manager"});
    // Learned is appended as a login does.
    saved.append(SavedConnectionFile::Write(dir.path(), saved).Learned);

    QList<TDBInfo> reread;
    SavedConnectionFile::ReadInto(dir.path(), reread);
    // A damaged row reads back only the new account. The UTF-8 row keeps its old entry first,
    // since file order comes first.
    QCOMPARE(reread, readable + QList<TDBInfo>({{"PROD", "system", "manager"}}));
    // The save makes no further copy, and an existing copy stays untouched.
    QCOMPARE(KeptCopies(dir.path()), kept);
    if (damaged)
        QVERIFY(HoldsExactly(keptPath, content, size));
    else // written back in the usual form
        QVERIFY(
            ReadBytes(path).startsWith("<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<SetDB><SetInfo>"
                                       "<servername>ORCL</servername><username>\xb2\xe2\xca\xd4</username>"));
}

void TestSavedConnectionFile::fileDamagedBeforeTheSaveIsKeptAside()
{
    // Read whole at start, then broken by hand or by another program before the next login.
    QTemporaryDir dir;
    const QString path = dir.filePath("set.xml");
    SavedConnectionFile::Write(dir.path(), {{"ORCL", "scott", "tiger"}});
    QList<TDBInfo> saved;
    SavedConnectionFile::ReadInto(dir.path(), saved);
    const QByteArray broken = "<SetDB><SetInfo><username>hand-edited</user";
    // The file is broken only after it was read whole, so the damage is first seen by Write.
    WriteBytes(path, broken);

    saved.append({"PROD", "system", "manager"});
    const SavedConnectionFile::WriteResult result = SavedConnectionFile::Write(dir.path(), saved);

    const QStringList kept = KeptCopies(dir.path());
    QCOMPARE(kept.size(), 1);
    QCOMPARE(ReadBytes(dir.filePath(kept[0])), broken);
    // Notice must quote the kept copy. Learned must be empty since nothing in the file could be
    // read, and the file is rewritten from the in-memory list alone.
    QVERIFY2(result.Notice.contains("'" + dir.filePath(kept[0]) + "'"), qPrintable(result.Notice));
    QVERIFY(result.Learned.isEmpty());
    QList<TDBInfo> reread;
    SavedConnectionFile::ReadInto(dir.path(), reread);
    QCOMPARE(reread, saved);
}

void TestSavedConnectionFile::fileThatCannotBeOpenedIsLeftAndNeverReplaced_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("set.xml") << "set.xml";
    QTest::newRow("the capitalised name") << "Set.xml";
}

void TestSavedConnectionFile::fileThatCannotBeOpenedIsLeftAndNeverReplaced()
{
    // Another OS user's file in a shared folder: perfectly good, just not readable by this one.
    QFETCH(QString, name);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    const QByteArray theirs =
        "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<SetDB><SetInfo><servername>ORCL"
        "</servername><username>theirs</username><userpwd>pw</userpwd></SetInfo></SetDB>\n";
    WriteBytes(path, theirs);
    // The system's text for EACCES; both messages must contain it.
    const QString denied = QString::fromLocal8Bit(std::strerror(EACCES));
    QString readMessage;
    QString saveMessage;
    QList<TDBInfo> saved{{"OLD", "kept", "pw"}};
    {
        // The block's end restores readability before the final comparisons read the file.
        UnreadableFile unreadable(path);
        if (!unreadable.Valid())
            QSKIP("cannot make a file unreadable here");
        try {
            SavedConnectionFile::ReadInto(dir.path(), saved);
        } catch (const TolmarshError& e) {
            readMessage = e.message();
        }
        // A login of a new user afterwards.
        try {
            SavedConnectionFile::Write(dir.path(), saved + QList<TDBInfo>{{"PROD", "mine", "pw"}});
        } catch (const TolmarshError& e) {
            saveMessage = e.message();
        }
    }
    QVERIFY2(readMessage.startsWith("读取账号文件'" + path + "'出错：" + denied), qPrintable(readMessage));
    QVERIFY2(readMessage.contains("保持原样"), qPrintable(readMessage));
    QCOMPARE(saved, (QList<TDBInfo>{{"OLD", "kept", "pw"}}));
    // Beside the denial, each message must carry its fixed phrase, and saved must get nothing
    // appended.
    QVERIFY2(saveMessage.contains(denied) && saveMessage.contains("没有覆盖"), qPrintable(saveMessage));
    // Where it was, as it was, and nothing written beside it.
    QCOMPARE(ReadBytes(path), theirs);
    // No kept copy, lock or temporary file may appear beside it.
    QCOMPARE(FolderEntries(dir.path()), QStringList{name});
}

void TestSavedConnectionFile::namedFileIsReadWhereItIs()
{
    QTemporaryDir dir;
    const QString good = dir.filePath("accounts.xml");
    SavedConnectionFile::Write(dir.path(), {{"ORCL", "scott", "tiger"}});
    QVERIFY(QFile::rename(dir.filePath("set.xml"), good));
    QList<TDBInfo> read;
    // ReadFile reads a given path, not a folder, and never moves a damaged file.
    SavedConnectionFile::ReadFile(good, read);
    QCOMPARE(read, (QList<TDBInfo>{{"ORCL", "scott", "tiger"}}));

    // A damaged one is left exactly where it was named, not moved aside.
    const QString damaged = dir.filePath("set.xml");
    const QByteArray broken = "<SetDB><SetInfo><username>cut";
    WriteBytes(damaged, broken);
    try {
        SavedConnectionFile::ReadFile(damaged, read);
        QFAIL("a damaged file was read");
    } catch (const TolmarshError& e) {
        QVERIFY2(e.message().startsWith("读取账号文件'" + damaged + "'出错：") &&
                     e.message().contains("保持原样"),
                 qPrintable(e.message()));
    }
    // The failed read appends nothing to the list already read.
    QCOMPARE(read, (QList<TDBInfo>{{"ORCL", "scott", "tiger"}}));
    QCOMPARE(ReadBytes(damaged), broken);
    QCOMPARE(FolderEntries(dir.path()), (QStringList{"accounts.xml", "set.xml"}));
}

void TestSavedConnectionFile::keptCopiesNeverReplaceEarlierOnes()
{
    QTemporaryDir dir;
    // Copies already kept under the names of the reading's second and the next ones.
    const ManualClock clock(QDateTime(QDate(2025, 6, 7), QTime(8, 9, 10)));
    const QDateTime now = clock.Now();
    QStringList earlier;
    for (int s = 0; s < 60; ++s) {
        earlier << "set.xml.damaged-" + now.addSecs(s).toString("yyyyMMdd-HHmmss");
        WriteBytes(dir.filePath(earlier.last()), "earlier " + QByteArray::number(s));
    }

    for (const QByteArray& broken : {QByteArray("<SetDB><first"), QByteArray("<SetDB><second")}) {
        WriteBytes(dir.filePath("set.xml"), broken);
        QList<TDBInfo> saved;
        // Each broken file must still be kept under a free name, without overwriting any earlier
        // copy or each other.
        QVERIFY_THROWS_EXCEPTION(TolmarshError, SavedConnectionFile::ReadInto(dir.path(), saved, clock));
    }

    const QStringList kept = KeptCopies(dir.path());
    QCOMPARE(kept.size(), earlier.size() + 2);
    QStringList added;
    for (const QString& name : kept) {
        // Earlier copies keep their own content; the two others must be the broken files.
        const int s = earlier.indexOf(name);
        if (s >= 0)
            QCOMPARE(ReadBytes(dir.filePath(name)), "earlier " + QByteArray::number(s));
        else
            added << QString::fromLatin1(ReadBytes(dir.filePath(name)));
    }
    added.sort();
    QCOMPARE(added, (QStringList{"<SetDB><first", "<SetDB><second"}));
}

void TestSavedConnectionFile::saveMergesWithWhatTheFileHoldsNow_data()
{
    QTest::addColumn<QList<TDBInfo>>("inFile"); // saved meanwhile by another instance
    QTest::addColumn<QList<TDBInfo>>("inMemory");
    QTest::addColumn<QList<TDBInfo>>("expectedFile");
    QTest::addColumn<QList<TDBInfo>>("learned");

    // Accounts differ only by user, so equality means all three fields match.
    const TDBInfo a = Account("a"), b = Account("b"), c = Account("c"), d = Account("d");
    QTest::newRow("the other instance's account stays")
        << QList<TDBInfo>{a, b} << QList<TDBInfo>{a, c} << QList<TDBInfo>{a, b, c} << QList<TDBInfo>{b};
    QTest::newRow("file order first, then the new ones in list order")
        << QList<TDBInfo>{b, a} << QList<TDBInfo>{a, c, b, d} << QList<TDBInfo>{b, a, c, d}
        << QList<TDBInfo>{};
    QTest::newRow("same user, other password: both kept")
        << QList<TDBInfo>{{"ORCL", "scott", "tiger"}} << QList<TDBInfo>{{"ORCL", "scott", "lion"}}
        << QList<TDBInfo>{{"ORCL", "scott", "tiger"}, {"ORCL", "scott", "lion"}}
        << QList<TDBInfo>{{"ORCL", "scott", "tiger"}};
    QTest::newRow("same user, other server: both kept")
        << QList<TDBInfo>{{"PROD", "scott", "tiger"}} << QList<TDBInfo>{{"ORCL", "scott", "tiger"}}
        << QList<TDBInfo>{{"PROD", "scott", "tiger"}, {"ORCL", "scott", "tiger"}}
        << QList<TDBInfo>{{"PROD", "scott", "tiger"}};
    // Entries are equal only with exact case in every field.
    QTest::newRow("letter case counts")
        << QList<TDBInfo>{{"ORCL", "SCOTT", "tiger"}} << QList<TDBInfo>{{"ORCL", "scott", "tiger"}}
        << QList<TDBInfo>{{"ORCL", "SCOTT", "tiger"}, {"ORCL", "scott", "tiger"}}
        << QList<TDBInfo>{{"ORCL", "SCOTT", "tiger"}};
    QTest::newRow("repeats the file holds stay; learned once, in file order")
        << QList<TDBInfo>{b, a, b, a} << QList<TDBInfo>{c, a} << QList<TDBInfo>{b, a, b, a, c}
        << QList<TDBInfo>{b};
    QTest::newRow("an exact copy is written once")
        << QList<TDBInfo>{a, b} << QList<TDBInfo>{b, a, b} << QList<TDBInfo>{a, b} << QList<TDBInfo>{};
    QTest::newRow("an instance with nothing learns everything")
        << QList<TDBInfo>{a, b} << QList<TDBInfo>{} << QList<TDBInfo>{a, b} << QList<TDBInfo>{a, b};
}

void TestSavedConnectionFile::saveMergesWithWhatTheFileHoldsNow()
{
    QFETCH(QList<TDBInfo>, inFile);
    QFETCH(QList<TDBInfo>, inMemory);
    QFETCH(QList<TDBInfo>, expectedFile);
    QFETCH(QList<TDBInfo>, learned);
    QTemporaryDir dir;
    // Written by hand: a save would not write the file's repeats.
    QByteArray xml = "<SetDB>";
    for (const TDBInfo& info : inFile)
        xml += "<SetInfo><servername>" + info.ServerName.toUtf8() + "</servername><username>" +
               info.UserName.toUtf8() + "</username><userpwd>" + info.UserPwd.toUtf8() +
               "</userpwd></SetInfo>";
    WriteBytes(dir.filePath("set.xml"), xml + "</SetDB>");

    const SavedConnectionFile::WriteResult result = SavedConnectionFile::Write(dir.path(), inMemory);
    QList<TDBInfo> reread;
    SavedConnectionFile::ReadInto(dir.path(), reread);
    QCOMPARE(reread, expectedFile);
    QCOMPARE(result.Learned, learned);
    // Notice stays empty when the file was readable.
    QVERIFY(result.Notice.isEmpty());
    QCOMPARE(FolderEntries(dir.path()), QStringList{"set.xml"});
}

void TestSavedConnectionFile::fileModes_data()
{
    QTest::addColumn<QString>("existing"); // the file there before the save, if any
    QTest::addColumn<int>("existingMode");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("expected");
    // The file holds passwords: every save leaves it the owner's alone.
    QTest::newRow("new file") << QString() << 0 << 022 << 0600;
    // Whatever the umask or the old file's mode, the result is always 0600.
    QTest::newRow("new file, open umask") << QString() << 0 << 0 << 0600;
    QTest::newRow("existing 0640 made private") << "set.xml" << 0640 << 0 << 0600;
    QTest::newRow("existing 0644 made private") << "set.xml" << 0644 << 077 << 0600;
    QTest::newRow("existing 0666, open umask") << "set.xml" << 0666 << 0 << 0600;
    // The capitalised file's mode is not carried over to the new set.xml.
    QTest::newRow("capitalised file's 0644 not carried over") << "Set.xml" << 0644 << 0 << 0600;
}

void TestSavedConnectionFile::fileModes()
{
    QFETCH(QString, existing);
    QFETCH(int, existingMode);
    QFETCH(int, umask);
    QFETCH(int, expected);
    QTemporaryDir dir;
    if (!existing.isEmpty()) {
        WriteBytes(dir.filePath(existing), "<SetDB><SetInfo><username>old</username></SetInfo></SetDB>");
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath(existing)).constData(), mode_t(existingMode)), 0);
    }
    const mode_t previous = ::umask(mode_t(umask));
    // The umask is process-wide, so the guard restores it even when a comparison returns early.
    const auto restore = qScopeGuard([previous] { ::umask(previous); });

    SavedConnectionFile::Write(dir.path(), {{"ORCL", "scott", "tiger"}});
    QCOMPARE(Octal(Mode(dir.filePath("set.xml"))), Octal(expected));
    QCOMPARE(FolderEntries(dir.path()), QStringList{"set.xml"});
}

void TestSavedConnectionFile::interruptedSaveLeavesNothingOthersCanRead()
{
    QTemporaryDir dir;
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--interrupted-save", dir.path()});
    QVERIFY(child.waitForFinished(60000));
    // The child is expected to die by the file size signal rather than exit.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The lock, and the temporary copy where the system gives it a name while it is written.
    const QStringList left = FolderEntries(dir.path());
    QVERIFY2(left.contains("set.xml.lock"), qPrintable(left.join(' ')));
    // Every leftover, including the lock, must be 0600 even under umask 0.
    for (const QString& name : left)
        QCOMPARE(name + " " + Octal(Mode(dir.filePath(name))), name + " " + Octal(0600));
}

void TestSavedConnectionFile::twoInstancesSavingAtOnceLoseNoAccount()
{
    QTemporaryDir dir;
    SavedConnectionFile::Write(dir.path(), {Account("first")});
    // Thirty saves from each of the two instances, plus "first", make 61 accounts.
    constexpr int kSaves = 30;
    std::vector<std::unique_ptr<QProcess>> instances;
    for (const QString prefix : {"x", "y"}) {
        auto& p = instances.emplace_back(std::make_unique<QProcess>());
        // Only stderr is forwarded; stdout carries the "ready" line read below.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {"--writer", dir.path(), prefix, QString::number(kSaves)});
    }
    // Both have read the file before either saves.
    for (auto& p : instances) {
        while (!p->canReadLine())
            QVERIFY(p->waitForReadyRead(60000));
        QCOMPARE(p->readLine().trimmed(), QByteArray("ready"));
    }
    for (auto& p : instances)
        p->write("go\n");
    for (auto& p : instances) {
        QVERIFY(p->waitForFinished(120000));
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 0);
    }

    QList<TDBInfo> inFile;
    SavedConnectionFile::ReadInto(dir.path(), inFile);
    QStringList users;
    for (const TDBInfo& info : inFile)
        users << info.UserName;
    QStringList expected{"first"};
    for (int i = 0; i < kSaves; ++i)
        expected << "x" + QString::number(i) << "y" + QString::number(i);
    // Saves interleave in no fixed order, so names are sorted. The exact comparison fails on both
    // a lost account and a repeated one.
    users.sort();
    expected.sort();
    QCOMPARE(users, expected);
    // After normal saves no lock or temporary file is left.
    QCOMPARE(FolderEntries(dir.path()), QStringList{"set.xml"});
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child modes are checked before QTest parses any arguments. The counts include the
    // program name: --writer takes folder, prefix and count, and --interrupted-save takes the
    // folder.
    if (args.size() == 5 && args[1] == "--writer")
        return RunWriterInstance(args[2], args[3], args[4].toInt());
    if (args.size() == 3 && args[1] == "--interrupted-save")
        return RunInterruptedSave(args[2]);
    TestSavedConnectionFile test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_saved_connection_file.moc"
