// The program's boxes: one at a time, in the order they were asked for, none waiting in a loop of
// its own.
#include "app/MessageBoxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <optional>

namespace {

// Returns the application's modal widget when it is a message box, or null when no box is up.
QMessageBox* OpenBox()
{
    return qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
}

int VisibleBoxes()
{
    int count = 0;
    // Counts only shown message boxes, so a box that is closed but not yet deleted is not counted.
    for (QWidget* w : QApplication::topLevelWidgets())
        count += qobject_cast<QMessageBox*>(w) && w->isVisible() ? 1 : 0;
    return count;
}

} // namespace

class TestMessageBoxes : public QObject
{
    Q_OBJECT

private slots:
    void oneBoxAtATimeInOrder()
    {
        MessageBoxes& boxes = MessageBoxes::Instance();
        // Counts allClosed signals: none may arrive until the last queued box is answered, and
        // then exactly one.
        QSignalSpy allClosed(&boxes, &MessageBoxes::allClosed);
        std::optional<bool> answer;
        boxes.Show(QMessageBox::Information, QStringLiteral("没有文件可以执行！"));
        boxes.Show(QMessageBox::Critical, QStringLiteral("磁盘已满"));
        boxes.Ask(QStringLiteral("是否继续？"), [&](bool yes) { answer = yes; });
        // Back at once, the first box open and the others waiting behind it.
        QVERIFY(boxes.Busy());
        QCOMPARE(VisibleBoxes(), 1);
        QCOMPARE(OpenBox()->text(), QStringLiteral("没有文件可以执行！"));
        QCOMPARE(OpenBox()->icon(), QMessageBox::Information);
        QCOMPARE(OpenBox()->windowTitle(), QStringLiteral("Tolmarsh"));

        OpenBox()->button(QMessageBox::Ok)->click();
        // QTRY_COMPARE waits in case the next box opens from the event loop; the null check keeps
        // the comparison valid while no box is up.
        QTRY_COMPARE(OpenBox() ? OpenBox()->text() : QString(), QStringLiteral("磁盘已满"));
        QCOMPARE(VisibleBoxes(), 1);
        QCOMPARE(OpenBox()->icon(), QMessageBox::Critical);
        OpenBox()->button(QMessageBox::Ok)->click();

        QTRY_COMPARE(OpenBox() ? OpenBox()->text() : QString(), QStringLiteral("是否继续？"));
        QVERIFY(OpenBox()->button(QMessageBox::No));
        QVERIFY(!answer.has_value());
        QCOMPARE(allClosed.count(), 0);
        OpenBox()->button(QMessageBox::Yes)->click();
        // The answer reaches the callback within the click itself, while allClosed arrives later,
        // hence the wait for it.
        QCOMPARE(answer, std::optional<bool>(true));
        QTRY_COMPARE(allClosed.count(), 1);
        QVERIFY(!boxes.Busy());
        QTRY_COMPARE(VisibleBoxes(), 0);
    }

    void noIsNo()
    {
        std::optional<bool> answer;
        MessageBoxes::Instance().Ask(QStringLiteral("是否退出？"), [&](bool yes) { answer = yes; });
        QTRY_VERIFY(OpenBox());
        // The No button must give false, delivered during the click.
        OpenBox()->button(QMessageBox::No)->click();
        QCOMPARE(answer, std::optional<bool>(false));
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "tst_messageboxes.moc"
