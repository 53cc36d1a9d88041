/*
 * Tests the folder scan and load that turn a semicolon-separated list of folders into grid rows of
 * script files. SplitFolderList cuts the text into items, and ScanFolder walks one folder
 * depth-first in a case-folded name order, keeping files with script endings.
 * ListCommands::LoadFolders and FolderLoader::Load run the items in order, skip real folders
 * already scanned, and gather messages for missing, unreadable or undecodable entries. Fixtures
 * are real files and symbolic links in QTemporaryDir trees, and TestSeams records the messages a
 * load would show. Cases that need a lost permission or a short descriptor limit run the load in a
 * forked child and read its result back through a pipe.
 */
#include "TestSeams.h"
#include "scripts/FolderLoader.h"
#include "scripts/ListCommands.h"
#include "scripts/TScriptGrid.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Creates the parent folders first, so nested fixture paths need no separate mkpath. The content
// is a one-line script, since these tests check only names and existence.
void MakeFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // QVERIFY2 inside a helper returns from the helper only: the calling test goes on, but it is
    // already marked failed.
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write("select 1 from dual;\n");
}

// A relative target is resolved from the link's own folder, as the relA link and the diamond's y
// links rely on.
void MakeLink(const QString& target, const QString& link)
{
    QVERIFY2(QFile::link(target, link), qPrintable(link));
}

// Reads every row, hidden ones included, in the grid's row order.
QStringList FileNames(TScriptGrid& grid)
{
    QStringList names;
    for (int row = 0; row < grid.RowCount(); ++row)
        names << grid.Cell(colFileName, row).AsString();
    return names;
}

// The same names with the fixture root cut off, for readable expectations.
QStringList Relative(const QStringList& names, const QString& root)
{
    QStringList out;
    // Only names under root followed by a slash are cut, so a sibling such as root-x keeps its
    // full path.
    for (const QString& n : names)
        out << (n.startsWith(root + QLatin1Char('/')) ? n.mid(root.size() + 1) : n);
    return out;
}

} // namespace

// Each slot is one QtTest case; a _data slot supplies the rows for the slot of the same name
// without the suffix.
class TestFolderLoader : public QObject
{
    Q_OBJECT
private slots:
    void split_data();
    void split();
    void endingsAndHiddenEntries();
    void depthFirstInNameOrder();
    void nameOrder_data();
    void nameOrder();
    void linksFollowedEachFolderOnce();
    void linkDiamondListsEachScriptOnce();
    void unreadableFolderSkipped();
    void unreadableFolders_data();
    void unreadableFolders();
    void manyUnreadableSubfoldersInOneMessage();
    void undecodableNamesAreLeftOutAndNamed();
    void load_data();
    void load();
    void loadKeepsSortedColumn_data();
    void loadKeepsSortedColumn();
    void loadHandsBackRowsAndMessages();
};

void TestFolderLoader::split_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    // The rows fix the splitter's rules: ';', tab, CR/LF and NUL end an item while blanks do not,
    // '!' becomes a blank, and double quotes group an item, with a doubled quote standing for one
    // quote.
    QTest::newRow("one") << "/a" << QStringList{"/a"};
    QTest::newRow("two") << "/a;/b" << QStringList{"/a", "/b"};
    QTest::newRow("nothing") << "" << QStringList{};
    QTest::newRow("blank inside a name") << "/my scripts" << QStringList{"/my scripts"};
    QTest::newRow("! reads as a blank") << "/a!b" << QStringList{"/a b"};
    QTest::newRow("blanks beside ; stay") << "/a ; /b" << QStringList{"/a ", " /b"};
    // Empty items are kept, not dropped: a trailing ';' yields a second, empty item, which a load
    // later reports as a missing folder.
    QTest::newRow("trailing ;") << "/a;" << QStringList{"/a", ""};
    QTest::newRow("leading ;") << ";/a" << QStringList{"", "/a"};
    QTest::newRow(";; in the middle") << "/a;;/b" << QStringList{"/a", "", "/b"};
    QTest::newRow("lone ;") << ";" << QStringList{"", ""};
    QTest::newRow("tab separates") << "/a\t/b" << QStringList{"/a", "/b"};
    // A tab beside ';' merges with it into one separator and adds no empty item, while a blank
    // beside ';' stays in the item.
    QTest::newRow("tabs around ;") << "/a\t;\t/b" << QStringList{"/a", "/b"};
    QTest::newRow("tab between ;;") << "/a;\t;/b" << QStringList{"/a", "", "/b"};
    QTest::newRow("newline separates") << "/a\r\n/b" << QStringList{"/a", "/b"};
    QTest::newRow("NUL separates") << QString::fromUtf8("/a\0/b", 5) << QStringList{"/a", "/b"};
    QTest::newRow("quoted ; is one item") << "\"/x;y\";/z" << QStringList{"/x;y", "/z"};
    QTest::newRow("quoted blank") << "\"/a b\"" << QStringList{"/a b"};
    QTest::newRow("doubled quote") << "\"/say \"\"hi\"\"\"" << QStringList{"/say \"hi\""};
    QTest::newRow("empty quotes") << "\"\";/a" << QStringList{"", "/a"};
    // The closing quote ends the quoted part, and what follows starts a new item, so "/ab"cd gives
    // /ab and cd.
    QTest::newRow("text after closing quote") << "\"/ab\"cd;/e" << QStringList{"/ab", "cd", "/e"};
    // A quote that does not open an item is plain text.
    QTest::newRow("quote inside an item") << "/a\"b;/c" << QStringList{"/a\"b", "/c"};
    // An unclosed quote runs to the end of the text and takes in every later ';'.
    QTest::newRow("open quote keeps the rest") << "\"/open;rest" << QStringList{"/open;rest"};
    QTest::newRow("chinese") << "/脚本 目录;/b" << QStringList{"/脚本 目录", "/b"};
}

