/*
 * Drives the main window TfrmMain as a user would and checks what it shows: captions and control
 * names, pixel geometry before and after a resize, and how its grid view grdList follows the
 * TScriptGrid model returned by Grid(). Each test builds its own window after init has cleared the
 * login state. Model calls such as AddRow, SetRowVisible, HeaderClick and CalculateFooter are made
 * directly, then the view's hidden rows, footer cells, scroll bars and selection are read back.
 * Mouse and key events go to the view's viewport or header, so the view's own handlers do the
 * work.
 */
#include "TestSeams.h"
#include "login/LoginState.h"
#include "scripts/TButtonEdit.h"
#include "scripts/TGridFooter.h"
#include "scripts/TScriptGrid.h"
#include "scripts/TScriptGridView.h"
#include "scripts/UntMain.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function; the logged-out caption and the empty SavedConnections
    // checked below depend on this reset.
    void init() { ResetLoginState(); }

    void opensEmptyAndLoggedOut()
    {
        // Declared before the window so the test's seams are in place while it is built; the empty
        // messages and errors show that opening the window reports nothing.
        TestSeams seams;
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.windowTitle(), QStringLiteral("Tolmarsh2.0  无登录"));
        QCOMPARE(w.lblUserCode->text(), QStringLiteral("无登录"));
        QCOMPARE(w.Grid().RowCount(), 0);
        // An empty window's footer already shows the total label in the operate column and a count
        // of 0 in the image column.
        QCOMPARE(w.grdList->Footer()->CellText(colOperate), QStringLiteral("总数:"));
        QCOMPARE(w.grdList->Footer()->CellText(colImage), QStringLiteral("0"));
        // While idle, Execute is shown, and Stop and the executing panel are hidden.
        QVERIFY(w.btnExecute->isVisible());
        QVERIFY(!w.btnStop->isVisible());
        QVERIFY(!w.pnlExecute->isVisible());
        QVERIFY(SavedConnections.isEmpty());
        QVERIFY(seams.messages.isEmpty());
        QVERIFY(seams.errors.isEmpty());
    }

    void controlsCarryTheirNamesAndCaptions()
    {
        TfrmMain w;
        // Controls are found by object name as well as through the members, so renaming a
        // control's objectName fails here.
        QCOMPARE(w.findChild<QPushButton*>("btnLoad")->text(), QStringLiteral("刷新"));
        QCOMPARE(w.findChild<QPushButton*>("btnExecute")->text(), QStringLiteral("执行"));
        QCOMPARE(w.findChild<QPushButton*>("btnStop")->text(), QStringLiteral("停止"));
        QVERIFY(w.findChild<TButtonEdit*>("edtFileName"));
        QVERIFY(w.findChild<TScriptGridView*>("grdList"));
        QCOMPARE(w.edtFileName->placeholderText(), QStringLiteral("可直接将脚本路径拷贝到此"));
        QCOMPARE(w.edtFileName->toolTip(), QStringLiteral("可直接将脚本路径拷贝到此"));
        QCOMPARE(w.pnlExecute->text(), QStringLiteral("正在执行，请稍后。。。"));
        QStringList items;
        // Context-menu actions are compared in order as objectName=text pairs, so adding,
        // reordering or renaming an entry breaks the check.
        for (QAction* a : w.pmGrid->actions())
            items << a->objectName() + "=" + a->text();
        QCOMPARE(items, QStringList({QStringLiteral("btnDelete=删除"), QStringLiteral("btnEdit=编辑脚本"),
                                     QStringLiteral("btnAll=全选"), QStringLiteral("btnUnAll=反选"),
                                     QStringLiteral("btnViewLog=查看运行日志"),
                                     QStringLiteral("btnHistory=执行历史")}));
        QHeaderView* header = w.grdList->horizontalHeader();
        // colOperator and colErrInfo exist in the model but stay hidden in the view.
        QVERIFY(w.grdList->isColumnHidden(colOperator));
        QVERIFY(w.grdList->isColumnHidden(colErrInfo));
        // Fixed widths; the file-name column at 1300 is wider than the 796-pixel window, which the
        // scrolling tests rely on for a horizontal scroll bar.
        QCOMPARE(header->sectionSize(colOperate), 28);
        QCOMPARE(header->sectionSize(colImage), 35);
        QCOMPARE(header->sectionSize(colFileName), 1300);
        QCOMPARE(w.Grid().headerData(colFileName, Qt::Horizontal, Qt::DisplayRole).toString(),
                 QStringLiteral("文件名称"));
    }

    void placesAndAnchorsItsControls()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The window opens at its minimum size, so it can grow but never shrink below the layout
        // checked here.
        QCOMPARE(w.size(), QSize(796, 583));
        QCOMPARE(w.minimumSize(), QSize(796, 583));
        QCOMPARE(w.edtFileName->geometry(), QRect(122, 8, 375, 28));
        QCOMPARE(w.btnLoad->geometry(), QRect(552, 9, 75, 25));
        QCOMPARE(w.btnExecute->geometry(), QRect(633, 9, 75, 25));
        // Stop occupies Execute's rectangle, so showing one in place of the other moves nothing.
        QCOMPARE(w.btnStop->geometry(), w.btnExecute->geometry());
        QCOMPARE(w.pnlStatus->height(), 31);
        QCOMPARE(w.pnlExecute->geometry(), QRect(264, 144, 265, 41));

        // The window grows by 200 pixels each way: right-anchored controls move 200 to the right,
        // the path field grows by 200, and the executing panel stays where it was.
        w.resize(996, 683);
        QTRY_COMPARE(w.width(), 996);
        QCOMPARE(w.edtFileName->geometry(), QRect(122, 8, 575, 28)); // widens with the window
        QCOMPARE(w.btnLoad->geometry(), QRect(752, 9, 75, 25));      // keeps its distance to the right
        QCOMPARE(w.btnExecute->geometry(), QRect(833, 9, 75, 25));
        // Worked number: at 796 wide the version label's right edge is 528 + 264 - 1 = 791; after
        // widening by 996 - 796 = 200 it must be 991, so the label is anchored to the right.
        QCOMPARE(w.lblVersion->geometry().right(), 996 - 796 + 528 + 264 - 1);
        QCOMPARE(w.grdList->width(), 996);
        QCOMPARE(w.pnlExecute->geometry(), QRect(264, 144, 265, 41)); // anchored top-left only
    }

    void pathFieldTakesAnyLength()
    {
        TfrmMain w;
        // 4000 copies of the 20-character path joined by ';' make 83,999 characters; the field
        // must keep every one of them.
        const QString list = QStringList(4000, "/opt/scripts/release").join(';');
        w.edtFileName->setText(list);
        QCOMPARE(w.edtFileName->text().size(), list.size());
    }

    void footerFollowsTheModel()
    {
        TfrmMain w;
        TScriptGrid& g = w.Grid();
        // Adding rows alone leaves the footer at 0; the count changes only when CalculateFooter is
        // called.
        g.AddRow();
        g.AddRow();
        QCOMPARE(w.grdList->Footer()->CellText(colImage), QStringLiteral("0"));
        g.CalculateFooter();
        QCOMPARE(w.grdList->Footer()->CellText(colImage), QStringLiteral("2"));
    }

    void hiddenRowsAreHiddenInTheView()
    {
        TfrmMain w;
        TScriptGrid& g = w.Grid();
        // Names are added out of order so that sorting by file name moves the hidden row to
        // another index.
        for (const char* n : {"/b", "/a", "/c"}) {
            g.Cell(colFileName, g.AddRow()).SetAsString(n);
        }
        g.SetRowVisible(0, false); // "/b"
        QVERIFY(w.grdList->isRowHidden(0));
        // Sorting ascending puts /a at row 0 and /b at row 1; the view's hidden flag follows the
        // row's data, not its index.
        g.HeaderClick(colFileName);
        QVERIFY(!w.grdList->isRowHidden(0));
        QVERIFY(w.grdList->isRowHidden(1)); // "/b" moved to row 1 and stays hidden
        // After ClearRows a new row at index 0 is visible, so no hidden state of the old row 0 is
        // left on the view.
        g.ClearRows();
        g.AddRow();
        QVERIFY(!w.grdList->isRowHidden(0));
    }

    void headerClickSorts()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TScriptGrid& g = w.Grid();
        // Lower-case a and upper-case B: a case-blind sort would put a.sql first, so B.sql first
        // shows sorting by code units (B is 0x42, a is 0x61).
        for (const char* n : {"/s/a.sql", "/s/B.sql"})
            g.Cell(colFileName, g.AddRow()).SetAsString(n);
        QHeaderView* header = w.grdList->horizontalHeader();
        // 40 pixels into the file-name section at half the header's height, so the click lands
        // inside the section and not on its edge.
        const QPoint at(header->sectionViewportPosition(colFileName) + 40, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        // The first click sorts ascending; the second reverses the order.
        QCOMPARE(g.Cell(colFileName, 0).AsString(), QString("/s/B.sql"));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(g.Cell(colFileName, 0).AsString(), QString("/s/a.sql"));
    }

    void draggingARowMovesIt()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TScriptGrid& g = w.Grid();
        for (const char* n : {"/a", "/b", "/c"})
            g.Cell(colFileName, g.AddRow()).SetAsString(n);
        // Gives row 0 a status of 1 so the test can check that the value travels with the moved
        // row.
        g.Cell(colImage, 0).SetAsInteger(1);
        QWidget* vp = w.grdList->viewport();
        const int x = w.grdList->columnViewportPosition(colFileName) + 50;
        const QPoint from(x, w.grdList->rowViewportPosition(0) + 10);
        const QPoint to(x, w.grdList->rowViewportPosition(2) + 10);
        QTest::mousePress(vp, Qt::LeftButton, {}, from);
        // Built by hand so the move reports the left button as held, making the press, move and
        // release a drag from row 0 to row 2.
        QMouseEvent move(QEvent::MouseMove, QPointF(to), vp->mapToGlobal(QPointF(to)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(vp, &move);
        QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
        // Row 0 is dropped at row 2: /a lands at index 2 with its status 1, and /b and /c move up
        // one place.
        QCOMPARE(g.Cell(colFileName, 2).AsString(), QString("/a"));
        QCOMPARE(g.Cell(colImage, 2).AsInteger(), 1);
        QCOMPARE(g.Cell(colFileName, 0).AsString(), QString("/b"));
    }

    void selectingARowKeepsTheTickAndStatusInView()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TScriptGrid& g = w.Grid();
        // 60 rows are more than the view shows at once, so selecting row 55 has to scroll down.
        for (int i = 0; i < 60; ++i)
            g.Cell(colFileName, g.AddRow()).SetAsString(QString("/s/%1.sql").arg(i));
        // Lets the view lay out the new rows before the selection, so its scroll ranges are
        // current.
        QCoreApplication::processEvents();
        g.SetSelectedRow(55);
        QCoreApplication::processEvents();
        // Selecting must not scroll sideways into the wide file-name column, so the tick and
        // status columns at the left stay in view.
        QCOMPARE(w.grdList->horizontalScrollBar()->value(), 0);
        QVERIFY(w.grdList->verticalScrollBar()->value() > 0); // the row itself is scrolled into view
    }

    void clickingARowKeepsTheColumnsInPlace_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("startAt");
        // startAt is the horizontal scroll value before the click; starting at 1 shows that the
        // click keeps any position, not only 0.
        QTest::newRow("file name, scrolled to the left") << int(colFileName) << 0;
        QTest::newRow("file name, scrolled a column right") << int(colFileName) << 1;
        QTest::newRow("status, scrolled to the left") << int(colImage) << 0;
    }
    void clickingARowKeepsTheColumnsInPlace()
    {
        QFETCH(int, column);
        QFETCH(int, startAt);
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TScriptGrid& g = w.Grid();
        for (int i = 0; i < 60; ++i)
            g.Cell(colFileName, g.AddRow()).SetAsString(QString("/s/%1.sql").arg(i));
        QCoreApplication::processEvents();
        QScrollBar* across = w.grdList->horizontalScrollBar();
        QScrollBar* down = w.grdList->verticalScrollBar();
        QVERIFY(across->maximum() > startAt); // the file-name column alone is wider than the window
        across->setValue(startAt);

        // A moment after a click the view scrolls to the clicked cell, from a timer of its own: the
        // position is looked at once every timer of the view has run.
        QWidget* vp = w.grdList->viewport();
        // Row 3 lies near the top, so it is already on screen and no vertical scroll is called
        // for; the next check confirms its cell's centre is visible.
        const QRect cell = w.grdList->visualRect(g.index(3, column));
        QVERIFY(vp->rect().contains(cell.center()));
        // Clicks at most 100 pixels into the cell, because the file-name cell is 1300 wide and its
        // centre could lie outside the viewport.
        QTest::mouseClick(vp, Qt::LeftButton, {},
                          QPoint(cell.left() + qMin(cell.width() / 2, 100), cell.center().y()));
        QCOMPARE(g.SelectedRow(), 3);
        const auto* dispatcher = QAbstractEventDispatcher::instance();
        // Requiring a pending timer first makes sure the wait below really waits for something;
        // with none registered, the scroll checks would prove nothing.
        QVERIFY(!dispatcher->registeredTimers(w.grdList).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(dispatcher->registeredTimers(w.grdList).isEmpty(), 30000);
        QCOMPARE(across->value(), startAt);
        QCOMPARE(down->value(), 0);

        // Moving the current row down the list still brings the row into view, and only the row.
        w.grdList->setFocus();
        // Ctrl+End moves to the last row, 59, which must scroll down but never across.
        QTest::keyClick(w.grdList, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(g.SelectedRow(), 59);
        QVERIFY(down->value() > 0);
        QCOMPARE(across->value(), startAt);
    }

    void clickingTheBoxTogglesTheTick()
    {
        TfrmMain w;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TScriptGrid& g = w.Grid();
        g.Cell(colFileName, g.AddRow()).SetAsString("/a");
        g.Cell(colFileName, g.AddRow()).SetAsString("/b");
        // Clicks the centre of row 1's operate cell; new rows start ticked, so this click unticks
        // it.
        const QRect cell = w.grdList->visualRect(g.index(1, colOperate));
        QTest::mouseClick(w.grdList->viewport(), Qt::LeftButton, {}, cell.center());
        QVERIFY(!g.Cell(colOperate, 1).AsBoolean());
        // The click on the box also selects its row, like a click anywhere else in the row.
        QCOMPARE(g.SelectedRow(), 1);
        QVERIFY(g.Selected(1));
        // A second click 4 pixels to the left, still in the same cell, ticks it again; row 0 was
        // never clicked and keeps its default tick.
        QTest::mouseClick(w.grdList->viewport(), Qt::LeftButton, {}, cell.center() - QPoint(4, 0));
        QVERIFY(g.Cell(colOperate, 1).AsBoolean());
        QVERIFY(g.Cell(colOperate, 0).AsBoolean());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
