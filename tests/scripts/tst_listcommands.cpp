/*
 * Tests the list commands that act on a TScriptGrid of script rows: ticking, hiding by name, the
 * Delete key, opening the current script or a run log, picking folders, and the file-name sort.
 * Fill builds a five-row grid with a duplicate path, and helpers read back ticks, visibility and
 * selection, so each case checks that a command touched only what it should. TestSeams records
 * opened paths and shown messages, and its hooks answer for the shell and the folder picker. Log
 * cases build real folders of files, subfolders and links whose modification times run against
 * their name order.
 */
#include "TestFiles.h"
#include "TestSeams.h"
#include "scripts/FileNameOrder.h"
#include "scripts/FolderLoader.h"
#include "scripts/ListCommands.h"
#include "scripts/TScriptGrid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Five rows: a duplicate of the first (one folder listed twice) and a name that only starts like it.
const QStringList kNames = {"/s/a.sql", "/s/b.sql", "/s/a.sql", "/s/a.sql.txt", "/s/c.sql"};

// ClearRows first, so a grid can be refilled. CalculateFooter fixes the footer at 5, which lets
// later checks show whether a command recounted.
void Fill(TScriptGrid& grid)
{
    grid.ClearRows();
    for (const QString& n : kNames)
        grid.Cell(colFileName, grid.AddRow()).SetAsString(n);
    grid.CalculateFooter();
}

