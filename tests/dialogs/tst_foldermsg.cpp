/*
 * Tests for the folder picker TfrmFolderMsg and for PickFolders, run against a small temporary
 * tree built by Fixture. The helpers read the names that the file system model lists under the
 * view's root index, select rows by name, send wheel events marked as spontaneous, and act on the
 * picker once it becomes the active modal widget. The model fills in its rows later, so tests use
 * QTRY with kArrivedMs before they read rows. Each test creates a TestSeams so that prompts answer
 * at once and are recorded.
 */
#include "TestSeams.h"
#include "dialogs/UntFolderMsg.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpontaneKeyEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Resizes and the folders the file system model lists on a thread of its own arrive as events,
// which a busy machine may keep waiting.
constexpr int kArrivedMs = 60000;

// root/a, root/b, root/c/x, root/empty (a file only), root/.hidden
struct Fixture
{
    // The temporary folder and everything in it is removed when the fixture goes out of scope;
    // root is its path.
    QTemporaryDir tmp;
    QString root;
    Fixture() : root(tmp.path())
    {
        for (const char* d : {"/a", "/b", "/c/x", "/empty", "/.hidden"})
            QDir().mkpath(root + d);
        // The one file makes "empty" a folder that holds something but has no sub-folder, which is
        // the case noSubFoldersAsks needs; ".hidden" is never expected among the listed names.
        QFile f(root + "/empty/f.sql");
        f.open(QIODevice::WriteOnly);
    }
};

// The top of the picker's tree: the computer's drives on Windows, the root folder elsewhere.
#ifdef Q_OS_WIN
const QString kTop;
#else
const QString kTop = QStringLiteral("/");
#endif

// Display names of the rows directly under the view's root, in model order; rows the model has not
// loaded yet are missing, so callers retry.
QStringList Shown(TfrmFolderMsg& d)
{
    QStringList names;
    const QModelIndex root = d.DirectorySelect->rootIndex();
    for (int r = 0; r < d.Model()->rowCount(root); ++r)
        names << d.Model()->index(r, 0, root).data().toString();
    return names;
}

// Returns an invalid index when no row under the root has that display name.
QModelIndex Entry(TfrmFolderMsg& d, const QString& name)
{
    const QModelIndex root = d.DirectorySelect->rootIndex();
    for (int r = 0; r < d.Model()->rowCount(root); ++r) {
        const QModelIndex i = d.Model()->index(r, 0, root);
        if (i.data().toString() == name)
            return i;
    }
    return {};
}

// Adds each named row to the selection without clearing earlier ones; a name not listed fails the
// test, and QVERIFY2 returns only from this helper.
void Select(TfrmFolderMsg& d, const QStringList& names)
{
    for (const QString& n : names) {
        const QModelIndex i = Entry(d, n);
        QVERIFY2(i.isValid(), qPrintable(n));
        d.DirectorySelect->selectionModel()->select(i,
                                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
}

void SendWheel(QWindow* window, int delta, QPointF at = {5, 5})
{
    // The angle delta is (0, delta): 120 is one notch, and a positive value is the wheel turned
    // away from the operator; the pixel delta stays zero.
    QWheelEvent e(at, window->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system, so that the event propagates up from the widget under the mouse.
    QSpontaneKeyEvent::setSpontaneous(&e);
    // Delivered to the QWindow, not to a widget, so Qt routes it to the widget under the given
    // point.
    qApp->notify(window, &e);
}

// Runs `action` on the picker once the modal loop shows it.
void WhenPickerShown(std::function<void(TfrmFolderMsg&)> action)
{
    // The timer polls every 10 ms from the event loop that the waiting test turns; once it finds
    // the picker it stops first, so a nested loop inside the action, such as a QTRY, cannot fire
    // it again.
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* picker = qobject_cast<TfrmFolderMsg*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(*picker);
        }
    });
    timer->start();
}

} // namespace

