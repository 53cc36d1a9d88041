/*
 * Checks the platform layer's file handling against real folders on disk. It covers reading a
 * folder's script entries, telling folders apart by identity, following or refusing symbolic
 * links, the loader's ordering and de-duplication of folders, and a lock bound to a file name. It
 * also covers a folder watch, the program's private folder, exclusive file creation and name
 * removal, terminal detection, and, on Windows, deriving and vetting the application folder. Each
 * test builds its own tree inside a fresh QTemporaryDir, so tests share no state and may run in
 * any order. The helpers in the anonymous namespace make files and folder links and put paths into
 * the form the folder list yields.
 */
#include "foundation/StartupChecks.h"
#include "platform/DirectoryReader.h"
#include "platform/FileTest.h"
#include "platform/FolderWatch.h"
#include "platform/NameLock.h"
#include "platform/OwnFolder.h"
#include "platform/Terminal.h"
#include "scripts/FolderLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <unistd.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

// The endings handed to DirectoryReader::Read; the listing test shows they match case-sensitively,
// so d.SQL is left out.
constexpr const char* kEndings[] = {".sql", ".txt"};

// The system's code for a name that does not exist: ENOENT and ERROR_FILE_NOT_FOUND are both 2.
constexpr int kNotFound = 2;

// Makes every missing parent folder first, then writes one line of SQL. A failed QVERIFY here only
// returns from the helper, so the calling test keeps running after a failed setup step.
void MakeFile(const QString& path)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    // The newFileOnlyWhereNothingStands test reads this exact content back from its target to
    // prove the file was left untouched.
    file.write("select 1 from dual;\n");
}

// A symbolic link to a folder; false where the system makes none (Wine's CreateSymbolicLinkW says
// it did and makes nothing).
bool MakeFolderLink(const QString& target, const QString& link)
{
#ifdef Q_OS_WIN
    constexpr DWORD kUnprivileged = 0x2; // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::wstring name = QDir::toNativeSeparators(link).toStdWString();
    // A folder link needs SYMBOLIC_LINK_FLAG_DIRECTORY; the second flag asks for the link to be
    // made without elevated rights.
    if (!CreateSymbolicLinkW(name.c_str(), QDir::toNativeSeparators(target).toStdWString().c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | kUnprivileged))
        return false;
    // Success is believed only once the name reads back as a reparse point, which filters out
    // systems that report success without making anything.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
#else
    // On other systems QFile::link makes the symbolic link, and its result is the answer.
    return QFile::link(target, link);
#endif
}

// The folder with the system's separator at its end, as the folder list hands it over.
QString Listed(const QString& path)
{
    return QDir::toNativeSeparators(path) + QDir::separator();
}

// Keeps the names of entries whose isFolder matches the flag and sorts them, so checks do not
// depend on the order in which the system lists a folder.
QStringList Names(const std::vector<DirectoryReader::Entry>& entries, bool folders)
{
    QStringList names;
    for (const DirectoryReader::Entry& entry : entries) {
        if (entry.isFolder == folders)
            names << entry.name;
    }
    names.sort();
    return names;
}

} // namespace

// Files and folders as each system has them: names, identities, links (on Windows reparse
// points), locks, the terminal, and the paths the program builds.
class TestPlatformFiles : public QObject
{
    Q_OBJECT
private slots:
    void readerListsFoldersAndScriptEndings();
    void readerTellsEachFolderByItsIdentity();
    void readerRefusesWhatIsNoFolder();
    void readerFollowsLinksToFolders();
    void loaderTakesEntriesInNameOrder();
    void loaderScansEachRealFolderOnce();
    void nameLockIsExclusiveAndGoesWithItsHolder();
    void folderWatchWakesOnAChange();
    void ownFolderIsMadeAndInspected();
    void ownFolderSeesALinkAsALink();
    void newFileOnlyWhereNothingStands_data();
    void newFileOnlyWhereNothingStands();
    void removingANameLeavesWhatALinkLeadsTo();
    void existingFileMeansAFile();
    void notATerminal();
#ifdef Q_OS_WIN
    void appFolderOfWindowsPaths_data();
    void appFolderOfWindowsPaths();
    void installFolderRefusalOfWindowsPaths_data();
    void installFolderRefusalOfWindowsPaths();
#endif
};