void TestFolderLoader::split()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    QCOMPARE(FolderLoader::SplitFolderList(text), items);
}

void TestFolderLoader::endingsAndHiddenEntries()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // Endings match only in lower case and only at the end of the name. Report.SQL, x.Sql and
    // a.TXT are left out, and so are x.sql.bak, z.txtx and y.vw.; the bare name sql has no ending
    // at all, while .sql, which is only the ending, is kept.
    const QStringList names = {"Report.SQL", "x.Sql", "x.sql.bak", "report.sql", ".sql",
                               "sql",        "a.TXT", "z.txtx",    "y.vw.",      "a.txt",
                               "b.pck",      "c.fnc", "d.prc",     "e.vw",       "f.pkb",
                               "g.pks",      "h.trg", "i.tpb",     "j.tps",      ".hidden.pks"};
    for (const QString& n : names)
        MakeFile(root + "/" + n);
    // Hidden files and the contents of hidden folders are scanned like any others.
    MakeFile(root + "/.svn/in_hidden_folder.sql");
    // A folder with a script ending is searched, never listed itself.
    MakeFile(root + "/dir.sql/inner.trg");
    // A link whose target does not exist is still listed, because its name has a script ending.
    MakeLink(root + "/nowhere", root + "/dangling.sql");

    // The trailing slash is accepted and the results carry no doubled slash; otherwise Relative
    // would leave them whole and the comparison would fail.
    const QStringList scanned = FolderLoader::ScanFolder(root + "/");
    QStringList got = Relative(scanned, root);
    // Both sides are sorted, because this case checks which names are found, not their order.
    got.sort();
    QStringList expected = {"report.sql",
                            ".sql",
                            "a.txt",
                            "b.pck",
                            "c.fnc",
                            "d.prc",
                            "e.vw",
                            "f.pkb",
                            "g.pks",
                            "h.trg",
                            "i.tpb",
                            "j.tps",
                            ".hidden.pks",
                            ".svn/in_hidden_folder.sql",
                            "dir.sql/inner.trg",
                            "dangling.sql"};
    expected.sort();
    QCOMPARE(got, expected);
    // As rows of the grid, every script found is ticked, unmarked and shown.
    TScriptGrid grid;
    grid.AppendRows(scanned);
    QCOMPARE(grid.RowCount(), scanned.size());
    for (int row = 0; row < grid.RowCount(); ++row) {
        QVERIFY(grid.Cell(colOperate, row).AsBoolean());
        QCOMPARE(grid.Cell(colImage, row).AsInteger(), -1);
        QVERIFY(grid.RowVisible(row));
    }
    // All rows announced to the view at once.
    QCOMPARE(grid.rowCount(), grid.RowCount());
}

// The scan's order written out independently: each folder's entries by upper-cased name, then by
// the name itself, files where they sort and subfolders walked where they sort.
void NameOrderWalk(const QString& folder, QStringList& out)
{
    // The list is unsorted and includes hidden and system entries, so the sort below alone sets
    // the order. NoDotAndDotDot keeps the walk from recursing into . and ..
    QStringList entries = QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Example: m and M2 upper-case to M and M2, and M is the shorter, so m comes first. b and _u
    // compare B with _U; '_' lies above 'B', so b comes first. A.sql and a.sql tie once
    // upper-cased and then go by code unit, capitals first.
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        const QString ua = a.toUpper();
        const QString ub = b.toUpper();
        return ua != ub ? ua < ub : a < b;
    });
    for (const QString& name : entries) {
        const QString path = folder + "/" + name;
        // A subfolder is walked at the position its name sorts to, between the files around it,
        // not after them.
        if (QFileInfo(path).isDir()) {
            NameOrderWalk(path, out);
            continue;
        }
        // The scanner's own list of endings decides which files count, so this walk checks only
        // the order.
        for (const QString& e : FolderLoader::ScriptExtensions()) {
            if (name.endsWith(e)) {
                out << path;
                break;
            }
        }
    }
}

