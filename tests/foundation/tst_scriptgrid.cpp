/*
 * Exercises TScriptGrid on its own, with no view: row defaults, cell access by column constant and
 * by name, hiding, selection, sorting, row moves, batched inserts and the footer count. Fill
 * appends one row per name and Names reads the file-name column back in row order, so sort and
 * move results can be compared as plain lists. Access to a row that does not exist is expected to
 * throw TolmarshError rather than reach past the rows.
 */
#include "foundation/TolmarshError.h"
#include "scripts/TScriptGrid.h"

#include <QSignalSpy>
#include <QTest>

namespace {
void Fill(TScriptGrid& g, const QStringList& names)
{
    for (const QString& n : names) {
        const int row = g.AddRow();
        g.Cell(colFileName, row).SetAsString(n);
    }
}

QStringList Names(TScriptGrid& g)
{
    QStringList out;
    for (int r = 0; r < g.RowCount(); ++r)
        out << g.Cell(colFileName, r).AsString();
    return out;
}
} // namespace

class TestScriptGrid : public QObject
{
    Q_OBJECT
private slots:
    void newRowHoldsDefaults()
    {
        TScriptGrid g;
        QCOMPARE(g.AddRow(), 0);
        // A new row is ticked, has status -1, empty name and error text, and its operator column
        // holds fixed link markup.
        QVERIFY(g.Cell(colOperate, 0).AsBoolean());
        QCOMPARE(g.Cell(colImage, 0).AsInteger(), -1);
        QCOMPARE(g.Cell(colFileName, 0).AsString(), QString());
        QCOMPARE(g.Cell(colErrInfo, 0).AsString(), QString());
        QCOMPARE(g.Cell(colOperator, 0).AsString(), QStringLiteral("  <a href=\" \">执行</a>"));
        QVERIFY(g.RowVisible(0));
        // Both ways of addressing reach the same cell.
        g.CellByName("colErrInfo", 0).SetAsString("boom");
        QCOMPARE(g.Cell(colErrInfo, 0).AsString(), QString("boom"));
        QVERIFY_THROWS_EXCEPTION(TolmarshError, g.CellByName("colNothing", 0));
    }

    void missingRowsThrowInsteadOfTouchingMemory()
    {
        TScriptGrid g;
        Fill(g, {"/a.sql"});
        // Only row 0 exists, so reading row 1, asking about row -1 and selecting row 5 are all out
        // of range.
        QVERIFY_THROWS_EXCEPTION(TolmarshError, g.Cell(colFileName, 1).AsString());
        QVERIFY_THROWS_EXCEPTION(TolmarshError, g.RowVisible(-1));
        QVERIFY_THROWS_EXCEPTION(TolmarshError, g.SetSelectedRow(5));
    }

    void hidingKeepsValuesSelectionAndCurrentRow()
    {
        TScriptGrid g;
        Fill(g, {"/a.sql", "/b.sql", "/c.sql"});
        g.Cell(colOperate, 1).SetAsBoolean(false);
        g.Cell(colImage, 1).SetAsInteger(1);
        g.Cell(colErrInfo, 1).SetAsString("ORA-00942");
        g.SetSelectedRow(1);
        // Hiding only marks the row: it keeps its index, values, selection and current-row status,
        // and RowCount still counts it.
        g.SetRowVisible(1, false);
        QCOMPARE(g.RowCount(), 3);
        QVERIFY(!g.RowVisible(1));
        QVERIFY(!g.Cell(colOperate, 1).AsBoolean());
        QCOMPARE(g.Cell(colImage, 1).AsInteger(), 1);
        QCOMPARE(g.Cell(colErrInfo, 1).AsString(), QString("ORA-00942"));
        QVERIFY(g.Selected(1));
        QCOMPARE(g.SelectedRow(), 1);
        QCOMPARE(g.SelectedCount(), 1);
    }