void TestPlatformFiles::readerListsFoldersAndScriptEndings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // Of these, c.doc and plain have no script ending, d.SQL differs only in case, and the Chinese
    // name checks that names outside ASCII decode.
    for (const char* name : {"a.sql", "b.txt", "c.doc", "d.SQL", "plain", "中文.sql"})
        MakeFile(root + "/" + QString::fromUtf8(name));
    // A folder whose name contains .sql is still only a folder, and its inner folder must not
    // appear in the parent's listing.
    QVERIFY(QDir(root).mkpath("sub.sql.d/inner"));

    int error = -1;
    const std::unique_ptr<DirectoryReader> reader = DirectoryReader::Open(root, error);
    QVERIFY2(reader, qPrintable(DirectoryReader::ErrorText(error)));
    // Starting at -1 makes the next check prove that Read sets the error to zero, rather than
    // leaving it alone.
    int readError = -1;
    const std::vector<DirectoryReader::Entry> entries = reader->Read(kEndings, readError);
    QCOMPARE(readError, 0);
    // Endings compare exactly; a folder is listed whatever its name.
    QCOMPARE(Names(entries, false), (QStringList{"a.sql", "b.txt", "中文.sql"}));
    QCOMPARE(Names(entries, true), QStringList{"sub.sql.d"});
    // Every name here came from valid UTF-8, so none may carry the undecodable mark.
    for (const DirectoryReader::Entry& entry : entries)
        QVERIFY(!entry.undecodable);
}

void TestPlatformFiles::readerTellsEachFolderByItsIdentity()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath("one"));
    QVERIFY(QDir(root).mkpath("two"));
    MakeFile(root + "/one/x.sql");

    int error = 0;
    // Opened through the listed form with its trailing separator, which Open must accept.
    const std::unique_ptr<DirectoryReader> top = DirectoryReader::Open(Listed(root), error);
    QVERIFY(top);
    // OpenChild opens a folder by its name relative to the already opened parent.
    const std::unique_ptr<DirectoryReader> one = top->OpenChild("one", error);
    QVERIFY2(one, qPrintable(DirectoryReader::ErrorText(error)));
    int readError = -1;
    QCOMPARE(Names(one->Read(kEndings, readError), false), QStringList{"x.sql"});

    // The same folder is reached three ways: by its open handle, by path, and as a child of its
    // parent. All three identities must match, while the sibling and the parent differ.
    DirectoryReader::Identity opened;
    QVERIFY(one->GetIdentity(opened, error));
    DirectoryReader::Identity byPath;
    QVERIFY(DirectoryReader::IdentityOf(root + "/one", byPath));
    DirectoryReader::Identity asChild;
    QVERIFY(top->ChildIdentity("one", asChild));
    DirectoryReader::Identity other;
    QVERIFY(top->ChildIdentity("two", other));
    DirectoryReader::Identity self;
    QVERIFY(top->GetIdentity(self, error));

    QCOMPARE(byPath, opened);
    QCOMPARE(asChild, opened);
    QVERIFY(!(other == opened));
    QVERIFY(!(self == opened));
    // IdentityOf reports failure for a path that does not exist.
    QVERIFY(!DirectoryReader::IdentityOf(root + "/missing", other));
}

void TestPlatformFiles::readerRefusesWhatIsNoFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeFile(dir.path() + "/file.sql");

    int error = 0;
    // Opening a missing name leaves the system's not-found code in error.
    QVERIFY(!DirectoryReader::Open(dir.path() + "/missing", error));
    QCOMPARE(error, kNotFound);
    error = 0;
    // A file is refused too, with some nonzero code that ErrorText can describe; the exact code
    // differs by system.
    QVERIFY(!DirectoryReader::Open(dir.path() + "/file.sql", error));
    QVERIFY(error != 0);
    QVERIFY(!DirectoryReader::ErrorText(error).isEmpty());

    // IsFolder accepts the folder with or without a trailing separator, and is false for a file, a
    // missing name and an empty string.
    QVERIFY(DirectoryReader::IsFolder(dir.path()));
    QVERIFY(DirectoryReader::IsFolder(Listed(dir.path())));
    QVERIFY(!DirectoryReader::IsFolder(dir.path() + "/file.sql"));
    QVERIFY(!DirectoryReader::IsFolder(dir.path() + "/missing"));
    QVERIFY(!DirectoryReader::IsFolder(QString()));
}