class TestFolderMsg : public QObject
{
    Q_OBJECT
private slots:
    // Resets the login state before every test function and every data row.
    void init() { ResetLoginState(); }
    void layout();
    void confirm_data();
    void confirm();
    void confirmAtTopLevel();
    void noSubFoldersAsks_data();
    void noSubFoldersAsks();
    void cancelEmptiesList();
    void priorAndDoubleClick_data();
    void priorAndDoubleClick();
    void keys_data();
    void keys();
    void wheelWhileShownOnly();
    void pickFoldersModal_data();
    void pickFoldersModal();
};

// Fixed design geometry, then a resize by 200 px in width: the buttons move from 528 and 608 to
// 728 and 808, the list widens from 678 to 878, and the bottom panel sits at 400 − 41 = 359.
void TestFolderMsg::layout()
{
    TfrmFolderMsg d;
    QCOMPARE(d.windowTitle(), QString("选择文件夹"));
    QCOMPARE(d.size(), QSize(699, 370));
    QCOMPARE(d.pos(), QPoint(400, 200));
    QCOMPARE(d.sbScroll->geometry(), QRect(0, 24, 699, 305));
    QCOMPARE(d.DirectorySelect->size(), QSize(678, 1213));
    QCOMPARE(d.btnExecute->text(), QString("确定"));
    QCOMPARE(d.btnExecute->geometry(), QRect(528, 6, 75, 25));
    QCOMPARE(d.btnCancel->text(), QString("取消"));
    QCOMPARE(d.btnCancel->geometry(), QRect(608, 6, 75, 25));
    QVERIFY(!d.btnExecute->autoDefault() && !d.btnExecute->isDefault());
    QVERIFY(!d.btnCancel->autoDefault() && !d.btnCancel->isDefault());
    QCOMPARE(d.CurrentFolder(), kTop);
    // Widening keeps the buttons at the right edge and widens the list.
    d.show();
    d.resize(899, 400);
    // The resize arrives as an event, so the new geometry is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(d.btnCancel->geometry(), QRect(808, 6, 75, 25), kArrivedMs);
    QCOMPARE(d.btnExecute->geometry(), QRect(728, 6, 75, 25));
    QCOMPARE(d.sPanel1->geometry(), QRect(0, 359, 899, 41));
    QCOMPARE(d.DirectorySelect->size(), QSize(878, 1213));
}

void TestFolderMsg::confirm_data()
{
    QTest::addColumn<QStringList>("select");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<bool>("remembers");

    // Rows picked as c then a come back in list order, "root/a;root/c".
    QTest::newRow("in list order") << QStringList{"c", "a"} << QStringList{"a", "c"} << true;
    QTest::newRow("one") << QStringList{"b"} << QStringList{"b"} << true;
    // With nothing selected, confirming still gives result 1 with an empty list, and
    // LastPickedFolder keeps "/before".
    QTest::newRow("nothing selected") << QStringList{} << QStringList{} << false;
}

void TestFolderMsg::confirm()
{
    QFETCH(QStringList, select);
    QFETCH(QStringList, chosen);
    QFETCH(bool, remembers);

    Fixture fx;
    TestSeams recorded;
    LastPickedFolder = "/before";
    TfrmFolderMsg d;
    d.SetRoot(fx.root);
    // The hidden folder is not listed.
    QTRY_COMPARE_WITH_TIMEOUT(Shown(d), (QStringList{"a", "b", "c", "empty"}), kArrivedMs);
    Select(d, select);
    // Called directly, because the dialog is never shown here.
    d.btnExecuteClick();

    QStringList paths;
    for (const QString& c : chosen)
        paths << fx.root + "/" + c;
    QCOMPARE(d.FFileList, paths.join(';'));
    QCOMPARE(d.result(), 1);
    // When something was chosen, the folder whose contents were shown is remembered, not the
    // chosen sub-folder.
    QCOMPARE(LastPickedFolder, remembers ? fx.root : QString("/before"));
    QVERIFY(recorded.questions.isEmpty());
}