// Whole rows are selected through the selection model, added to any selection already made rather
// than replacing it.
void SelectRows(TScriptGrid& grid, const QList<int>& rows)
{
    for (int r : rows)
        grid.selectionModel()->select(grid.index(r, colFileName),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QList<bool> Visible(const TScriptGrid& grid)
{
    QList<bool> v;
    for (int r = 0; r < grid.RowCount(); ++r)
        v << grid.RowVisible(r);
    return v;
}

QList<bool> Ticks(TScriptGrid& grid)
{
    QList<bool> v;
    for (int r = 0; r < grid.RowCount(); ++r)
        v << grid.Cell(colOperate, r).AsBoolean();
    return v;
}

QList<int> SelectedRows(const TScriptGrid& grid)
{
    QList<int> v;
    for (int r = 0; r < grid.RowCount(); ++r) {
        if (grid.Selected(r))
            v << r;
    }
    return v;
}

// Makes each named entry in folder: "name" a plain file, "name/" a folder, "name->target" a link to
// target in the same folder. Later plain files get older modification times, so that an order by
// time differs from the order by name.
bool MakeEntries(const QString& folder, const QStringList& entries)
{
    // A fixed base keeps the times independent of the clock. The nth plain file gets the base
    // minus n hours, so earlier entries are newer.
    const QDateTime base = QDateTime::fromSecsSinceEpoch(1700000000);
    int n = 0;
    for (const QString& entry : entries) {
        if (entry.endsWith('/')) {
            if (!QDir().mkpath(folder + '/' + entry))
                return false;
        } else if (entry.contains("->")) {
            // The left part is the link's name and the right its target, written as given, so a
            // bare name links within the same folder.
            const QStringList link = entry.split("->");
            if (!QFile::link(link[1], folder + '/' + link[0]))
                return false;
        } else {
            // An empty value from WriteTestFile is taken as failure.
            if (WriteTestFile(folder + '/' + entry, "log\n").isEmpty())
                return false;
            QFile f(folder + '/' + entry);
            // setFileTime needs an open file. ++n starts at 1, so the first file is already an
            // hour older than the base.
            if (!f.open(QIODevice::ReadWrite) ||
                !f.setFileTime(base.addSecs(-3600 * ++n), QFileDevice::FileModificationTime))
                return false;
        }
    }
    return true;
}

} // namespace

class TestListCommands : public QObject
{
    Q_OBJECT
private slots:
    void tickCommandsLeaveHiddenRows_data();
    void tickCommandsLeaveHiddenRows();
    void deleteHidesByName_data();
    void deleteHidesByName();
    void deleteKey_data();
    void deleteKey();
    void editOpensCurrentRow_data();
    void editOpensCurrentRow();
    void openFailureNamesTheFile_data();
    void openFailureNamesTheFile();
    void newestLogByName_data();
    void newestLogByName();
    void viewLogOpensLastOrNewest_data();
    void viewLogOpensLastOrNewest();
    void pickFoldersAndLoad_data();
    void pickFoldersAndLoad();
    void sortByFileNameIsTheHeaderClicksOrder();
};

void TestListCommands::tickCommandsLeaveHiddenRows_data()
{
    QTest::addColumn<bool>("tickAll");
    QTest::addColumn<QList<bool>>("before");
    QTest::addColumn<QList<bool>>("after");

    // Row 1 and row 3 hidden.
    QTest::newRow("全选") << true << QList<bool>{false, false, true, false, false}
                          << QList<bool>{true, false, true, false, true};
    // Both commands touch visible rows only: hidden rows 1 and 3 keep their ticks in either case.
    QTest::newRow("反选 only clears") << false << QList<bool>{true, true, false, true, true}
                                      << QList<bool>{false, true, false, true, false};
}

void TestListCommands::tickCommandsLeaveHiddenRows()
{
    QFETCH(bool, tickAll);
    QFETCH(QList<bool>, before);
    QFETCH(QList<bool>, after);

    TScriptGrid grid;
    Fill(grid);
    for (int r = 0; r < grid.RowCount(); ++r)
        grid.Cell(colOperate, r).SetAsBoolean(before[r]);
    grid.SetRowVisible(1, false);
    grid.SetRowVisible(3, false);

    if (tickAll)
        ListCommands::TickAll(grid);
    else
        ListCommands::UntickAll(grid);
    QCOMPARE(Ticks(grid), after);
    // Neither command changes which rows are shown.
    QCOMPARE(Visible(grid), (QList<bool>{true, false, true, false, true}));
}

void TestListCommands::deleteHidesByName_data()
{
    QTest::addColumn<QList<int>>("hiddenBefore");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<bool>>("visible");

    QTest::newRow("nothing selected")
        << QList<int>{} << QList<int>{} << QList<bool>{true, true, true, true, true};
    // Rows match by whole name: selecting row 0 hides its copy in row 2, while /s/a.sql.txt, which
    // only starts the same, stays.
    QTest::newRow("duplicate goes too")
        << QList<int>{} << QList<int>{0} << QList<bool>{false, true, false, true, true};
    QTest::newRow("other copy selected")
        << QList<int>{} << QList<int>{2} << QList<bool>{false, true, false, true, true};
    QTest::newRow("longer name alone")
        << QList<int>{} << QList<int>{3} << QList<bool>{true, true, true, false, true};
    // Row 2 is hidden before and still selected, and its name still hides row 0.
    QTest::newRow("selected hidden row still counts")
        << QList<int>{2} << QList<int>{2} << QList<bool>{false, true, false, true, true};
    QTest::newRow("several") << QList<int>{} << QList<int>{1, 4}
                             << QList<bool>{true, false, true, true, false};
    QTest::newRow("all") << QList<int>{} << QList<int>{0, 1, 2, 3, 4}
                         << QList<bool>{false, false, false, false, false};
}

void TestListCommands::deleteHidesByName()
{
    QFETCH(QList<int>, hiddenBefore);
    QFETCH(QList<int>, selected);
    QFETCH(QList<bool>, visible);

    TScriptGrid grid;
    Fill(grid);
    // A cleared tick, an image mark and an error text show that hiding leaves the rows' cells as
    // they were.
    grid.Cell(colOperate, 4).SetAsBoolean(false);
    grid.Cell(colImage, 0).SetAsInteger(1);
    grid.Cell(colErrInfo, 0).SetAsString("ORA-00942");
    // The first selected row becomes the current row; SelectRows then adds the whole selection.
    if (!selected.isEmpty())
        grid.SetSelectedRow(selected.first());
    SelectRows(grid, selected);
    for (int r : hiddenBefore)
        grid.SetRowVisible(r, false);
    const int current = grid.SelectedRow();
    const QList<bool> ticks = Ticks(grid);

    ListCommands::DeleteSelected(grid);

    QCOMPARE(Visible(grid), visible);
    QCOMPARE(grid.RowCount(), kNames.size());
    QCOMPARE(grid.FooterCount(), kNames.size()); // not recounted
    // Selection, current row and ticks all survive the hide.
    QCOMPARE(SelectedRows(grid), selected);
    QCOMPARE(grid.SelectedRow(), current);
    QCOMPARE(Ticks(grid), ticks);
    QCOMPARE(grid.Cell(colImage, 0).AsInteger(), 1);
    QCOMPARE(grid.Cell(colErrInfo, 0).AsString(), QString("ORA-00942"));
}

void TestListCommands::deleteKey_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("hides");

    QTest::newRow("Delete") << int(Qt::Key_Delete) << true;
    // 46 is the Delete key's Windows code; in Qt it is the full stop.
    QTest::newRow("full stop") << int(Qt::Key_Period) << false;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << false;
    QTest::newRow("letter") << int(Qt::Key_D) << false;
}