void TestPlatformFiles::readerFollowsLinksToFolders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    QVERIFY(QDir(root).mkpath("real"));
    MakeFile(root + "/real/x.sql");
    if (!MakeFolderLink(root + "/real", root + "/link"))
        QSKIP("this system makes no symbolic links to folders here");
    // Once links work at all, a link to a target that does not exist must be creatable too.
    QVERIFY(MakeFolderLink(root + "/gone", root + "/dangling"));

    int error = 0;
    const std::unique_ptr<DirectoryReader> top = DirectoryReader::Open(root, error);
    QVERIFY(top);
    int readError = -1;
    const std::vector<DirectoryReader::Entry> entries = top->Read(kEndings, readError);
    // The dangling link is a plain entry without a script ending: not listed.
    QCOMPARE(Names(entries, true), (QStringList{"link", "real"}));
    QCOMPARE(Names(entries, false), QStringList());

    DirectoryReader::Identity real;
    DirectoryReader::Identity linked;
    QVERIFY(top->ChildIdentity("real", real));
    QVERIFY(top->ChildIdentity("link", linked));
    // ChildIdentity follows the link, so the link and the real folder compare equal.
    QCOMPARE(linked, real);
    QVERIFY(DirectoryReader::IsFolder(root + "/link"));
    // IsFolder follows links, and the dangling one leads to no folder.
    QVERIFY(!DirectoryReader::IsFolder(root + "/dangling"));
}

void TestPlatformFiles::loaderTakesEntriesInNameOrder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    // Created out of order; none of the names differ only in case, which Windows cannot hold.
    for (const char* name : {"_x.sql", "中.sql", "b.sql", "ab.txt", "B/z.sql", "Aa.sql", "A.sql", "B/Y.sql"})
        MakeFile(root + "/" + QString::fromUtf8(name));

    // ScanFolder descends into subfolders, so B's two scripts appear with B in their paths.
    const QStringList files = FolderLoader::ScanFolder(Listed(root));
    // Upper-cased names compared code unit by code unit: '.' before letters, letters before '_',
    // a folder's scripts where its name sorts.
    const QString sep = QDir::separator();
    // Worked order: A.SQL comes before AA.SQL because '.' (0x2E) sorts before 'A' (0x41). AA.SQL
    // comes before AB.TXT. The folder name B is a prefix of B.SQL, so B's scripts come first, Y
    // before Z. Then _X.SQL, since '_' (0x5F) follows the letters. 中 sorts beyond ASCII, so it
    // comes last.
    QStringList expected;
    for (const QString& name : {QString("A.sql"), QString("Aa.sql"), QString("ab.txt"), "B" + sep + "Y.sql",
                                "B" + sep + "z.sql", QString("b.sql"), QString("_x.sql"), QString("中.sql")})
        expected << Listed(root) + name;
    QCOMPARE(files, expected);
}

void TestPlatformFiles::loaderScansEachRealFolderOnce()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.path();
    MakeFile(root + "/top.sql");
    MakeFile(root + "/sub/inner.sql");

    // Listed twice, and its subfolder listed on its own as well, in the system's own spelling.
    const QString native = QDir::toNativeSeparators(root);
    // The list is split on ';'. The same folder is given plain and with a trailing separator, and
    // its subfolder is given on its own. Each script must still come out once, whatever the
    // spelling.
    const FolderLoad load = FolderLoader::Load(native + ";" + native + QDir::separator() + ";" + native +
                                               QDir::separator() + "sub");
    // Repeated folders are not an error: the load stays complete and adds no messages.
    QVERIFY(load.complete);
    QCOMPARE(load.messages, QStringList());
    QStringList files = load.files;
    // Sorted, because only the set of files is checked here, not their order.
    files.sort();
    QCOMPARE(files,
             (QStringList{Listed(root) + "sub" + QDir::separator() + "inner.sql", Listed(root) + "top.sql"}));
}