    void footerChangesOnlyWhenRecomputed()
    {
        TScriptGrid g;
        QSignalSpy spy(&g, &TScriptGrid::footerChanged);
        // The spy counts footerChanged, which fires only from CalculateFooter: twice here, and not
        // on Fill, SetRowVisible or ClearRows.
        Fill(g, {"/a.sql", "/b.sql", "/c.sql"});
        QCOMPARE(g.FooterCount(), 0);
        g.CalculateFooter();
        QCOMPARE(g.FooterCount(), 3);
        g.SetRowVisible(0, false);
        // Still 3 after hiding a row, because FooterCount is a stored value; it drops to the
        // visible rows (3 - 1 = 2) only on the next CalculateFooter.
        QCOMPARE(g.FooterCount(), 3);
        g.CalculateFooter();
        QCOMPARE(g.FooterCount(), 2);
        g.ClearRows();
        // ClearRows leaves the stored count at 2 as well.
        QCOMPARE(g.FooterCount(), 2);
        QCOMPARE(spy.count(), 2);
    }

    void clearRowsLeavesNothing()
    {
        TScriptGrid g;
        Fill(g, {"/a.sql", "/b.sql"});
        g.SetSelectedRow(1);
        g.SetRowVisible(0, false);
        // Clears rows together with their hidden and selected state, so a row added afterwards
        // starts visible and unselected.
        g.ClearRows();
        QCOMPARE(g.RowCount(), 0);
        QCOMPARE(g.SelectedRow(), -1);
        QCOMPARE(g.SelectedCount(), 0);
        Fill(g, {"/x.sql"});
        QVERIFY(g.RowVisible(0));
        QVERIFY(!g.Selected(0));
    }

