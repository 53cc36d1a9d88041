/*
 * A modal folder picker built on a file-system model. A flat tree view lists only the sub-folders
 * of one current folder, and that tree sits inside a scroll area. The operator goes down by
 * double-click or Enter, goes up by Backspace or the arrow button, and confirms a multi-row
 * selection. ShowFolder is the single point that changes the shown folder, and CreateModel swaps
 * in a fresh model for F5. While the picker is shown, an application-wide event filter turns each
 * wheel notch into a ten-pixel scroll of the box. PickFolders reuses or creates the process-wide
 * instance, seeds it with the last picked parent folder and deletes it once it finishes.
 */
#include "dialogs/UntFolderMsg.h"

#include "dialogs/TFolderModel.h"
#include "foundation/Fonts.h"
#include "foundation/HandlerGuard.h"
#include "foundation/Seams.h"
#include "login/LoginState.h"

#include <QApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QToolButton>
#include <QTreeView>
#include <QWheelEvent>
#include <exception>
#include <utility>

// Compared against in SetRoot; it stands for TopFolder, not for a folder of that name.
const QString TfrmFolderMsg::RootKeyword = QStringLiteral("rfMyComputer");

namespace {

// The list is made far taller than the box, so the scroll area does the vertical scrolling, not
// the tree. LayOut measures its right-anchored offsets from the 699 by 370 design size.
constexpr int kDesignWidth = 699;
constexpr int kDesignHeight = 370;
constexpr int kBarHeight = 41;
constexpr int kListTop = 24;
constexpr int kListWidth = 678;
constexpr int kListHeight = 1213;
constexpr int kWheelStep = 10;

// The same folders the list shows; hidden folders stay out as in a file manager.
constexpr QDir::Filters kFolderFilter = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives;

// This is true as soon as one entry passes kFolderFilter, and it never recurses. It decides
// whether a double-click opens a folder and whether confirming with nothing selected is allowed.
bool HasSubFolders(const QString& path)
{
    return QDirIterator(path, kFolderFilter).hasNext();
}

// The top of the tree: the computer with its drives on Windows (the model lists them under the
// empty path), the root folder elsewhere.
QString TopFolder()
{
#ifdef Q_OS_WIN
    return QString();
#else
    return QStringLiteral("/");
#endif
}

// "/work/sql" -> "/work"; the parent of a top-level folder is the top.
QString ParentFolder(const QString& path)
{
#ifdef Q_OS_WIN
    // "C:/work" -> "C:/"; a drive or a share's root lies on the computer itself.
    if (path.isEmpty() || QDir(path).isRoot())
        return TopFolder();
    // This keeps the directory part, so "C:/work/sql" becomes "C:/work".
    return QFileInfo(path).path();
#else
    // Worked cases: "/work/sql" gives cut 5 and "/work". "/work" gives cut 0, so the parent is
    // empty and becomes "/". "/" itself also yields "/".
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = cut > 0 ? path.left(cut) : QString();
    return parent.isEmpty() ? TopFolder() : parent;
#endif
}

// A dark-blue arrow curving to the left above black binoculars.
QPixmap PriorImage()
{
    // The arrow button's icon is painted at run time on a transparent 16x16 pixmap.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(0, 0, 139);
    QPainterPath arc;
    arc.moveTo(13.5, 7.5);
    arc.cubicTo(13.5, 2.0, 8.0, 1.0, 5.0, 3.0);
    p.setPen(QPen(blue, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(arc);
    p.setPen(Qt::NoPen);
    p.setBrush(blue);
    p.drawPolygon(QPolygonF({QPointF(1.0, 3.5), QPointF(6.0, 0.0), QPointF(6.0, 7.0)}));
    p.setBrush(Qt::black);
    p.drawRect(QRectF(2.0, 8.5, 4.0, 3.0));
    p.drawRect(QRectF(10.0, 8.5, 4.0, 3.0));
    p.drawRect(QRectF(6.0, 10.0, 4.0, 2.0));
    p.drawEllipse(QPointF(4.0, 13.0), 3.0, 2.8);
    p.drawEllipse(QPointF(12.0, 13.0), 3.0, 2.8);
    return pixmap;
}

} // namespace

TfrmFolderMsg::TfrmFolderMsg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("选择文件夹"));
    setFont(TahomaFont(11));
    resize(kDesignWidth, kDesignHeight);

    pnlData = new QWidget(this);
    pnlData->setObjectName(QStringLiteral("pnlData"));

    ImgPrior = new QToolButton(pnlData);
    ImgPrior->setObjectName(QStringLiteral("ImgPrior"));
    ImgPrior->setIcon(QIcon(PriorImage()));
    ImgPrior->setIconSize(QSize(16, 16));
    ImgPrior->setFocusPolicy(Qt::NoFocus);
    ImgPrior->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    ImgPrior->setGeometry(8, 0, 25, 17);
    ConnectGuarded(ImgPrior, &QToolButton::clicked, this, [this] { btnPriorClick(); });