void TestPlatformFiles::nameLockIsExclusiveAndGoesWithItsHolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + "/run.lock";

    int error = 0;
    // Taking the lock creates the named file, and Unlock removes it.
    NameLock first(path);
    QCOMPARE(first.TryLock(error), NameLock::Result::Locked);
    QVERIFY(QFileInfo::exists(path));
    // A second attempt by the same holder still reports Locked, not Busy.
    QCOMPARE(first.TryLock(error), NameLock::Result::Locked);

    NameLock second(path);
    // Another object on the same path is Busy while the first holds it, even within one process.
    QCOMPARE(second.TryLock(error), NameLock::Result::Busy);

    first.Unlock();
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(second.TryLock(error), NameLock::Result::Locked);
    {
        // Destroyed at the closing brace, so this also covers destroying an object that never held
        // the lock.
        NameLock third(path);
        QCOMPARE(third.TryLock(error), NameLock::Result::Busy);
    }
    // A busy attempt takes nothing away from the holder.
    QVERIFY(QFileInfo::exists(path));
    second.Unlock();
    QVERIFY(!QFileInfo::exists(path));

    // The result is Failed, not Busy, when the parent folder is missing, and the system's code is
    // left in error.
    NameLock nowhere(dir.path() + "/missing/run.lock");
    error = 0;
    QCOMPARE(nowhere.TryLock(error), NameLock::Result::Failed);
    QVERIFY(error != 0);
}

void TestPlatformFiles::folderWatchWakesOnAChange()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    FolderWatch watch(dir.path());
    // A change made after the watch began wakes the wait, however late the wait begins.
    MakeFile(dir.path() + "/set.xml.lock");
    // WaitForChange returns true on a change; the minute-long timeout only bounds a failing run.
    QVERIFY(watch.WaitForChange(60000));
    QVERIFY(QFile::remove(dir.path() + "/set.xml.lock"));
    // The removal is a second change and must wake a second wait.
    QVERIFY(watch.WaitForChange(60000));

    // A folder that cannot be watched does not wait at all.
    FolderWatch nowhere(dir.path() + "/missing");
    QVERIFY(!nowhere.WaitForChange(60000));
}

void TestPlatformFiles::ownFolderIsMadeAndInspected()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString deep = QDir::toNativeSeparators(dir.path() + "/a/b/Temp");
    // MakePrivateFolders returns 0 on success and makes every missing level, here a, b and Temp.
    QCOMPARE(MakePrivateFolders(deep), 0);
    QVERIFY(QFileInfo(deep).isDir());
    // Calling it again on folders that already exist still returns 0.
    QCOMPARE(MakePrivateFolders(deep), 0);

    const OwnFolderState folder = InspectOwnFolder(deep);
    QCOMPARE(folder.kind, OwnFolderState::Folder);
    // A folder just made private lists no other writers.
    QCOMPARE(folder.otherWriters, QString());

    MakeFile(dir.path() + "/file");
    QCOMPARE(InspectOwnFolder(dir.path() + "/file").kind, OwnFolderState::NotAFolder);
    const OwnFolderState missing = InspectOwnFolder(dir.path() + "/missing");
    QCOMPARE(missing.kind, OwnFolderState::Missing);
    // The missing case carries the system's not-found code in error.
    QCOMPARE(missing.error, kNotFound);
    // A file where a folder of the path should be: the folder cannot be made.
    QVERIFY(MakePrivateFolders(dir.path() + "/file/sub") != 0);

    // Some account name must be found for the account running the tests.
    QVERIFY(!CurrentAccountName().isEmpty());
}

void TestPlatformFiles::ownFolderSeesALinkAsALink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath("real"));
    if (!MakeFolderLink(dir.path() + "/real", dir.path() + "/Temp"))
        QSKIP("this system makes no symbolic links to folders here");
    // The link leads to a good folder, and is still refused: what it leads to can change.
    QCOMPARE(InspectOwnFolder(dir.path() + "/Temp").kind, OwnFolderState::Link);
    // MakePrivateFolders still returns 0 for the same path, so only InspectOwnFolder tells the
    // link apart.
    QCOMPARE(MakePrivateFolders(dir.path() + "/Temp"), 0);
}