void TestFolderLoader::depthFirstInNameOrder()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The folder names mix case, a blank, nesting and a leading '_', so upper-casing and
    // depth-first descent both matter. The empty name puts files straight in the root.
    const QStringList folders = {"", "m", "m/q", "m/q/deep", "b", "z", "a b", "k/l", "M2", "_u"};
    int n = 0;
    for (const QString& f : folders) {
        // The running counter makes the n % 7 prefix shift from folder to folder: the root gets
        // 0..5 and m gets 6,0,1,2,3,4. The file order inside each folder therefore differs from
        // the order of the bare names.
        for (const char* name : {"zeta.sql", "alpha.sql", "Mid.pkb", "skip.log", "07.txt", "x.tps"})
            MakeFile(QStringLiteral("%1/%2/%3_%4").arg(root, f).arg(n++ % 7).arg(QLatin1String(name)));
    }

    QStringList expected;
    NameOrderWalk(root, expected);
    const QStringList scanned = FolderLoader::ScanFolder(root + "/");
    QCOMPARE(scanned, expected);
    // Five of the six names have script endings (skip.log has none), so 10 folders give 50 rows.
    QCOMPARE(scanned.size(), folders.size() * 5);
}

void TestFolderLoader::nameOrder_data()
{
    // Paths below the fixture root, made in the order given; the rows expected after a load.
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("made in reverse order")
        << QStringList{"d.sql", "c.sql", "b.sql", "a.sql"} << QStringList{"a.sql", "b.sql", "c.sql", "d.sql"};
    // Names compare character by character, not as numbers, so 10.sql precedes 9.sql because '1' <
    // '9'.
    QTest::newRow("made shuffled") << QStringList{"m.sql", "a.sql", "x.pkb",  "c.sql",
                                                  "f.sql", "b.sql", "10.sql", "9.sql"}
                                   << QStringList{"10.sql", "9.sql", "a.sql", "b.sql",
                                                  "c.sql",  "f.sql", "m.sql", "x.pkb"};
    // Upper-cased, not lower-cased: '_' lies between the capitals and the small letters. Names equal
    // once upper-cased go by code unit, capitals first.
    QTest::newRow("mixed case") << QStringList{"b.sql", "_x.sql", "A.sql", "Ab.sql", "a.sql", "B.pks"}
                                << QStringList{"A.sql", "a.sql", "Ab.sql", "B.pks", "b.sql", "_x.sql"};
    // In the root, the folder M (upper-cased M) sorts before m.sql (M.SQL), and k holds only a
    // .log file, so it adds nothing. Inside M, the subfolder n (N) falls between 2.SQL and Z.SQL.
    QTest::newRow("subfolder between files")
        << QStringList{"z.sql", "M/2.sql", "m.sql", "M/n/x.sql", "M/1.sql", "a.sql", "M/Z.sql", "k/skip.log"}
        << QStringList{"a.sql", "M/1.sql", "M/2.sql", "M/n/x.sql", "M/Z.sql", "m.sql", "z.sql"};
    // Code units, neither bytes nor code points: the surrogate pair of U+20000 comes before the
    // full-width letter, which UTF-8 bytes and code points both put first.
    QTest::newRow("chinese") << QStringList{"视图.sql", "ｚ.sql", "表.sql", "z.sql", "𠀀.sql", "数据.sql"}
                             << QStringList{"z.sql", "数据.sql", "表.sql", "视图.sql", "𠀀.sql", "ｚ.sql"};
    // Under full upper-casing ß becomes SS, so ß.sql sorts as SS.SQL, after SR.SQL and before
    // ST.SQL; kept as one character, it would sort after both.
    QTest::newRow("full upper-case mapping")
        << QStringList{"st.sql", "ß.sql", "sr.sql"} << QStringList{"sr.sql", "ß.sql", "st.sql"};
}

void TestFolderLoader::nameOrder()
{
    QFETCH(QStringList, made);
    QFETCH(QStringList, rows);

    QTemporaryDir tmp;
    const QString root = tmp.path();
    for (const QString& path : made)
        MakeFile(root + "/" + path);

    // TestSeams records messages while in scope, so an empty list shows the load raised none.
    TestSeams recorded;
    TScriptGrid grid;
    ListCommands::LoadFolders(root, grid);
    QCOMPARE(Relative(FileNames(grid), root), rows);
    QVERIFY(recorded.messages.isEmpty());
}

void TestFolderLoader::linksFollowedEachFolderOnce()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    MakeFile(root + "/a/f1.sql");
    // A naive walk would go round loop and self forever. toA and relA lead to a, which is already
    // scanned under its own name because a sorts before b.
    MakeLink(root, root + "/a/loop");        // back to an ancestor
    MakeLink(root + "/a", root + "/a/self"); // back to the folder itself
    QDir().mkpath(root + "/b");
    MakeLink(root + "/a", root + "/b/toA"); // a sibling: followed
    MakeLink("../a", root + "/b/relA");     // relative link to the same sibling

    // Each real folder is listed under the first path that reaches it in name order.
    QCOMPARE(Relative(FolderLoader::ScanFolder(root + "/"), root), QStringList{"a/f1.sql"});

    // Listing the link itself loads through it.
    TScriptGrid viaLink;
    TestSeams recorded;
    ListCommands::LoadFolders(root + "/b/toA", viaLink);
    // The row carries the spelling of the listed link, not the real folder's path.
    QCOMPARE(Relative(FileNames(viaLink), root), QStringList{"b/toA/f1.sql"});
    QVERIFY(recorded.messages.isEmpty());
}