void TestFolderMsg::confirmAtTopLevel()
{
    TestSeams recorded;
    TfrmFolderMsg d;
    // RootKeyword opens the picker at the top of the tree.
    d.SetRoot(TfrmFolderMsg::RootKeyword);
#ifdef Q_OS_WIN
    // The top is the computer: its drives, picked as their roots.
    const QString picked = QDir::drives().value(0).absoluteFilePath();
#else
    const QString picked = QStringLiteral("/tmp");
#endif
    // Matches rows by full file path, not by display name.
    const auto pickedIndex = [&] {
        const QModelIndex root = d.DirectorySelect->rootIndex();
        for (int r = 0; r < d.Model()->rowCount(root); ++r) {
            const QModelIndex i = d.Model()->index(r, 0, root);
            if (d.Model()->filePath(i) == picked)
                return i;
        }
        return QModelIndex();
    };
    QTRY_VERIFY_WITH_TIMEOUT(pickedIndex().isValid(), kArrivedMs);
    d.DirectorySelect->selectionModel()->select(pickedIndex(),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    d.btnExecuteClick();
    QCOMPARE(d.FFileList, picked);
    // The parent of a top-level folder is the top itself.
    QCOMPARE(LastPickedFolder, kTop);
}

void TestFolderMsg::noSubFoldersAsks_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("No stays") << false;
    QTest::newRow("Yes goes up") << true;
}

// Confirming in a folder with no sub-folders asks exactly once. Whatever the answer, the dialog
// stays open with result 0, an empty list and nothing remembered; only Yes moves it to the parent
// folder.
void TestFolderMsg::noSubFoldersAsks()
{
    QFETCH(bool, yes);

    Fixture fx;
    TestSeams recorded;
    recorded.yesNoAnswer = yes;
    TfrmFolderMsg d;
    d.SetRoot(fx.root + "/empty");
    d.show();
    d.btnExecuteClick();

    QCOMPARE(recorded.questions, QStringList{"当前目录不存在子文件夹,是否选择上级目录？"});
    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), 0);
    QCOMPARE(d.FFileList, QString());
    QCOMPARE(d.CurrentFolder(), yes ? fx.root : fx.root + "/empty");
    if (yes)
        QTRY_COMPARE_WITH_TIMEOUT(Shown(d), (QStringList{"a", "b", "c", "empty"}), kArrivedMs);
    QCOMPARE(LastPickedFolder, QString());
}

// Cancel empties FFileList, even a leftover value with a row selected, yet result is 1 and nothing
// is remembered.
void TestFolderMsg::cancelEmptiesList()
{
    Fixture fx;
    TestSeams recorded;
    TfrmFolderMsg d;
    d.SetRoot(fx.root);
    d.FFileList = "left over";
    QTRY_COMPARE_WITH_TIMEOUT(Shown(d).size(), 4, kArrivedMs);
    Select(d, {"a"});
    d.btnCancelClick();
    QCOMPARE(d.FFileList, QString());
    QCOMPARE(d.result(), 1);
    QCOMPARE(LastPickedFolder, QString());
}

// start and folder are suffixes of fx.root, and "top" stands for RootKeyword and kTop;
// scrolledToTop says whether the box went from 50 back to 0.
void TestFolderMsg::priorAndDoubleClick_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("scrolledToTop");

    QTest::newRow("arrow goes up") << "prior"
                                   << "/c"
                                   << "" << true;
    QTest::newRow("arrow at the top stays") << "prior"
                                            << "top"
                                            << "top" << true;
    QTest::newRow("double-click opens") << "dblclick c"
                                        << ""
                                        << "/c" << true;
    // Double-clicking "a", which has no sub-folders, keeps both the folder and the scroll position
    // and shows no message.
    QTest::newRow("double-click, no sub-folders") << "dblclick a"
                                                  << ""
                                                  << "" << false;
}