void TestPlatformFiles::newFileOnlyWhereNothingStands_data()
{
    // Each row names what stands at the new file's name beforehand; the empty row is the only one
    // where creation should succeed.
    QTest::addColumn<QString>("standing");
    QTest::newRow("nothing") << "";
    QTest::newRow("a file") << "file";
    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to a file") << "link";
    QTest::newRow("a link to nowhere") << "dangling";
}

void TestPlatformFiles::newFileOnlyWhereNothingStands()
{
    QFETCH(QString, standing);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.path() + "/Import_a.sql";
    const QString target = dir.path() + "/target.sql";
    MakeFile(target);
    if (standing == "file") {
        MakeFile(name);
    } else if (standing == "folder") {
        QVERIFY(QDir().mkdir(name));
    } else if (standing == "link" || standing == "dangling") {
        // The link row points at the existing target, and the dangling row points at gone.sql,
        // which is never made. A link that does not read back as a link also skips.
        if (!QFile::link(standing == "link" ? target : dir.path() + "/gone.sql", name) ||
            !QFileInfo(name).isSymLink())
            QSKIP("this system makes no symbolic links here");
    }

    int error = -1;
    // CreateNewFile returns a descriptor used with ::write and ::close, or -1 with the system code
    // in error.
    const int fd = CreateNewFile(QDir::toNativeSeparators(name), error);
    if (standing.isEmpty()) {
        QVERIFY2(fd >= 0, qPrintable(qt_error_string(error)));
        QCOMPARE(error, 0);
        QCOMPARE(::write(fd, "new", 3), 3);
        QCOMPARE(::close(fd), 0);
        QFile made(name);
        QVERIFY(made.open(QIODevice::ReadOnly));
        QCOMPARE(made.readAll(), QByteArray("new"));
#ifndef Q_OS_WIN
        const QFile::Permissions user = QFile::ReadUser | QFile::WriteUser | QFile::ExeUser;
        // Masking out the current-user bits, which mirror the owner bits for the tester's own
        // file, must leave exactly owner read and write. That is mode 0600, with no group or other
        // access.
        QCOMPARE(QFileInfo(name).permissions() & ~user, QFile::ReadOwner | QFile::WriteOwner);
#endif
        return;
    }
    // A file, a folder and both kinds of link are all refused with -1 and a nonzero code.
    QCOMPARE(fd, -1);
    QVERIFY(error != 0);
    // Nothing it reached through a link was made or changed.
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("select 1 from dual;\n"));
    // gone.sql is still absent, which proves the dangling link was not followed to create its
    // target.
    QVERIFY(!QFileInfo::exists(dir.path() + "/gone.sql"));
}

void TestPlatformFiles::removingANameLeavesWhatALinkLeadsTo()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Removing a name that does not exist counts as success and returns 0.
    QCOMPARE(RemoveName(QDir::toNativeSeparators(dir.path() + "/missing.sql")), 0);
    MakeFile(dir.path() + "/a.sql");
    QCOMPARE(RemoveName(QDir::toNativeSeparators(dir.path() + "/a.sql")), 0);
    QVERIFY(!QFileInfo::exists(dir.path() + "/a.sql"));
    // A folder is no file to remove.
    QVERIFY(QDir(dir.path()).mkpath("folder/inside"));
    // A folder, even one that is not empty, is refused with a nonzero code and left intact.
    QVERIFY(RemoveName(dir.path() + "/folder") != 0);
    QVERIFY(QFileInfo(dir.path() + "/folder/inside").isDir());

    if (!MakeFolderLink(dir.path() + "/folder", dir.path() + "/link"))
        QSKIP("this system makes no symbolic links to folders here");
    // Removing the link deletes only the link; the folder it led to and its contents stay.
    QCOMPARE(RemoveName(QDir::toNativeSeparators(dir.path() + "/link")), 0);
    QVERIFY(!QFileInfo(dir.path() + "/link").isSymLink());
    QVERIFY(QFileInfo(dir.path() + "/folder/inside").isDir());
}