    sbScroll = new QScrollArea(pnlData);
    sbScroll->setObjectName(QStringLiteral("sbScroll"));
    sbScroll->setWidgetResizable(false);
    sbScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sbScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // The tree has no parent here; setWidget below hands its ownership to the scroll area.
    DirectorySelect = new QTreeView;
    DirectorySelect->setObjectName(QStringLiteral("DirectorySelect"));
    DirectorySelect->setFrameShape(QFrame::NoFrame);
    DirectorySelect->setFont(TahomaFont(11));
    // The tree never expands anything: navigation replaces its root index, so only one folder's
    // children are ever listed.
    DirectorySelect->setRootIsDecorated(false);
    DirectorySelect->setItemsExpandable(false);
    DirectorySelect->setExpandsOnDoubleClick(false);
    DirectorySelect->setSelectionMode(QAbstractItemView::ExtendedSelection);
    DirectorySelect->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Together with setReadOnly(false) in CreateModel, F2 or a click on a selected row starts a
    // rename.
    DirectorySelect->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    DirectorySelect->setSortingEnabled(true);
    QPalette palette = DirectorySelect->palette();
    palette.setColor(QPalette::Base, QColor(245, 245, 249));
    palette.setColor(QPalette::Text, QColor(68, 68, 68));
    // The selection stays visible when the list loses the focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    DirectorySelect->setPalette(palette);
    DirectorySelect->resize(kListWidth, kListHeight);
    sbScroll->setWidget(DirectorySelect);
    ConnectGuarded(DirectorySelect, &QTreeView::doubleClicked, this,
                   [this](const QModelIndex& i) { OnDoubleClicked(i); });

    // WidgetShortcut context makes these keys fire only while the list has the focus.
    auto addKey = [this](QKeySequence key, auto handler) {
        auto* shortcut = new QShortcut(key, DirectorySelect);
        shortcut->setContext(Qt::WidgetShortcut);
        ConnectGuarded(shortcut, &QShortcut::activated, this, handler);
    };
    addKey(QKeySequence(Qt::Key_Backspace), [this] { Back(); });
    addKey(QKeySequence(Qt::Key_F5), [this] { Refresh(); });
    addKey(QKeySequence(Qt::Key_Return), [this] { OpenSelected(); });
    addKey(QKeySequence(Qt::Key_Enter), [this] { OpenSelected(); });

    sPanel1 = new QWidget(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    const QFont buttonFont = YaHeiFont(15);
    btnExecute = new QPushButton(QStringLiteral("确定"), sPanel1);
    btnCancel = new QPushButton(QStringLiteral("取消"), sPanel1);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnExecute, btnCancel}) {
        b->setFont(buttonFont);
        // Enter and Esc belong to the list, not to these buttons.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    ConnectGuarded(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });

    // The order matters: the model needs DirectorySelect, ShowFolder needs the model, and LayOut
    // needs every widget created above.
    CreateModel();
    ShowFolder(TopFolder());
    LayOut();
    Guarded([this] { FormCreate(); });
}

TfrmFolderMsg::~TfrmFolderMsg()
{
    // If hideEvent or done already removed the filter, RemoveWheelHook returns early.
    RemoveWheelHook();
}

void TfrmFolderMsg::FormCreate()
{
    move(400, 200);
}

void TfrmFolderMsg::FormClose()
{
    RemoveWheelHook();
}

void TfrmFolderMsg::CreateModel()
{
    // The old model and selection model stay alive until the view holds the new ones. setModel
    // gives the view a new selection model but leaves the old one, so it is deleted here. On the
    // first call old is null.
    QFileSystemModel* old = m_model;
    QItemSelectionModel* oldSelection = DirectorySelect->selectionModel();
    m_model = new TFolderModel(this);
    m_model->setFilter(kFolderFilter);
    // Renaming in place is allowed, as in a file manager.
    m_model->setReadOnly(false);
    m_model->setResolveSymlinks(false);
    DirectorySelect->setModel(m_model);
    DirectorySelect->sortByColumn(0, Qt::AscendingOrder);
    DirectorySelect->setColumnWidth(0, 300);
    delete oldSelection;
    delete old;
}

void TfrmFolderMsg::ShowFolder(const QString& path)
{
    m_folder = path;
    // The returned index is the model's item for path. On Windows the empty TopFolder path gives
    // the computer level with its drives.
    const QModelIndex root = m_model->setRootPath(path);
    DirectorySelect->setRootIndex(root);
    // A selection from the previous folder must not carry over into btnExecuteClick.
    DirectorySelect->selectionModel()->clear();
    // This asks the model to list the folder now instead of waiting for the view to request rows.
    if (m_model->canFetchMore(root))
        m_model->fetchMore(root);
}