void TestFolderLoader::linkDiamondListsEachScriptOnce()
{
    // Level i holds one script and two links to level i+1: 2^i paths lead to level i, one real
    // folder is behind them.
    constexpr int kLevels = 16;
    QTemporaryDir tmp;
    const QString root = tmp.path();
    QStringList expected;
    // Levels run 0..16, giving 17 scripts; level 16 alone is reached by 2^16 = 65536 link paths,
    // so only the once-per-folder rule keeps the load small.
    for (int i = 0; i <= kLevels; ++i) {
        const QString level = QStringLiteral("%1/L%2").arg(root).arg(i);
        MakeFile(QStringLiteral("%1/s%2.sql").arg(level).arg(i));
        expected << QStringLiteral("s%1.sql").arg(i);
        if (i < kLevels) {
            // x is an absolute link and y a relative one, so both spellings meet in the same real
            // folder.
            MakeLink(QStringLiteral("%1/L%2").arg(root).arg(i + 1), level + "/x");
            MakeLink(QStringLiteral("../L%1").arg(i + 1), level + "/y");
        }
    }

    TestSeams recorded;
    TScriptGrid grid;
    ListCommands::LoadFolders(root + "/L0", grid);
    // One row per level: 16 + 1 = 17.
    QCOMPARE(grid.RowCount(), kLevels + 1);
    QStringList leaves;
    for (const QString& path : FileNames(grid)) {
        // Each row is the real file, reached through links of the levels above.
        const QString leaf = QFileInfo(path).fileName();
        leaves << leaf;
        // The leaf name gives its level: for s12.sql, mid(1) drops 's' and chopped(4) drops
        // '.sql', leaving 12, so the row must resolve to root/L12/s12.sql.
        QCOMPARE(QFileInfo(path).canonicalFilePath(),
                 QFileInfo(root + "/L" + leaf.mid(1).chopped(4) + "/" + leaf).canonicalFilePath());
    }
    leaves.sort();
    expected.sort();
    QCOMPARE(leaves, expected);
    QVERIFY(recorded.messages.isEmpty());
}

// Runs `fn` in a child process after `restrict` and hands back what it returned, or an error text
// starting with '!'.
QStringList RunInChild(const std::function<bool()>& restrict, const std::function<QStringList()>& fn)
{
    // The pipe carries the child's result back. fork keeps the lowered privilege or descriptor
    // limit out of the test process itself.
    int fds[2];
    if (pipe(fds) != 0)
        return {"!pipe"};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        QByteArray out;
        if (!restrict())
            out = "!restrict";
        else
            out = fn().join(QLatin1Char('\n')).toUtf8();
        const ssize_t written = write(fds[1], out.constData(), size_t(out.size()));
        // _exit skips atexit handlers and static destructors, so the child does not tear down
        // state the parent still owns. A short write becomes a nonzero exit, which the parent
        // reports as !child failed.
        _exit(written == out.size() ? 0 : 1);
    }
    // The parent must close its own write end; otherwise the read loop would never see end of file
    // after the child exits.
    close(fds[1]);
    QByteArray in;
    char buffer[4096];
    ssize_t n;
    // The loop drains the pipe before waitpid. A reply larger than the pipe's buffer would
    // otherwise block the child's write while the parent waits for it.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        in.append(buffer, n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {"!child failed"};
    // An empty reply means an empty list, since splitting an empty text would give one empty item.
    return in.isEmpty() ? QStringList{} : QString::fromUtf8(in).split(QLatin1Char('\n'));
}

bool DropPrivilege()
{
    // A non-root caller passes as it is. As root, the group is set before the user, because after
    // setuid the process may no longer change its group.
    return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0);
}

// Leaves room for `spare` more open descriptors: a limit that holds for root too.
bool LimitDescriptors(int spare)
{
    // Opening a descriptor shows the lowest free number. With 0..5 open it returns 6, and spare 1
    // sets the limit to 7, so exactly one more descriptor can open.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree < 0)
        return false;
    ::close(lowestFree);
    // Soft and hard limits are set alike, so the process cannot raise the soft one back.
    const rlimit limit{rlim_t(lowestFree + spare), rlim_t(lowestFree + spare)};
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Runs `fn` as an unprivileged user when the tests run as root, since root reads every folder
// whatever its mode. Returns what `fn` returned, or an error text starting with '!'.
QStringList RunWithoutPrivilege(const std::function<QStringList()>& fn)
{
    // A non-root user is already bound by file modes, so fn runs in this process.
    if (geteuid() != 0)
        return fn();
    return RunInChild(DropPrivilege, fn);
}

// Every entry below `root` open to everybody, so that a dropped privilege changes nothing else.
void OpenToAll(const QString& root)
{
    QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Links are skipped because chmod would follow them and change their target, or fail on a
        // dangling one.
        if (!it.fileInfo().isSymLink())
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0755) == 0);
    }
}