void TestListCommands::deleteKey()
{
    QFETCH(int, key);
    QFETCH(bool, hides);

    TScriptGrid grid;
    Fill(grid);
    grid.SetSelectedRow(1);
    QCOMPARE(ListCommands::GridKeyDown(grid, key), false); // the grid's own handling goes on
    // Only Key_Delete hides the current row.
    QCOMPARE(grid.RowVisible(1), !hides);
}

void TestListCommands::editOpensCurrentRow_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("hideCurrent");
    QTest::addColumn<QStringList>("opened");

    QTest::newRow("current row") << 3 << false << QStringList{"/s/a.sql.txt"};
    // A hidden current row is still opened.
    QTest::newRow("hidden current row") << 1 << true << QStringList{"/s/b.sql"};
    // With no current row, nothing opens and no message appears.
    QTest::newRow("no current row") << -1 << false << QStringList{};
}

void TestListCommands::editOpensCurrentRow()
{
    QFETCH(int, current);
    QFETCH(bool, hideCurrent);
    QFETCH(QStringList, opened);

    TestSeams recorded;
    TScriptGrid grid;
    Fill(grid);
    grid.SetSelectedRow(current);
    // DeleteSelected hides the current row by its name.
    if (hideCurrent)
        ListCommands::DeleteSelected(grid);
    ListCommands::EditCurrent(grid);
    QCOMPARE(recorded.opened, opened);
    QVERIFY(recorded.messages.isEmpty());
}

void TestListCommands::openFailureNamesTheFile_data()
{
    QTest::addColumn<bool>("log");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("programTakesIt");
    QTest::addColumn<QString>("message"); // %1 stands for the folder

    // The no-program text takes the kind of file as %1 and ends with the path. The path's own %1
    // stands for the folder and is filled in at the check. Where the build allows it, a name with
    // a line break appears as \n in the message.
    const QString noProgram =
        QStringLiteral("无法打开%1：本机没有可以打开此文件的程序。\r\n请手动打开：\r\n");
    QTest::newRow("script opened") << false << "a.sql" << true << true << QString();
    QTest::newRow("script, no program")
        << false << "a.sql" << true << false << noProgram.arg(QStringLiteral("脚本")) + "%1/a.sql";
    // The open is still attempted for a file that is gone, since every row expects its path in
    // recorded.opened.
    QTest::newRow("script gone") << false << "a.sql" << false << false
                                 << QStringLiteral("无法打开脚本：文件已不存在。\r\n%1/a.sql");
#ifndef Q_OS_WIN
    // Windows allows no line break in a name.
    QTest::newRow("script with a line break in its name")
        << false << "a\nb.sql" << true << false << noProgram.arg(QStringLiteral("脚本")) + "%1/a\\nb.sql";
#endif
    QTest::newRow("log opened") << true << "20240101-120000.log" << true << true << QString();
    QTest::newRow("log, no program") << true << "20240101-120000.log" << true << false
                                     << noProgram.arg(QStringLiteral("运行日志")) + "%1/20240101-120000.log";
}

void TestListCommands::openFailureNamesTheFile()
{
    QFETCH(bool, log);
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(bool, programTakesIt);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + '/' + name;
    if (exists)
        QVERIFY(!WriteTestFile(path, "select 1 from dual;\n").isEmpty());
    TestSeams recorded;
    // shellOpenAnswer is what the recorded shell open reports; false stands for no program taking
    // the file.
    recorded.shellOpenAnswer = programTakesIt;
    if (log) {
        // ViewLog gets the file as the last log together with the logs folder.
        ListCommands::ViewLog(path, dir.path());
    } else {
        TScriptGrid grid;
        grid.Cell(colFileName, grid.AddRow()).SetAsString(path);
        grid.SetSelectedRow(0);
        ListCommands::EditCurrent(grid);
    }
    QCOMPARE(recorded.opened, QStringList{path});
    QCOMPARE(recorded.messages, message.isEmpty() ? QStringList() : QStringList{message.arg(dir.path())});
}