    void selectingARowSelectsItAlone()
    {
        TScriptGrid g;
        Fill(g, {"/a.sql", "/b.sql", "/c.sql"});
        // Two rows are picked through the selection model; with more than one selected,
        // SelectedRow reports -1.
        g.selectionModel()->select(g.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        g.selectionModel()->select(g.index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(g.SelectedCount(), 2);
        QCOMPARE(g.SelectedRow(), -1);
        // SetSelectedRow replaces the whole selection with that one row, and -1 clears the current
        // row.
        g.SetSelectedRow(1);
        QCOMPARE(g.SelectedRow(), 1);
        QCOMPARE(g.SelectedCount(), 1);
        QVERIFY(g.Selected(1));
        g.SetSelectedRow(-1);
        QCOMPARE(g.SelectedRow(), -1);
    }

    void sortByFileNameUsesCodeUnitsAndToggles()
    {
        TScriptGrid g;
        // Case matters: code-unit order puts upper-case A (0x41) and B (0x42) before lower-case a
        // (0x61) and c (0x63).
        Fill(g, {"/s/a.sql", "/s/B.sql", "/s/c.sql", "/s/A.sql"});
        g.SetSelectedRow(0); // a.sql
        g.HeaderClick(colFileName);
        QCOMPARE(Names(g), QStringList({"/s/A.sql", "/s/B.sql", "/s/a.sql", "/s/c.sql"}));
        // The selection follows the data: a.sql, selected at row 0, is at row 2 after sorting.
        QCOMPARE(g.SelectedRow(), 2); // the current row stays on its row
        QVERIFY(g.Selected(2));
        // Clicking the sorted column again reverses the order, which leaves a.sql at row 1.
        g.HeaderClick(colFileName);
        QVERIFY(!g.SortAscending());
        QCOMPARE(Names(g), QStringList({"/s/c.sql", "/s/a.sql", "/s/B.sql", "/s/A.sql"}));
        QCOMPARE(g.SelectedRow(), 1);
        // Another column becomes the one sorted column, ascending again.
        g.HeaderClick(colImage);
        QCOMPARE(g.SortColumn(), int(colImage));
        QVERIFY(g.SortAscending());
    }

    void sortByTickAndStatus()
    {
        TScriptGrid g;
        Fill(g, {"/1", "/2", "/3"});
        g.Cell(colImage, 0).SetAsInteger(1);
        g.Cell(colImage, 1).SetAsInteger(-1);
        g.Cell(colImage, 2).SetAsInteger(0);
        g.Cell(colOperate, 2).SetAsBoolean(false);
        // Ascending status order -1, 0, 1 gives /2, /3, /1.
        g.HeaderClick(colImage);
        QCOMPARE(Names(g), QStringList({"/2", "/3", "/1"}));
        g.HeaderClick(colOperate);
        QCOMPARE(Names(g), QStringList({"/3", "/2", "/1"})); // unticked first, the rest keep their order
    }

    void hiddenRowsTravelWithSorting()
    {
        TScriptGrid g;
        Fill(g, {"/b", "/a"});
        // The hidden flag belongs to the row's data: /b, hidden at row 0, is still hidden at row 1
        // after sorting.
        g.SetRowVisible(0, false);
        g.HeaderClick(colFileName);
        QCOMPARE(Names(g), QStringList({"/a", "/b"}));
        QVERIFY(g.RowVisible(0));
        QVERIFY(!g.RowVisible(1));
    }

    void resortActsOnlyOnTheSortedColumn()
    {
        TScriptGrid g;
        Fill(g, {"/b", "/a"});
        // Resort does nothing before any header click, and nothing while a different column is the
        // sorted one.
        g.Resort(colFileName);
        QCOMPARE(Names(g), QStringList({"/b", "/a"}));
        g.HeaderClick(colImage);
        g.Resort(colFileName);
        QCOMPARE(Names(g), QStringList({"/b", "/a"}));
        g.HeaderClick(colFileName);
        // After two clicks the file-name column is sorted descending, and Resort applies that
        // order to rows added after ClearRows, so ClearRows keeps the sort settings.
        g.HeaderClick(colFileName); // descending now
        g.ClearRows();
        Fill(g, {"/a", "/c", "/b"});
        g.Resort(colFileName);
        QCOMPARE(Names(g), QStringList({"/c", "/b", "/a"}));
    }

    void movedRowKeepsItsValues()
    {
        TScriptGrid g;
        Fill(g, {"/a", "/b", "/c", "/d"});
        g.Cell(colImage, 0).SetAsInteger(1);
        g.Cell(colErrInfo, 0).SetAsString("err");
        g.Cell(colOperate, 0).SetAsBoolean(false);
        g.SetSelectedRow(0);
        // Moving row 0 to 2 shifts /b and /c up and carries /a's status, error text, tick and
        // selection with it.
        QVERIFY(g.MoveRow(0, 2));
        QCOMPARE(Names(g), QStringList({"/b", "/c", "/a", "/d"}));
        QCOMPARE(g.Cell(colImage, 2).AsInteger(), 1);
        QCOMPARE(g.Cell(colErrInfo, 2).AsString(), QString("err"));
        QVERIFY(!g.Cell(colOperate, 2).AsBoolean());
        QCOMPARE(g.SelectedRow(), 2);
        QVERIFY(g.MoveRow(3, 0));
        QCOMPARE(Names(g), QStringList({"/d", "/b", "/c", "/a"}));
        // Target 4 is past the last row (3), so MoveRow refuses it and returns false.
        QVERIFY(!g.MoveRow(0, 4));
    }

    void bulkAddIsAnnouncedOnce()
    {
        TScriptGrid g;
        QSignalSpy inserted(&g, &QAbstractItemModel::rowsInserted);
        // Between BeginUpdate and EndUpdate, RowCount already sees the new rows while the model's
        // rowCount still reports 0, so no rowsInserted is sent yet.
        g.BeginUpdate();
        Fill(g, {"/a", "/b", "/c"});
        QCOMPARE(g.RowCount(), 3);
        QCOMPARE(g.rowCount(), 0);
        QCOMPARE(inserted.count(), 0);
        g.EndUpdate();
        QCOMPARE(g.rowCount(), 3);
        // EndUpdate announces all three rows as one insert, from first row 0 to last row 2.
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), 0);
        QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    }

    void tickThroughTheModel()
    {
        TScriptGrid g;
        Fill(g, {"/a"});
        // The tick column can be set through CheckStateRole, and Qt::Unchecked clears the tick.
        QVERIFY(g.setData(g.index(0, colOperate), Qt::Unchecked, Qt::CheckStateRole));
        QVERIFY(!g.Cell(colOperate, 0).AsBoolean());
        QVERIFY(!g.setData(g.index(0, colFileName), "x", Qt::EditRole)); // names are read-only
    }
};

QTEST_GUILESS_MAIN(TestScriptGrid)
#include "tst_scriptgrid.moc"
