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
        QVERIFY(QFontMetrics(TGridDelegate::TextFont(gridFont, colFileName)).horizontalAdvance(path) + 8 >
                width);
        const QModelIndex index = grid.index(row, colFileName);
        QCOMPARE(TGridDelegate::ToolTipText(index, gridFont, width), path);
        QCOMPARE(TGridDelegate::ToolTipText(index, gridFont, width + 400), QString());
    }
};

QTEST_MAIN(TestGridTooltips)
#include "tst_grid_tooltips.moc"