void TestListCommands::newestLogByName_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("newest");

    // Names decide, not times: MakeEntries makes later entries older, so choosing by time would
    // pick the first.
    QTest::newRow("by name, not by time") << QStringList{"20231231-235959.log", "20240101-120000.log",
                                                         "20240102-080000.log", "20240101-235959.log"}
                                          << "20240102-080000.log";
    // Within one second the -N suffix counts as a number: none < -9 < -10, and -99 on an earlier
    // second still loses.
    QTest::newRow("same second: -10 after -9 after none")
        << QStringList{"20240101-120000.log", "20240101-115959-99.log", "20240101-120000-9.log",
                       "20240101-120000-10.log"}
        << "20240101-120000-10.log";
    // A name counts only when it is exactly the date-time pattern with .log; a stray prefix,
    // suffix, dash or other format drops it.
    QTest::newRow("other names are not logs")
        << QStringList{"20240101-120000.log",  "20991231-235959.log.bak",
                       "20991231-235959.txt",  "notes.log",
                       "2099-12-31.log",       "20991231-235959-.log",
                       "x20991231-235959.log", ".20991231-235959.log"}
        << "20240101-120000.log";
#ifdef Q_OS_WIN
    // Links are left to the POSIX build: Wine, where the Windows build is tested, has none.
    QTest::newRow("a folder named like a newer log")
        << QStringList{"20240101-120000.log", "20991231-235958.log/"} << "20240101-120000.log";
#else
    // Only plain files count, so a newer-named link or folder is passed over.
    QTest::newRow("a link or a folder named like a newer log")
        << QStringList{"20240101-120000.log", "elsewhere", "20991231-235959.log->elsewhere",
                       "20991231-235958.log/"}
        << "20240101-120000.log";
#endif
    QTest::newRow("no log") << QStringList{"notes.log", "20991231-235959.log/"} << QString();
    QTest::newRow("empty folder") << QStringList{} << QString();
}

void TestListCommands::newestLogByName()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, newest);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString logs = dir.path() + "/Logs";
    QVERIFY(QDir().mkpath(logs));
    QVERIFY(MakeEntries(logs, entries));
    // An empty result means no log was found.
    QCOMPARE(ListCommands::NewestLog(logs), newest.isEmpty() ? QString() : logs + '/' + newest);
}

void TestListCommands::viewLogOpensLastOrNewest_data()
{
    QTest::addColumn<QString>("lastLog"); // in the logs folder; "" for none
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("linkedFolder");
    QTest::addColumn<QString>("opened"); // "" for none: the operator is told there is no log

    const QStringList two{"20240101-120000.log", "20240102-080000.log"};
    // A last log from this process that still exists is opened, even though a newer one is
    // present.
    QTest::newRow("this process's last log")
        << "20240101-120000.log" << two << false << "20240101-120000.log";
    QTest::newRow("after a restart: the newest") << QString() << two << false << "20240102-080000.log";
    // A recorded last log that no longer exists falls back to the newest by name.
    QTest::newRow("the last log is gone: the newest")
        << "20240103-000000.log" << two << false << "20240102-080000.log";
    QTest::newRow("no log at all") << QString() << QStringList{"notes.log"} << false << QString();
    // When the logs folder itself is a link, nothing opens and the no-log message shows, though
    // its target holds two logs.
    QTest::newRow("a linked logs folder") << QString() << two << true << QString();
}

void TestListCommands::viewLogOpensLastOrNewest()
{
    QFETCH(QString, lastLog);
    QFETCH(QStringList, entries);
    QFETCH(bool, linkedFolder);
    QFETCH(QString, opened);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.path() + (linkedFolder ? "/elsewhere" : "/Logs");
    QVERIFY(QDir().mkpath(real));
    QVERIFY(MakeEntries(real, entries));
    if (linkedFolder)
        QVERIFY(QFile::link(real, dir.path() + "/Logs"));
    const QString logs = dir.path() + "/Logs";

    TestSeams recorded;
    // An empty path stands for no last log recorded.
    ListCommands::ViewLog(lastLog.isEmpty() ? QString() : logs + '/' + lastLog, logs);
    if (opened.isEmpty()) {
        QVERIFY(recorded.opened.isEmpty());
        QCOMPARE(recorded.messages, QStringList{QStringLiteral("还没有运行日志：执行脚本后才有")});
    } else {
        QCOMPARE(recorded.opened, QStringList{logs + '/' + opened});
        QVERIFY(recorded.messages.isEmpty());
    }
}