void TfrmFolderMsg::SetRoot(const QString& root)
{
    if (root == RootKeyword) {
        ShowFolder(TopFolder());
        return;
    }
    if (!QFileInfo(root).isDir()) {
        ShowFolder(TopFolder());
        // Told over the picker once it is on screen, so the operator reads it before anything else.
        m_missingRoot = root + QStringLiteral("文件夹路径不存在!");
        // While the picker is hidden, the text waits in m_missingRoot for showEvent. std::exchange
        // empties it, so the message is shown only once.
        if (isVisible())
            ShowMessage(std::exchange(m_missingRoot, QString()));
        return;
    }
    // cleanPath turns "/work/sql/" into "/work/sql", so Back's comparison and ParentFolder's cut
    // both see a plain path.
    ShowFolder(QDir::cleanPath(root));
}

void TfrmFolderMsg::Back()
{
    if (m_folder != TopFolder())
        ShowFolder(ParentFolder(m_folder));
}

void TfrmFolderMsg::Refresh()
{
    // The new model drops everything cached, and m_folder is shown again with no selection.
    CreateModel();
    ShowFolder(m_folder);
}

void TfrmFolderMsg::OpenSelected()
{
    const QModelIndex current = DirectorySelect->currentIndex();
    // The current row must also be selected, so Enter after Ctrl-click deselection does nothing.
    if (!current.isValid() || !DirectorySelect->selectionModel()->isSelected(current))
        return;
    // The current index may sit in any column of the row, while filePath is read from column 0.
    const QString path = m_model->filePath(current.siblingAtColumn(0));
    if (!path.isEmpty() && QFileInfo(path).isDir())
        ShowFolder(path);
}

void TfrmFolderMsg::OnDoubleClicked(const QModelIndex& index)
{
    const QString path = m_model->filePath(index.siblingAtColumn(0));
    // A folder without sub-folders is not entered by double-click, unlike with Enter in
    // OpenSelected.
    if (path.isEmpty() || !HasSubFolders(path))
        return;
    ShowFolder(path);
    DirectorySelectDblClick();
}

// There are three outcomes: a selection confirms those folders; no selection in a non-empty folder
// confirms with FFileList untouched; an empty folder keeps the dialog open and asks.
void TfrmFolderMsg::btnExecuteClick()
{
    const QModelIndex root = DirectorySelect->rootIndex();
    const int count = m_model->rowCount(root);
    const QItemSelectionModel* selection = DirectorySelect->selectionModel();
    bool anySelected = false;
    for (int row = 0; row < count && !anySelected; ++row)
        anySelected = selection->rowIntersectsSelection(row, root);

    if (anySelected) {
        for (int row = 0; row < count; ++row) {
            if (!selection->rowIntersectsSelection(row, root))
                continue;
            const QString path = m_model->filePath(m_model->index(row, 0, root));
            if (path.isEmpty())
                continue;
            // For the selected rows "/a/x" and "/a/y", the list grows to ";/a/x;/a/y", and the
            // remove below trims it to "/a/x;/a/y". LastPickedFolder ends as "/a", the parent of
            // the last selected row in model order.
            FFileList += QLatin1Char(';') + path;
            LastPickedFolder = ParentFolder(path);
        }
        if (!FFileList.isEmpty())
            FFileList.remove(0, 1);
        // PickFolders treats result 1 as chosen.
        done(1);
    } else if (count > 0 || HasSubFolders(m_folder)) {
        done(1);
    } else {
        // The dialog stays open either way; Yes goes up one level.
        seams().askYesNo(QStringLiteral("当前目录不存在子文件夹,是否选择上级目录？"),
                         [picker = QPointer<TfrmFolderMsg>(this)](bool yes) {
                             if (picker && yes)
                                 picker->Back();
                         });
    }
}

void TfrmFolderMsg::btnCancelClick()
{
    FFileList.clear();
    // Cancel also ends with 1, so PickFolders reports chosen with an empty list.
    done(1);
}

void TfrmFolderMsg::btnPriorClick()
{
    Back();
    sbScroll->verticalScrollBar()->setValue(0);
}

void TfrmFolderMsg::DirectorySelectDblClick()
{
    sbScroll->verticalScrollBar()->setValue(0);
}

void TfrmFolderMsg::done(int result)
{
    // Every exit through done, including QDialog's own accept and reject, removes the application
    // filter first.
    FormClose();
    QDialog::done(result);
}