void TestFolderLoader::unreadableFolderSkipped()
{
    QTemporaryDir tmp;
    const QString root = tmp.path();
    // The temporary folder is opened to everybody, so the child can enter it after dropping to
    // another user.
    QVERIFY(::chmod(QFile::encodeName(root).constData(), 0755) == 0);
    MakeFile(root + "/open/a.sql");
    MakeFile(root + "/closed/b.sql");
    MakeFile(root + "/closed/deeper/c.sql");
    MakeFile(root + "/z.sql");
    // Only what the child must reach is opened; the contents of closed stay barred by the mode set
    // next.
    for (const QString& f : {root + "/open", root + "/open/a.sql", root + "/z.sql"})
        ::chmod(QFile::encodeName(f).constData(), 0755);
    // Mode 0 bars listing closed to every user but root, hence the privilege drop below.
    QVERIFY(::chmod(QFile::encodeName(root + "/closed").constData(), 0) == 0);

    const QStringList result = RunWithoutPrivilege([&] {
        TestSeams recorded;
        TScriptGrid grid;
        ListCommands::LoadFolders(root, grid);
        QStringList out = Relative(FileNames(grid), root);
        out.sort();
        for (const QString& m : recorded.messages)
            out << "message: " + m;
        return out;
    });
    ::chmod(QFile::encodeName(root + "/closed").constData(), 0755);
    // The child hands back lines; the message's own line break travels as one of them.
    const QString named = QStringLiteral("以下子文件夹无法读取，已跳过：\r\n") + root + "/closed/（" +
                          QString::fromLocal8Bit(strerror(EACCES)) + "）";
    QCOMPARE(result.join('\n'), QStringList({"open/a.sql", "z.sql", "message: " + named}).join('\n'));
}

void TestFolderLoader::unreadableFolders_data()
{
    // %1 stands for the fixture root, %EACCES and %EMFILE for the system's texts of those errors.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<int>("spareDescriptors"); // -1: no limit
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");

    const QString subHead = QStringLiteral("以下子文件夹无法读取，已跳过：\r\n");
    const QString noScripts = QStringLiteral("当前文件夹下面不存在任何脚本文件!");

    // A listed folder that cannot be read is named with the subfolders, and the load goes on.
    QTest::newRow("top folder without permission")
        << "%1/closed" << true << -1 << QStringList{}
        << QStringList{subHead + "%1/closed/（%EACCES）", noScripts};
    // closed and holder/shut share one message, the listed folder first, joined by CRLF, while the
    // scripts of open and holder still load.
    QTest::newRow("unreadable top folder: named, the next items load")
        << "%1/open;%1/closed;%1/holder" << true << -1 << QStringList{"open/a.sql", "holder/in.sql"}
        << QStringList{subHead + "%1/closed/（%EACCES）\r\n%1/holder/shut/（%EACCES）"};
    // closed/ and closed name the same real folder, so the second is neither read nor named again.
    QTest::newRow("unreadable top folder listed twice: named once")
        << "%1/closed;%1/open;%1/closed/" << true << -1 << QStringList{"open/a.sql"}
        << QStringList{subHead + "%1/closed/（%EACCES）"};
    // An unreadable folder lets the load go on but a missing one stops it, so nothing from open
    // loads, and the unreadable message still comes first.
    QTest::newRow("a missing folder after an unreadable one still stops the load")
        << "%1/closed;%1/nothing;%1/open" << true << -1 << QStringList{}
        << QStringList{subHead + "%1/closed/（%EACCES）", "%1/nothing文件夹路径不存在!"};
    QTest::newRow("subfolder without permission is named after the load")
        << "%1/open;%1/holder" << true << -1 << QStringList{"open/a.sql", "holder/in.sql"}
        << QStringList{subHead + "%1/holder/shut/（%EACCES）"};
    // bare holds only the unreadable subfolder, so the no-scripts message follows.
    QTest::newRow("only an unreadable subfolder: named, then no scripts")
        << "%1/bare" << true << -1 << QStringList{}
        << QStringList{subHead + "%1/bare/shut/（%EACCES）", noScripts};
    // p1/l and p2/l both lead to closed, which is named once, under p1/l, the first path.
    QTest::newRow("one folder behind links from two listed folders is named once")
        << "%1/p1;%1/p2" << true << -1 << QStringList{}
        << QStringList{subHead + "%1/p1/l/（%EACCES）", noScripts};
    // The descriptor rows keep root. Spare 0 leaves nothing to open the listed folder with; spare
    // 1 is enough to read holder but not also shut beneath it.
    QTest::newRow("top folder out of descriptors") << "%1/open" << false << 0 << QStringList{}
                                                   << QStringList{subHead + "%1/open/（%EMFILE）", noScripts};
    QTest::newRow("subfolder out of descriptors") << "%1/holder" << false << 1 << QStringList{"holder/in.sql"}
                                                  << QStringList{subHead + "%1/holder/shut/（%EMFILE）"};
}

