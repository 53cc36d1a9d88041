#include "TestSeams.h"
#include "scripts/FolderLoader.h"
#include "scripts/ListCommands.h"
#include "scripts/TScriptGrid.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Five rows: a duplicate of the first (one folder listed twice) and a name that only starts like it.
const QStringList kNames = {"/s/a.sql", "/s/b.sql", "/s/a.sql", "/s/a.sql.txt", "/s/c.sql"};

void Fill(TScriptGrid& grid)
{
    grid.ClearRows();
    for (const QString& n : kNames)
        grid.Cell(colFileName, grid.AddRow()).SetAsString(n);
    grid.CalculateFooter();
}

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
    void pickFoldersAndLoad_data();
    void pickFoldersAndLoad();
};

void TestListCommands::tickCommandsLeaveHiddenRows_data()
{
    QTest::addColumn<bool>("tickAll");
    QTest::addColumn<QList<bool>>("before");
    QTest::addColumn<QList<bool>>("after");

    // Row 1 and row 3 hidden.
    QTest::newRow("全选") << true << QList<bool>{false, false, true, false, false}
                          << QList<bool>{true, false, true, false, true};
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
    QCOMPARE(Visible(grid), (QList<bool>{true, false, true, false, true}));
}

void TestListCommands::deleteHidesByName_data()
{
    QTest::addColumn<QList<int>>("hiddenBefore");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<QList<bool>>("visible");

    QTest::newRow("nothing selected")
        << QList<int>{} << QList<int>{} << QList<bool>{true, true, true, true, true};
    QTest::newRow("duplicate goes too")
        << QList<int>{} << QList<int>{0} << QList<bool>{false, true, false, true, true};
    QTest::newRow("other copy selected")
        << QList<int>{} << QList<int>{2} << QList<bool>{false, true, false, true, true};
    QTest::newRow("longer name alone")
        << QList<int>{} << QList<int>{3} << QList<bool>{true, true, true, false, true};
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
    grid.Cell(colOperate, 4).SetAsBoolean(false);
    grid.Cell(colImage, 0).SetAsInteger(1);
    grid.Cell(colErrInfo, 0).SetAsString("ORA-00942");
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
    QCOMPARE(grid.RowVisible(1), !hides);
}

void TestListCommands::editOpensCurrentRow_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("hideCurrent");
    QTest::addColumn<QStringList>("opened");

    QTest::newRow("current row") << 3 << false << QStringList{"/s/a.sql.txt"};
    QTest::newRow("hidden current row") << 1 << true << QStringList{"/s/b.sql"};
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
    if (hideCurrent)
        ListCommands::DeleteSelected(grid);
    ListCommands::EditCurrent(grid);
    QCOMPARE(recorded.opened, opened);
    QVERIFY(recorded.messages.isEmpty());
}

void TestListCommands::pickFoldersAndLoad_data()
{
    QTest::addColumn<int>("pickerResult");
    QTest::addColumn<bool>("pickerGivesFolder");
    QTest::addColumn<bool>("withLoadHandler");
    QTest::addColumn<int>("rows");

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
    for (const char* n : {"/one.sql", "/sub/two.pks", "/three.log"}) {
        QDir().mkpath(QFileInfo(tmp.path() + n).absolutePath());
        QFile f(tmp.path() + n);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    TestSeams recorded;
    seams().pickFolders = [&](QString& list) {
        if (pickerGivesFolder)
            list = tmp.path();
        return pickerResult;
    };
    TScriptGrid grid;
    Fill(grid);
    grid.SetRowVisible(0, false);

    QString pathText = "/old/path";
    QString textSeenByLoad = "(not called)";
    std::function<void()> load;
    if (withLoadHandler) {
        load = [&] {
            textSeenByLoad = pathText;
            FolderLoader::Load(pathText, grid);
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

QTEST_GUILESS_MAIN(TestListCommands)
#include "tst_listcommands.moc"