void TfrmFolderMsg::InstallWheelHook()
{
    // The flag prevents a second install, and a missing application object skips the install.
    if (m_hookInstalled || !qApp)
        return;
    qApp->installEventFilter(this);
    m_hookInstalled = true;
}

void TfrmFolderMsg::RemoveWheelHook()
{
    if (!m_hookInstalled)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_hookInstalled = false;
}

bool TfrmFolderMsg::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application, so it sees events for every object; anything other than
    // a wheel event while hooked passes straight through.
    if (!m_hookInstalled || event->type() != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    // A wheel event reaches a window once and then each widget it propagates through; the window
    // is where it is counted, so one notch moves the box once.
    if (watched->isWindowType()) {
        // Only the sign of the delta counts, so a standard 120-unit notch and a tiny touchpad step
        // both move the box 10 pixels.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        QScrollBar* bar = sbScroll->verticalScrollBar();
        if (delta > 0)
            bar->setValue(bar->value() - kWheelStep);
        else if (delta < 0)
            bar->setValue(bar->value() + kWheelStep);
        // Returning false lets the window still deliver the event onward.
        return false;
    }
    // The box's own wheel scrolling would add its larger steps to the ten pixels above.
    if (watched == sbScroll || watched == sbScroll->viewport() || watched == sbScroll->verticalScrollBar()) {
        // Accepting and returning true stops the scroll area's own handling for these three
        // objects.
        event->accept();
        return true;
    }
    return false;
}

void TfrmFolderMsg::showEvent(QShowEvent* event)
{
    // The filter goes in before the window appears, and the pending missing-folder message is told
    // after the base class has shown it.
    InstallWheelHook();
    QDialog::showEvent(event);
    if (!m_missingRoot.isEmpty())
        ShowMessage(std::exchange(m_missingRoot, QString()));
}

void TfrmFolderMsg::hideEvent(QHideEvent* event)
{
    RemoveWheelHook();
    QDialog::hideEvent(event);
}

void TfrmFolderMsg::keyPressEvent(QKeyEvent* event)
{
    // Without a cancel button Esc does nothing.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Accepting here keeps the key from QDialog, which would otherwise reject and end the
        // picker with 0, which PickFolders reports as not chosen.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmFolderMsg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayOut();
}

void TfrmFolderMsg::LayOut()
{
    // At the design width of 699, btnExecute sits at x 528 and btnCancel at 608; at width 800 they
    // move to 629 and 709. At height 370, pnlData is 329 high and the scroll area 305.
    const int w = width();
    const int h = height();
    sPanel1->setGeometry(0, h - kBarHeight, w, kBarHeight);
    pnlData->setGeometry(0, 0, w, std::max(0, h - kBarHeight));
    sbScroll->setGeometry(0, kListTop, w, std::max(0, pnlData->height() - kListTop));
    // The tree widens with the dialog but never narrows below 678, and its height stays fixed.
    DirectorySelect->resize(kListWidth + std::max(0, w - kDesignWidth), kListHeight);
    // Anchored to the top-right corner.
    btnExecute->setGeometry(w - (kDesignWidth - 528), 6, 75, 25);
    btnCancel->setGeometry(w - (kDesignWidth - 608), 6, 75, 25);
}

TfrmFolderMsg* frmFolderMsg = nullptr;

void PickFolders(QWidget* owner, std::function<void(const FolderPick& pick)> done)
{
    try {
        // The picker made at start serves the first use; every use destroys it.
        if (!frmFolderMsg)
            frmFolderMsg = new TfrmFolderMsg(owner);
        else if (owner && frmFolderMsg->parentWidget() != owner)
            frmFolderMsg->setParent(owner, frmFolderMsg->windowFlags());
        TfrmFolderMsg* picker = frmFolderMsg;
        picker->SetRoot(LastPickedFolder.isEmpty() ? TfrmFolderMsg::RootKeyword : LastPickedFolder);
        // The handler forgets the global first, so a later PickFolders makes a new picker.
        // deleteLater defers the deletion, so FFileList is still readable below.
        QObject::connect(picker, &QDialog::finished, picker, [picker, done](int result) {
            if (frmFolderMsg == picker)
                frmFolderMsg = nullptr;
            picker->deleteLater();
            FolderPick pick;
            pick.chosen = result == 1;
            if (pick.chosen)
                pick.list = picker->FFileList;
            done(pick);
        });
        // open() shows the picker window-modal and returns without waiting.
        picker->open();
        return;
    } catch (const std::exception& e) {
        ReportUnhandledError(ExceptionText(e));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("Unknown error"));
    }
    // When setting up fails, the instance is dropped and done hears an empty, not-chosen pick.
    delete frmFolderMsg;
    frmFolderMsg = nullptr;
    done(FolderPick{});
}