void TestFolderLoader::unreadableFolders()
{
    QFETCH(QString, text);
    QFETCH(bool, unprivileged);
    QFETCH(int, spareDescriptors);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);

    QTemporaryDir tmp;
    const QString root = tmp.path();
    MakeFile(root + "/open/a.sql");
    MakeFile(root + "/closed/b.sql");
    MakeFile(root + "/holder/in.sql");
    MakeFile(root + "/holder/shut/c.sql");
    MakeFile(root + "/bare/shut/d.sql");
    QDir().mkpath(root + "/p1");
    QDir().mkpath(root + "/p2");
    MakeLink(root + "/closed", root + "/p1/l");
    MakeLink(root + "/closed", root + "/p2/l");
    // OpenToAll runs before the chmod to 0 below, since it would reopen those folders too.
    OpenToAll(root);
    const QStringList shut = {root + "/closed", root + "/holder/shut", root + "/bare/shut"};
    for (const QString& f : shut)
        QVERIFY(::chmod(QFile::encodeName(f).constData(), 0) == 0);
    // The guard restores the modes even when a QVERIFY returns early, so the tree can still be
    // removed.
    const auto reopen = qScopeGuard([&] {
        for (const QString& f : shut)
            ::chmod(QFile::encodeName(f).constData(), 0755);
    });

    const QStringList result = RunInChild(
        [&] {
            // Either restriction can be off: descriptor rows keep root, and -1 sets no limit.
            return (!unprivileged || DropPrivilege()) &&
                   (spareDescriptors < 0 || LimitDescriptors(spareDescriptors));
        },
        [&] {
            TestSeams recorded;
            TScriptGrid grid;
            ListCommands::LoadFolders(QString(text).replace("%1", root), grid);
            QStringList out = Relative(FileNames(grid), root);
            for (const QString& m : recorded.messages)
                out << "message: " + m;
            return out;
        });

    QStringList expected = rows;
    for (const QString& m : messages) {
        expected << "message: " + QString(m)
                                      .replace("%1", root)
                                      .replace("%EACCES", QString::fromLocal8Bit(strerror(EACCES)))
                                      .replace("%EMFILE", QString::fromLocal8Bit(strerror(EMFILE)));
    }
    // The child's line-based reply splits each message at its own line breaks, so both sides are
    // joined and split on '\n' alike; the '\r' left at line ends then matches too.
    QCOMPARE(result.join('\n').split('\n'), expected.join('\n').split('\n'));
}

void TestFolderLoader::manyUnreadableSubfoldersInOneMessage()
{
    // Out of descriptors below the top folder every subfolder fails, for root too.
    constexpr int kFolders = 25;
    QTemporaryDir tmp;
    const QString root = tmp.path();
    MakeFile(root + "/top/a.sql");
    // 25 subfolders, more than one message names.
    for (int i = 0; i < kFolders; ++i)
        MakeFile(QStringLiteral("%1/top/d%2/x.sql").arg(root).arg(i));

    // Spare 1 is enough to read top itself and leaves none for any d folder.
    const QStringList messages =
        RunInChild([] { return LimitDescriptors(1); },
                   [&] {
                       TestSeams recorded;
                       TScriptGrid grid;
                       ListCommands::LoadFolders(root + "/top", grid);
                       // The count goes first, then the lines of the first message, so the parent
                       // gets both through the line-based pipe.
                       return QStringList{QString::number(recorded.messages.size())} +
                              recorded.messages.value(0).split(QStringLiteral("\r\n"));
                   });
    QCOMPARE(messages.value(0), QStringLiteral("1"));
    const QStringList lines = messages.mid(1);
    // A header, 20 named folders, then one line with the total: of the 25 failures only 20 are
    // named.
    QCOMPARE(lines.size(), 1 + 20 + 1);
    QCOMPARE(lines.first(), QStringLiteral("以下子文件夹无法读取，已跳过："));
    QCOMPARE(lines.last(), QStringLiteral("……等%1个").arg(kFolders));
    const QRegularExpression named(QRegularExpression::escape(root + "/top/d") + "[0-9]+/（" +
                                   QRegularExpression::escape(QString::fromLocal8Bit(strerror(EMFILE))) +
                                   "）");
    // Each named line must appear once, so no folder is named twice; which 20 of the 25 appear is
    // left open.
    for (const QString& line : lines.mid(1, 20))
        QVERIFY2(named.match(line).hasMatch() && lines.count(line) == 1, qPrintable(line));
}