void TestFolderMsg::priorAndDoubleClick()
{
    QFETCH(QString, action);
    QFETCH(QString, start);
    QFETCH(QString, folder);
    QFETCH(bool, scrolledToTop);

    Fixture fx;
    TestSeams recorded;
    TfrmFolderMsg d;
    d.SetRoot(start == "top" ? TfrmFolderMsg::RootKeyword : fx.root + start);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    // Scrolled off 0 first, so that a reset to the top can be seen.
    d.sbScroll->verticalScrollBar()->setValue(50);
    if (action == "prior") {
        QTest::mouseClick(d.ImgPrior, Qt::LeftButton);
    } else {
        // The folder name after "dblclick ".
        const QString name = action.section(' ', 1);
        QTRY_COMPARE_WITH_TIMEOUT(Shown(d), (QStringList{"a", "b", "c", "empty"}), kArrivedMs);
        const QRect rect = d.DirectorySelect->visualRect(Entry(d, name));
        // A double-click starts with a click, as from a real mouse.
        QTest::mouseClick(d.DirectorySelect->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(d.DirectorySelect->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QCOMPARE(d.CurrentFolder(), folder == "top" ? kTop : fx.root + folder);
    QCOMPARE(d.sbScroll->verticalScrollBar()->value(), scrolledToTop ? 0 : 50);
    QVERIFY(recorded.messages.isEmpty());
}

// Neither Enter nor Escape ever closes the picker. In the list, Enter opens the current row and
// Backspace goes up; "/.." stands for the parent of fx.root.
void TestFolderMsg::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focus");
    QTest::addColumn<QString>("folder");

    QTest::newRow("Enter on 确定 does not press it") << int(Qt::Key_Return) << "button"
                                                     << "";
    QTest::newRow("Esc does not cancel") << int(Qt::Key_Escape) << "button"
                                         << "";
    QTest::newRow("Esc in the list") << int(Qt::Key_Escape) << "list"
                                     << "";
    QTest::newRow("Enter opens the selected folder") << int(Qt::Key_Return) << "list"
                                                     << "/b";
    QTest::newRow("Backspace goes up") << int(Qt::Key_Backspace) << "list"
                                       << "/..";
}

void TestFolderMsg::keys()
{
    QFETCH(int, key);
    QFETCH(QString, focus);
    QFETCH(QString, folder);

    Fixture fx;
    TestSeams recorded;
    TfrmFolderMsg d;
    d.SetRoot(fx.root);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QTRY_VERIFY_WITH_TIMEOUT(Entry(d, "b").isValid(), kArrivedMs);
    // Makes "b" the current row, which is the one Enter opens.
    d.DirectorySelect->setCurrentIndex(Entry(d, "b"));
    QWidget* target = focus == "list" ? static_cast<QWidget*>(d.DirectorySelect) : d.btnExecute;
    target->setFocus();
    QTest::keyClick(target, Qt::Key(key));

    QVERIFY(d.isVisible());
    QCOMPARE(d.result(), 0);
    QCOMPARE(d.FFileList, QString());
    QCOMPARE(d.CurrentFolder(), folder == "/.." ? QFileInfo(fx.root).absolutePath() : fx.root + folder);
}

// While shown, the picker scrolls its own box on wheel events that arrive anywhere in the
// application, 10 px per notch and toward the top when the wheel is turned away. Traced: 100 → 90,
// two notches back → 110, over the list 110 → 120 → 110, 3 → 0 instead of −7, and maximum − 4 →
// maximum.
void TestFolderMsg::wheelWhileShownOnly()
{
    TestSeams recorded;
    QWidget other;
    other.resize(100, 100);
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));

    auto d = std::make_unique<TfrmFolderMsg>();
    QScrollBar* bar = d->sbScroll->verticalScrollBar();
    // The tall list needs to give the box more than 100 px of travel for these steps to show.
    QVERIFY(bar->maximum() > 100);
    bar->setValue(100);

    SendWheel(other.windowHandle(), 120);
    QCOMPARE(bar->value(), 100); // not shown yet: no filter
    QVERIFY(!d->WheelHookInstalled());

    d->show();
    QVERIFY(QTest::qWaitForWindowExposed(d.get()));
    QVERIFY(d->WheelHookInstalled());
    SendWheel(other.windowHandle(), 120); // away from the operator: toward the top
    QCOMPARE(bar->value(), 90);
    SendWheel(other.windowHandle(), -120);
    SendWheel(other.windowHandle(), -120);
    QCOMPARE(bar->value(), 110);
    // Over the list itself one notch still moves the box ten pixels, no more.
    const QPoint overList = d->DirectorySelect->viewport()->mapTo(d.get(), QPoint(20, 150));
    SendWheel(d->windowHandle(), -120, overList);
    QCOMPARE(bar->value(), 120);
    SendWheel(d->windowHandle(), 120, overList);
    QCOMPARE(bar->value(), 110);
    // Kept within the range.
    bar->setValue(3);
    SendWheel(other.windowHandle(), 120);
    QCOMPARE(bar->value(), 0);
    bar->setValue(bar->maximum() - 4);
    SendWheel(other.windowHandle(), -120);
    QCOMPARE(bar->value(), bar->maximum());

    // Cancelling hides the picker and removes the filter, so wheel events stop moving the box.
    d->btnCancelClick();
    QVERIFY(!d->WheelHookInstalled());
    bar->setValue(100);
    SendWheel(other.windowHandle(), 120);
    QCOMPARE(bar->value(), 100);

    // Destroyed while shown: the filter goes with it.
    d->show();
    QVERIFY(d->WheelHookInstalled());
    // Destroyed while still shown; the wheel event that follows must not reach the filter of a
    // deleted dialog.
    d.reset();
    SendWheel(other.windowHandle(), 120);
}