void TestPlatformFiles::existingFileMeansAFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    MakeFile(dir.path() + "/bin/sqlplus.exe");
    QVERIFY(IsExistingFile(dir.path() + "/bin/sqlplus.exe"));
    // Both separator spellings must name the same file.
    QVERIFY(IsExistingFile(QDir::toNativeSeparators(dir.path() + "/bin/sqlplus.exe")));
    // A folder, and a name given without its .exe ending, are both reported as no existing file.
    QVERIFY(!IsExistingFile(dir.path() + "/bin"));
    QVERIFY(!IsExistingFile(dir.path() + "/bin/sqlplus"));
}

void TestPlatformFiles::notATerminal()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.path() + "/out.txt");
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The descriptor of a regular file is no terminal, and Columns falls back to 80 for it.
    QVERIFY(!Terminal::IsTerminal(file.handle()));
    QCOMPARE(Terminal::Columns(file.handle()), 80);

    // Skips when standard input is a terminal, since ReadSecretLine would then really prompt.
    if (Terminal::IsTerminal(0))
        QSKIP("standard input is a terminal here");
    QString line = "left over";
    QString error;
    // With standard input not a terminal, ReadSecretLine fails and sets a message saying so. It
    // also empties line, which starts non-empty to prove the clearing.
    QVERIFY(!Terminal::ReadSecretLine("密码：", line, error));
    QCOMPARE(error, QStringLiteral("标准输入不是终端，无法提示输入密码"));
    QCOMPARE(line, QString());
}

#ifdef Q_OS_WIN
void TestPlatformFiles::appFolderOfWindowsPaths_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("folder");

    // Each executable maps to its folder in native form with a trailing backslash, across forward
    // slashes, a drive root, a network share and a non-ASCII name.
    QTest::newRow("as Qt gives it") << "C:/Tolmarsh/Tolmarsh.exe"
                                    << "C:\\Tolmarsh\\";
    QTest::newRow("backslashes") << "D:\\tools\\db\\Tolmarsh.exe"
                                 << "D:\\tools\\db\\";
    QTest::newRow("drive root") << "C:/Tolmarsh.exe"
                                << "C:\\";
    QTest::newRow("network share") << "//server/share/app/Tolmarsh.exe"
                                   << "\\\\server\\share\\app\\";
    QTest::newRow("Chinese folder") << "C:/工具/Tolmarsh.exe"
                                    << "C:\\工具\\";
}

void TestPlatformFiles::appFolderOfWindowsPaths()
{
    QFETCH(QString, executable);
    QFETCH(QString, folder);
    QCOMPARE(AppFolderFromExecutable(executable), folder);
}

void TestPlatformFiles::installFolderRefusalOfWindowsPaths_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<bool>("refused");

    // A folder is refused when it holds a blank or a bracket, full-width brackets included;
    // non-ASCII letters alone pass.
    QTest::newRow("Program Files (x86)") << "C:/Program Files (x86)/Tolmarsh/Tolmarsh.exe" << true;
    QTest::newRow("a blank") << "C:/My Tools/Tolmarsh.exe" << true;
    QTest::newRow("full-width brackets") << "C:/工具（新）/Tolmarsh.exe" << true;
    QTest::newRow("plain") << "D:/tools/Tolmarsh/Tolmarsh.exe" << false;
    QTest::newRow("Chinese without blanks") << "C:/工具/Tolmarsh.exe" << false;
}

void TestPlatformFiles::installFolderRefusalOfWindowsPaths()
{
    QFETCH(QString, executable);
    QFETCH(bool, refused);
    // The folder is derived first, so the refusal sees the backslash form with a trailing
    // separator.
    const QString folder = AppFolderFromExecutable(executable);
    const QString message = InstallFolderRefusal(folder);
    if (!refused) {
        QVERIFY2(message.isEmpty(), qPrintable(message));
        return;
    }
    // The refusal embeds the folder between a fixed prefix and suffix, and an exact match checks
    // both.
    QCOMPARE(message, QStringLiteral("当前文件路径'") + folder +
                          QStringLiteral("'包含空格或者括号，请重新设置路径！"));
}
#endif

// Runs the tests without a GUI application object. The moc include supplies the meta-object code
// the slots need, because the class is declared in this source file.
QTEST_GUILESS_MAIN(TestPlatformFiles)
#include "tst_platform_files.moc"