void TestFolderLoader::load_data()
{
    // %1 stands for the fixture root.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("messages");

    const QString missing = QStringLiteral("文件夹路径不存在!");
    const QString noScripts = QStringLiteral("当前文件夹下面不存在任何脚本文件!");

    // Blank text lists nothing and shows no message.
    QTest::newRow("blanks only") << " \t  " << QStringList{} << QStringList{};
    QTest::newRow("one folder") << "%1/a" << QStringList{"a/1.sql"} << QStringList{};
    QTest::newRow("surrounding blanks trimmed") << "  %1/a \t" << QStringList{"a/1.sql"} << QStringList{};
    QTest::newRow("trailing slash kept single") << "%1/a/" << QStringList{"a/1.sql"} << QStringList{};
    QTest::newRow("in listed order") << "%1/b;%1/a" << QStringList{"b/3.sql", "a/1.sql"} << QStringList{};
    // The empty item after ';' is looked up and reported missing with no path in front. The load
    // stops after a's row.
    QTest::newRow("trailing ;") << "%1/a;" << QStringList{"a/1.sql"} << QStringList{missing};
    QTest::newRow("trailing ; hides the no-script message")
        << "%1/empty;" << QStringList{} << QStringList{missing};
    QTest::newRow(";; stops the load") << "%1/a;;%1/b" << QStringList{"a/1.sql"} << QStringList{missing};
    // The leading empty item fails first, so a is never reached.
    QTest::newRow("leading ;") << ";%1/a" << QStringList{} << QStringList{missing};
    QTest::newRow("missing folder stops the load")
        << "%1/a;%1/nope;%1/b" << QStringList{"a/1.sql"} << QStringList{"%1/nope" + missing};
    // The item must be a folder; a path to a file is reported as missing.
    QTest::newRow("a file is no folder")
        << "%1/a/1.sql" << QStringList{} << QStringList{"%1/a/1.sql" + missing};
    QTest::newRow("blank in a folder name")
        << "%1/my scripts" << QStringList{"my scripts/4.sql"} << QStringList{};
    // The split turns '!' into a blank, so my!scripts finds my scripts.
    QTest::newRow("! looked up as a blank")
        << "%1/my!scripts" << QStringList{"my scripts/4.sql"} << QStringList{};
    // The blank stays in the item, so 'a ' names no folder and the load stops before b.
    QTest::newRow("blank beside ; is part of the item")
        << "%1/a ;%1/b" << QStringList{} << QStringList{"%1/a " + missing};
    QTest::newRow("quoted ; inside a name")
        << "\"%1/x;y\";%1/b" << QStringList{"x;y/5.sql", "b/3.sql"} << QStringList{};
    QTest::newRow("no script anywhere") << "%1/empty" << QStringList{} << QStringList{noScripts};
    // A real folder is scanned once per load, under the first path that reaches it.
    QTest::newRow("same folder twice") << "%1/a;%1/a" << QStringList{"a/1.sql"} << QStringList{};
    QTest::newRow("same folder spelled two ways")
        << "%1/a;%1/b/../a/" << QStringList{"a/1.sql"} << QStringList{};
    // Here c is scanned first and takes in c/d, so c/d adds nothing. In the next row c/d goes
    // first, and c then skips the subfolder already done.
    QTest::newRow("folder and its subfolder") << "%1/c;%1/c/d" << QStringList{"c/d/7.sql"} << QStringList{};
    QTest::newRow("subfolder and its folder") << "%1/c/d;%1/c" << QStringList{"c/d/7.sql"} << QStringList{};
    QTest::newRow("folder and a link to it") << "%1/a;%1/link" << QStringList{"a/1.sql"} << QStringList{};
    // link reaches a first, so the row takes the link's spelling and the later %1/a is skipped as
    // the same real folder.
    QTest::newRow("link and its folder")
        << "%1/link;%1/b;%1/a" << QStringList{"link/1.sql", "b/3.sql"} << QStringList{};
    QTest::newRow("link to a folder") << "%1/link" << QStringList{"link/1.sql"} << QStringList{};
}

void TestFolderLoader::load()
{
    QFETCH(QString, text);
    QFETCH(QStringList, rows);
    QFETCH(QStringList, messages);

    QTemporaryDir tmp;
    const QString root = tmp.path();
    MakeFile(root + "/a/1.sql");
    MakeFile(root + "/a/notes.md");
    MakeFile(root + "/b/3.sql");
    MakeFile(root + "/empty/readme.md");
    QDir().mkpath(root + "/empty/sub");
    MakeFile(root + "/my scripts/4.sql");
    MakeFile(root + "/x;y/5.sql");
    MakeFile(root + "/c/d/7.sql");
    MakeLink(root + "/a", root + "/link");

    TestSeams recorded;
    TScriptGrid grid;
    // An earlier load, with one row hidden since, so a recount is visible.
    for (int i = 0; i < 3; ++i)
        grid.Cell(colFileName, grid.AddRow()).SetAsString("old.sql");
    // The footer now counts 3, so the final check shows whether the load recounted it.
    grid.CalculateFooter();
    grid.SetRowVisible(0, false);

    // A box shown mid-load must find the view told about every row.
    QList<int> unannounced;
    // This hook takes over the recording so it can also note, at each message, how far the view's
    // rowCount lags the grid's own RowCount.
    seams().showMessage = [&](const QString& t) {
        recorded.messages << t;
        unannounced << grid.RowCount() - grid.rowCount();
    };

    // Every case expects the three old rows gone, blank text included; only blank text leaves the
    // footer at its earlier count.
    ListCommands::LoadFolders(QString(text).replace("%1", root), grid);

    QCOMPARE(Relative(FileNames(grid), root), rows);
    QStringList expectedMessages;
    for (const QString& m : messages)
        expectedMessages << QString(m).replace("%1", root);
    QCOMPARE(recorded.messages, expectedMessages);
    // A lag of zero at every message means the view heard of all loaded rows before any box
    // appeared.
    QCOMPARE(unannounced, QList<int>(messages.size(), 0));
    QCOMPARE(grid.rowCount(), grid.RowCount());
    if (text.trimmed().isEmpty())
        QCOMPARE(grid.FooterCount(), 3); // nothing loaded, nothing recounted
    else
        QCOMPARE(grid.FooterCount(), rows.size());
}

void TestFolderLoader::loadKeepsSortedColumn_data()
{
    QTest::addColumn<QList<int>>("headerClicks");
    QTest::addColumn<int>("order"); // 0 scan order, 1 ascending, -1 descending

    QTest::newRow("never sorted") << QList<int>{} << 0;
    QTest::newRow("file name ascending") << QList<int>{colFileName} << 1;
    QTest::newRow("file name descending") << QList<int>{colFileName, colFileName} << -1;
    // A click on another column turns the file-name order off, so the rows keep scan order.
    QTest::newRow("another column sorted last") << QList<int>{colFileName, colImage} << 0;
}