// "%1" stands for fx.root. result is 0 when the pick was taken and −1 when it was not; list is
// what the program keeps, or "unchanged"; openedAt is the folder the picker first showed.
void TestFolderMsg::pickFoldersModal_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("openedAt");
    QTest::addColumn<QStringList>("messages");

    // On first use the picker opens at the top, and 取消 still counts as a pick, with an empty list.
    QTest::newRow("first use, 取消") << ""
                                     << "cancel" << 0 << ""
                                     << "top" << QStringList{};
    QTest::newRow("remembered folder, 确定") << "%1"
                                             << "pick b" << 0 << "%1/b"
                                             << "%1" << QStringList{};
    // The close box gives −1 and leaves the program's list untouched.
    QTest::newRow("close box") << "%1"
                               << "close" << -1 << "unchanged"
                               << "%1" << QStringList{};
    // A remembered folder that no longer exists is reported as its path followed by the message,
    // and the picker opens at the top.
    QTest::newRow("remembered folder gone") << "%1/gone"
                                            << "cancel" << 0 << ""
                                            << "top" << QStringList{"%1/gone文件夹路径不存在!"};
}

void TestFolderMsg::pickFoldersModal()
{
    QFETCH(QString, remembered);
    QFETCH(QString, how);
    QFETCH(int, result);
    QFETCH(QString, list);
    QFETCH(QString, openedAt);
    QFETCH(QStringList, messages);

    Fixture fx;
    auto fill = [&](QString s) { return s.replace("%1", fx.root); };
    TestSeams recorded;
    LastPickedFolder = fill(remembered);

    QString seenFolder;
    bool hookWhileOpen = false;
    // Registered before PickFolders is called, because the timer runs while the test waits.
    WhenPickerShown([&](TfrmFolderMsg& d) {
        seenFolder = d.CurrentFolder();
        hookWhileOpen = d.WheelHookInstalled();
        if (how == "cancel") {
            QTest::mouseClick(d.btnCancel, Qt::LeftButton);
        } else if (how == "close") {
            d.close();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(Entry(d, "b").isValid(), kArrivedMs);
            Select(d, {"b"});
            QTest::mouseClick(d.btnExecute, Qt::LeftButton);
        }
    });
    QString out = "unchanged";
    std::optional<FolderPick> pick;
    // The answer comes through the callback, so the test turns the event loop until it has
    // arrived.
    PickFolders(nullptr, [&](const FolderPick& p) { pick = p; });
    QVERIFY(QTest::qWaitFor([&] { return pick.has_value(); }, 60000));
    // The picker's answer as the program takes it: 0 with the list, or -1 leaving it alone.
    if (pick->chosen)
        out = pick->list;
    QCOMPARE(pick->chosen ? 0 : -1, result);
    QCOMPARE(out, fill(list));
    QCOMPARE(seenFolder, openedAt == "top" ? kTop : fill(openedAt));
    QVERIFY(hookWhileOpen);
    QStringList expected;
    for (const QString& m : messages)
        expected << fill(m);
    QCOMPARE(recorded.messages, expected);
    // After answering, no modal dialog is left open.
    QTRY_VERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestFolderMsg)
#include "tst_foldermsg.moc"
