// What a grid cell's tooltip says.
#include "scripts/ScriptRow.h"
#include "scripts/TGridDelegate.h"
#include "scripts/TScriptGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

class TestGridTooltips : public QObject
{
    Q_OBJECT

private slots:
    // Puts a long path in the file-name cell and finds a width where the name fits at the grid's
    // 11 px font but not in the font TGridDelegate::TextFont gives that column, so the tooltip is
    // decided in the column's own font.
    void fileNameMeasuredInItsOwnFont()
    {
        TScriptGrid grid;
        const int row = grid.AddRow();
        const QString path = QStringLiteral("/srv/deploy/release-2026/schema/0042_create_orders_table.sql");
        grid.Cell(colFileName, row).SetAsString(path);
        QFont gridFont = QApplication::font();
        gridFont.setPixelSize(11);
        // Wide enough for the name at 11 px, the grid's size, but not at the 12 px it is drawn in.
        const int width = QFontMetrics(gridFont).horizontalAdvance(path) + 8;
        // Checks the premise first: if the column's font were no wider than the grid's font, the
        // comparison on the next tooltip line could pass for the wrong reason.
        QVERIFY(QFontMetrics(TGridDelegate::TextFont(gridFont, colFileName)).horizontalAdvance(path) + 8 >
                width);
        const QModelIndex index = grid.index(row, colFileName);
        // Too narrow in the column's font, so the tip is the whole path.
        QCOMPARE(TGridDelegate::ToolTipText(index, gridFont, width), path);
        // With 400 px more the name fits, and the empty string means no tooltip.
        QCOMPARE(TGridDelegate::ToolTipText(index, gridFont, width + 400), QString());
    }

    // Status -1 with ms -1 is a row that never ran. 1234 ms is expected as 1.2 seconds and 61000
    // ms as 61.0 seconds. The running row keeps status 0 but expects the running text instead.
    void statusCellTellsTheLastRun_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("running");
        QTest::addColumn<QString>("tip");
        QTest::newRow("never ran") << -1 << qint64(-1) << false << QString();
        QTest::newRow("succeeded") << 0 << qint64(1234) << false << QStringLiteral("执行成功，耗时1.2秒");
        QTest::newRow("failed") << 1 << qint64(61000) << false
                                << QStringLiteral("执行失败，耗时61.0秒\n命令: scott@ORCL @x\r\nORA-00942");
        QTest::newRow("running") << 0 << qint64(5) << true << QStringLiteral("正在执行");
    }
    void statusCellTellsTheLastRun()
    {
        QFETCH(int, status);
        QFETCH(qint64, ms);
        QFETCH(bool, running);
        QFETCH(QString, tip);
        TScriptGrid grid;
        const int row = grid.AddRow();
        grid.Cell(colFileName, row).SetAsString(QStringLiteral("/s/a.sql"));
        grid.Cell(colImage, row).SetAsInteger(status);
        if (status == 1)
            grid.Cell(colErrInfo, row).SetAsString(QStringLiteral("命令: scott@ORCL @x\r\nORA-00942"));
        // A negative ms leaves the duration unset, as in the never-ran row.
        if (ms >= 0)
            grid.SetRowDuration(row, ms);
        if (running)
            grid.SetRunningRow(row);
        // Width 16 is the status cell's width here, so the tip tested is the status text and not a
        // cut-off name.
        QCOMPARE(TGridDelegate::ToolTipText(grid.index(row, colImage), QApplication::font(), 16), tip);
        // The running mark must show both in the tip and in RunningRole.
        QCOMPARE(grid.index(row, colImage).data(TScriptGrid::RunningRole).toBool(), running);
        // Clears the mark with -1 so that no row stays marked as running.
        grid.SetRunningRow(-1);
        QCOMPARE(grid.RunningRow(), -1);
    }
};

QTEST_MAIN(TestGridTooltips)
#include "tst_grid_tooltips.moc"