void TestFolderLoader::loadKeepsSortedColumn()
{
    QFETCH(QList<int>, headerClicks);
    QFETCH(int, order);

    QTemporaryDir tmp;
    const QString root = tmp.path();
    // Mixed case and a subfolder make the scan order (case-folded, depth-first) differ from a
    // plain code-unit sort of the paths.
    for (const char* n : {"b.sql", "B.sql", "a.sql", "C.sql", "sub/A.sql", "c.sql"})
        MakeFile(root + "/" + n);

    TestSeams recorded;
    TScriptGrid scanOrder;
    // A grid without header clicks gives the scan order that the expectations start from.
    ListCommands::LoadFolders(root, scanOrder);
    QStringList expected = FileNames(scanOrder);
    if (order != 0) {
        std::sort(expected.begin(), expected.end()); // code units: capitals first
        if (order < 0)
            std::reverse(expected.begin(), expected.end());
    }

    TScriptGrid grid;
    // The clicks happen on an empty grid; the load must still apply the order they chose.
    for (int column : headerClicks)
        grid.HeaderClick(column);
    ListCommands::LoadFolders(root, grid);
    QCOMPARE(FileNames(grid), expected);
    QVERIFY(recorded.messages.isEmpty());
}

void TestFolderLoader::loadHandsBackRowsAndMessages()
{
    // The loader fills no grid and shows nothing: whoever loads gets the scripts and the messages.
    QTemporaryDir tmp;
    const QString root = tmp.path();
    MakeFile(root + "/a/1.sql");
    MakeFile(root + "/b/3.sql");
    TestSeams recorded;

    // Load returns rows and messages in a FolderLoad. listed is false only for blank text, and
    // complete is false once an item stops the load.
    const FolderLoad whole = FolderLoader::Load(root + "/b;" + root + "/a");
    QVERIFY(whole.listed && whole.complete);
    QCOMPARE(Relative(whole.files, root), (QStringList{"b/3.sql", "a/1.sql"}));
    QVERIFY(whole.messages.isEmpty());

    // The missing folder stops it: a's row is kept and b is never scanned.
    const FolderLoad stopped = FolderLoader::Load(root + "/a;" + root + "/nope;" + root + "/b");
    QVERIFY(stopped.listed && !stopped.complete);
    QCOMPARE(Relative(stopped.files, root), QStringList{"a/1.sql"});
    QCOMPARE(stopped.messages, QStringList{root + QStringLiteral("/nope文件夹路径不存在!")});

    const FolderLoad blank = FolderLoader::Load(" \t ");
    QVERIFY(!blank.listed && blank.files.isEmpty() && blank.messages.isEmpty());
    // Nothing reached the seams, since Load only returns its messages.
    QVERIFY(recorded.messages.isEmpty());
}

QTEST_GUILESS_MAIN(TestFolderLoader)
void TestFolderLoader::undecodableNamesAreLeftOutAndNamed()
{
    // GBK bytes from an archive made on Windows, under a UTF-8 locale: as text such a name would
    // point at no file, so it is left out and named once the load is done.
    TestSeams seams;
    QTemporaryDir dir;
    const QByteArray base = QFile::encodeName(dir.path()) + "/";
    // The names are built from raw bytes because no QString could spell them.
    const QByteArray gbkFile = base + "\xbd\xc5\xb1\xbe.sql";
    const QByteArray gbkFolder = base + "\xb2\xe2\xca\xd4";
    // QTemporaryDir cannot remove names it cannot decode: take them away first.
    const auto removeUndecodable = qScopeGuard([&] {
        ::unlink((gbkFolder + "/inside.sql").constData());
        ::rmdir(gbkFolder.constData());
        ::unlink(gbkFile.constData());
    });
    // POSIX calls take the bytes as they are; Qt's own calls would pass the names through decoding
    // first.
    QVERIFY(::mkdir(gbkFolder.constData(), 0755) == 0);
    // One undecodable file, one file inside the undecodable folder, and one ordinary script. Only
    // ok.sql can load.
    for (const QByteArray& path : {gbkFile, gbkFolder + "/inside.sql", base + "ok.sql"}) {
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    TScriptGrid grid;
    ListCommands::LoadFolders(dir.path(), grid);
    QCOMPARE(grid.RowCount(), 1);
    QCOMPARE(grid.Cell(colFileName, 0).AsString(), dir.path() + "/ok.sql");
    QCOMPARE(seams.messages.size(), 1);
    QVERIFY2(
        seams.messages[0].startsWith(QStringLiteral("以下文件或文件夹的名称无法按系统编码识别，已跳过：")),
        qPrintable(seams.messages[0]));
    // The root with a slash appears twice, once for the undecodable file and once for the folder;
    // nothing inside that folder is reached.
    QCOMPARE(seams.messages[0].count(dir.path() + "/"), 2);
    // The footer counts the one loaded row.
    QCOMPARE(grid.FooterCount(), 1);
}

#include "tst_folderloader.moc"