void TestListCommands::pickFoldersAndLoad_data()
{
    QTest::addColumn<int>("pickerResult");
    QTest::addColumn<bool>("pickerGivesFolder");
    QTest::addColumn<bool>("withLoadHandler");
    QTest::addColumn<int>("rows");

    // pickerResult 0 confirms and -1 closes the box. Without a load handler the command loads by
    // itself, and a confirmed pick still gives two rows.
    QTest::newRow("confirmed folder") << 0 << true << false << 2;
    QTest::newRow("confirmed folder, lead's load") << 0 << true << true << 2;
    QTest::newRow("cancel") << 0 << false << false << 0;
    QTest::newRow("close box leaves the list alone") << -1 << false << false << 0;
    QTest::newRow("close box, lead's load") << -1 << false << true << 0;
}

void TestListCommands::pickFoldersAndLoad()
{
    QFETCH(int, pickerResult);
    QFETCH(bool, pickerGivesFolder);
    QFETCH(bool, withLoadHandler);
    QFETCH(int, rows);

    QTemporaryDir tmp;
    // Two of the three files have script endings.
    for (const char* n : {"/one.sql", "/sub/two.pks", "/three.log"}) {
        QDir().mkpath(QFileInfo(tmp.path() + n).absolutePath());
        QFile f(tmp.path() + n);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    TestSeams recorded;
    // The hook answers at once through done, the way a dialog would when it closes.
    seams().pickFolders = [&](std::function<void(const FolderPick&)> done) {
        FolderPick pick;
        pick.chosen = pickerResult == 0;
        if (pickerGivesFolder)
            pick.list = tmp.path();
        done(pick);
    };
    TScriptGrid grid;
    Fill(grid);
    grid.SetRowVisible(0, false);

    QString pathText = "/old/path";
    QString textSeenByLoad = "(not called)";
    std::function<void()> load;
    if (withLoadHandler) {
        // The handler reads the path text, so the check below shows the text was set before the
        // load ran.
        load = [&] {
            textSeenByLoad = pathText;
            ListCommands::LoadFolders(pathText, grid);
        };
    }
    ListCommands::PickFoldersAndLoad(
        grid, [&](const QString& t) { pathText = t; }, load);

    QCOMPARE(pathText, pickerGivesFolder ? tmp.path() : QString());
    if (withLoadHandler)
        QCOMPARE(textSeenByLoad, pathText);
    QCOMPARE(grid.RowCount(), rows);
    QCOMPARE(grid.FooterCount(), rows);
    QVERIFY(recorded.messages.isEmpty());
}

void TestListCommands::sortByFileNameIsTheHeaderClicksOrder()
{
    // tolmarsh-run's --sort name: the order of a click on the 文件名称 header, without a grid.
    const QStringList paths{"/s/b.sql", "/s/B.sql", "/s/a.sql",  "/s/部门.sql",
                            "/s/a.sql", "/S/z.sql", "/s/a b.sql"};
    // The paths mix case, repeat one path, add a capital folder, a blank and a non-ASCII name.
    TScriptGrid grid;
    for (const QString& p : paths)
        grid.Cell(colFileName, grid.AddRow()).SetAsString(p);
    // A first click sorts ascending by file name, as the sorted-column cases also expect.
    grid.HeaderClick(colFileName);
    QStringList clicked;
    for (int row = 0; row < grid.RowCount(); ++row)
        clicked << grid.Row(row).fileName;
    QStringList sorted = paths;
    SortByFileName(sorted);
    QCOMPARE(sorted, clicked);
    QCOMPARE(sorted.first(), QStringLiteral("/S/z.sql")); // capitals first
}

QTEST_GUILESS_MAIN(TestListCommands)
#include "tst_listcommands.moc"
