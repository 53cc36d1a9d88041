#include "scripts/UntMain.h"

#include "app/Fonts.h"
#include "app/HandlerGuard.h"
#include "app/Seams.h"
#include "app/Skin.h"
#include "exec/OracleLocator.h"
#include "exec/ScriptRunner.h"
#include "login/AccountMenu.h"
#include "login/LoginState.h"
#include "login/SavedConnectionFile.h"
#include "scripts/FolderLoader.h"
#include "scripts/ListCommands.h"
#include "scripts/TButtonEdit.h"
#include "scripts/TGridFooter.h"
#include "scripts/TScriptGrid.h"
#include "scripts/TScriptGridView.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

TfrmMain* frmMain = nullptr;

namespace {
// Design client size; the window cannot be made smaller.
constexpr int kDesignWidth = 796;
constexpr int kDesignHeight = 583;
constexpr int kHeadHeight = 48;
constexpr int kStatusHeight = 31;

QFrame* Panel(const char* name, QWidget* parent)
{
    auto* p = new QFrame(parent);
    p->setObjectName(QLatin1String(name));
    p->setFrameShape(QFrame::NoFrame);
    p->setAutoFillBackground(true);
    return p;
}
} // namespace

TfrmMain::TfrmMain(QWidget* parent) : QWidget(parent)
{
    frmMain = this;
    FGrid = new TScriptGrid(this);
    CreateControls();
    // An error inside the creation handler is reported and the window is created all the same.
    Guarded([this] { FormCreate(); });
}

TfrmMain::~TfrmMain()
{
    if (frmMain == this)
        frmMain = nullptr;
}

void TfrmMain::CreateControls()
{
    setObjectName(QStringLiteral("frmMain"));
    setFont(TahomaFont(11));
    resize(kDesignWidth, kDesignHeight);
    setMinimumSize(kDesignWidth, kDesignHeight);

    pnlHead = Panel("pnlHead", this);
    lblFileName = new QLabel(QStringLiteral("文件夹路径:"), pnlHead);
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setFont(YaHeiFont(15));
    lblFileName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblFileNameMark = new QLabel(QStringLiteral("*"), pnlHead);
    lblFileNameMark->setObjectName(QStringLiteral("lblFileNameMark"));
    lblFileNameMark->setFont(YaHeiFont(15));
    lblFileNameMark->setStyleSheet(QStringLiteral("color: red;"));
    edtFileName = new TButtonEdit(pnlHead);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setFont(YaHeiFont(15));
    edtFileName->setToolTip(QStringLiteral("可直接将脚本路径拷贝到此"));
    edtFileName->setPlaceholderText(QStringLiteral("可直接将脚本路径拷贝到此"));
    btnLoad = new QPushButton(QStringLiteral("刷新"), pnlHead);
    btnLoad->setObjectName(QStringLiteral("btnLoad"));
    btnLoad->setFont(YaHeiFont(16));
    btnExecute = new QPushButton(QStringLiteral("执行"), pnlHead);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    btnExecute->setFont(YaHeiFont(15));
    btnStop = new QPushButton(QStringLiteral("停止"), pnlHead);
    btnStop->setObjectName(QStringLiteral("btnStop"));
    btnStop->setFont(YaHeiFont(15));
    btnStop->hide();

    pnlData = Panel("pnlData", this);
    grdList = new TScriptGridView(FGrid, pnlData);
    pnlStatus = Panel("pnlStatus", pnlData);
    lblUserCode = new QLabel(pnlStatus);
    lblUserCode->setObjectName(QStringLiteral("lblUserCode"));
    lblVersion = new QLabel(QStringLiteral("Tolmarsh 2.0  Oracle 脚本批量执行工具"), pnlStatus);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pnlExecute = new QLabel(QStringLiteral("正在执行，请稍后。。。"), pnlData);
    pnlExecute->setObjectName(QStringLiteral("pnlExecute"));
    pnlExecute->setAlignment(Qt::AlignCenter);
    pnlExecute->setAutoFillBackground(true);
    {
        QPalette pal = pnlExecute->palette();
        pal.setColor(QPalette::Window, QColor(185, 209, 234)); // active caption gradient colour
        pnlExecute->setPalette(pal);
    }
    pnlExecute->hide();

    pmGrid = new QMenu(this);
    pmGrid->setObjectName(QStringLiteral("pmGrid"));
    auto item = [this](const char* name, const QString& caption) {
        QAction* a = pmGrid->addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    btnDelete = item("btnDelete", QStringLiteral("删除"));
    btnEdit = item("btnEdit", QStringLiteral("编辑脚本"));
    btnAll = item("btnAll", QStringLiteral("全选"));
    btnUnAll = item("btnUnAll", QStringLiteral("反选"));
    pmUserName = new QMenu(this);
    pmUserName->setObjectName(QStringLiteral("pmUserName"));

    // Every handler is entered through the guard: nothing may escape into Qt's event loop.
    connect(edtFileName, &TButtonEdit::buttonClicked, this,
            [this] { Guarded([this] { edtFileNameButtonClick(); }); });
    connect(edtFileName, &TButtonEdit::altButtonClicked, this,
            [this] { Guarded([this] { edtFileNameAltBtnClick(); }); });
    connect(btnLoad, &QPushButton::clicked, this, [this] { Guarded([this] { btnLoadClick(); }); });
    connect(btnExecute, &QPushButton::clicked, this, [this] { Guarded([this] { btnExecuteClick(); }); });
    connect(btnStop, &QPushButton::clicked, this, [this] { Guarded([this] { btnStopClick(); }); });
    connect(btnDelete, &QAction::triggered, this, [this] { Guarded([this] { btnDeleteClick(); }); });
    connect(btnEdit, &QAction::triggered, this, [this] { Guarded([this] { btnEditClick(); }); });
    connect(btnAll, &QAction::triggered, this, [this] { Guarded([this] { btnAllClick(); }); });
    connect(btnUnAll, &QAction::triggered, this, [this] { Guarded([this] { btnUnAllClick(); }); });
    connect(grdList, &TScriptGridView::keyDown, this,
            [this](int key, Qt::KeyboardModifiers mods) { Guarded([&] { grdListKeyDown(key, mods); }); });
    connect(grdList, &TScriptGridView::linkClicked, this,
            [this](int) { Guarded([this] { colOperatorClick(); }); });
    grdList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmGrid->popup(grdList->viewport()->mapToGlobal(pos)); });
    pnlStatus->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlStatus, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmUserName->popup(pnlStatus->mapToGlobal(pos)); });
    connect(pmUserName, &QMenu::aboutToShow, this, [this] { Guarded([this] { pmUserNamePopup(); }); });
    connect(FGrid, &QAbstractItemModel::modelReset, this, [this] {
        if (FBatchRunning)
            FRowsReplaced = true;
    });

    setTabOrder(edtFileName, btnLoad);
    setTabOrder(btnLoad, btnExecute);
    setTabOrder(btnExecute, btnStop);
    setTabOrder(btnStop, grdList);
    LayoutControls();
}

void TfrmMain::LayoutControls()
{
    const int w = width();
    const int h = height();
    const int dw = w - kDesignWidth;
    pnlHead->setGeometry(0, 0, w, kHeadHeight);
    lblFileName->setGeometry(20, 8, 92, 28);
    lblFileNameMark->setGeometry(112, 8, 10, 28);
    edtFileName->setGeometry(122, 8, 375 + dw, 28);
    btnLoad->setGeometry(552 + dw, 9, 75, 25);
    btnExecute->setGeometry(633 + dw, 9, 75, 25);
    btnStop->setGeometry(633 + dw, 9, 75, 25);

    pnlData->setGeometry(0, kHeadHeight, w, h - kHeadHeight);
    const int dataHeight = h - kHeadHeight;
    grdList->setGeometry(0, 0, w, dataHeight - kStatusHeight);
    pnlStatus->setGeometry(0, dataHeight - kStatusHeight, w, kStatusHeight);
    lblUserCode->move(16, 8);
    lblUserCode->adjustSize();
    lblVersion->setGeometry(528 + dw, 8, 264, 16);
    pnlExecute->setGeometry(264, 144, 265, 41);
    pnlExecute->raise();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing ends the program. A running batch cannot be unwound from here: it ends after the
    // running file, and no further script runs with nothing on screen.
    FClosing = true;
    QWidget::closeEvent(event);
}

void TfrmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
    FormResize();
}

void TfrmMain::ApplyWindowTexts(const WindowTexts& texts)
{
    lblUserCode->setText(texts.label);
    lblUserCode->adjustSize();
    setWindowTitle(texts.caption);
}

// ---------------------------------------------------------------- creation and resizing

void TfrmMain::FormCreate()
{
    move(300, 100);
    ActivateSkin();
    InitLoginStateOnStart();
    ApplyWindowTexts(WindowTexts::Nobody());
    // Last: a broken file is reported and the window opens all the same.
    SavedConnectionFile::ReadInto(AppFolder, SavedConnections);
}

void TfrmMain::FormResize()
{
    // Redraw the top bar at once so the anchored buttons never trail behind a resize.
    pnlHead->update();
    pnlHead->repaint();
    edtFileName->repaint();
    btnLoad->repaint();
    btnStop->repaint();
    pnlStatus->update();
    update();
    repaint();
}

// ---------------------------------------------------------------- batch run

void TfrmMain::ShowIdleButtons()
{
    btnExecute->show();
    btnStop->hide();
}

int TfrmMain::FindRowByPath(const QString& path) const
{
    const int n = FGrid->RowCount();
    for (int row = 0; row < n; ++row) {
        if (FGrid->Row(row).fileName == path)
            return row;
    }
    return -1;
}

void TfrmMain::btnExecuteClick()
{
    if (FBatchRunning)
        return; // one batch, one child at a time
    TScriptGrid& g = *FGrid;
    if (g.RowCount() == 0) {
        ShowMessage(QStringLiteral("没有文件可以执行！"));
        return;
    }
    bool anyTicked = false;
    for (int row = 0; row < g.RowCount() && !anyTicked; ++row)
        anyTicked = g.Row(row).visible && g.Row(row).ticked;
    if (!anyTicked) {
        ShowMessage(QStringLiteral("您没有勾选任何文件！"));
        return;
    }
    if (CurrentServer.isEmpty() && !StoppedServer.isEmpty())
        CurrentServer = StoppedServer;

    btnExecute->hide();
    btnStop->show();
    FBatchRunning = true;
    FRowsReplaced = false;
    struct BackToIdle
    {
        TfrmMain* w;
        bool walked = false;
        ~BackToIdle()
        {
            if (walked)
                QCoreApplication::processEvents();
            w->ShowIdleButtons();
            w->FBatchRunning = false;
            w->FRowsReplaced = false;
        }
    } backToIdle{this};

    if (CurrentUser.isEmpty() || CurrentServer.isEmpty()) {
        if (seams().runLoginDialog() < 0)
            return;
        ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, CurrentServer));
    }
    IgnoreFailures = false;
    backToIdle.walked = true;
    RunBatch();
}

void TfrmMain::RunBatch()
{
    TScriptGrid& g = *FGrid;
    const int count = g.RowCount();
    for (int i = 0; i < count; ++i) {
        // A reload under the batch replaced the rows it walks, or the window was closed: end
        // after the file that ran.
        if (FRowsReplaced || FClosing || i >= g.RowCount())
            return;
        if (!g.RowVisible(i))
            continue;
        const QString path = g.Cell(colFileName, i).AsString();
        if (!g.Cell(colOperate, i).AsBoolean() || CurrentUser.isEmpty() || CurrentServer.isEmpty())
            continue;

        QString message;
        const bool ok = RunScriptFile(path, message);

        const int j = FindRowByPath(path);
        if (ok) {
            if (j >= 0) {
                g.Cell(colImage, j).SetAsInteger(0);
                g.Cell(colErrInfo, j).SetAsString(QString());
                g.Cell(colOperate, j).SetAsBoolean(false);
                g.SetSelectedRow(j);
            }
            continue;
        }
        if (j < 0) {
            if (IgnoreFailures)
                continue;
            return;
        }
        g.Cell(colErrInfo, j).SetAsString(message);
        g.Cell(colImage, j).SetAsInteger(1);
        g.SetSelectedRow(j);
        IgnoreFailures = false;
        const int answer = seams().showErrorDialog(message);
        if (answer < 0)
            return;
        // The row may have gone while the dialog was open; find it again by its path.
        const int k = FindRowByPath(path);
        if (IgnoreFailures) {
            if (k >= 0)
                g.Cell(colOperate, k).SetAsBoolean(false);
            continue;
        }
        if (k >= 0)
            g.Cell(colOperate, k).SetAsBoolean(true);
        return;
    }
}

void TfrmMain::btnStopClick()
{
    StoppedServer = CurrentServer;
    CurrentServer.clear();
    ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, StoppedServer));
    repaint();
    QCoreApplication::processEvents();
}

void TfrmMain::colOperatorClick()
{
    if (FBatchRunning)
        return; // one child at a time
    TScriptGrid& g = *FGrid;
    if (g.SelectedRow() < 0)
        return;
    g.Cell(colImage, g.SelectedRow()).SetAsInteger(-1);
    if (CurrentServer.isEmpty() || CurrentUser.isEmpty()) {
        if (seams().runLoginDialog() < 0)
            return;
        ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, CurrentServer));
    }
    if (g.SelectedRow() < 0)
        return;
    const QString path = g.Cell(colFileName, g.SelectedRow()).AsString();
    QString message;
    FBatchRunning = true;
    bool ok = false;
    try {
        ok = RunScriptFile(path, message);
    } catch (...) {
        FBatchRunning = false;
        throw;
    }
    FBatchRunning = false;
    // The outcome goes to whatever row is selected now; nothing when the grid lost its rows.
    const int row = g.SelectedRow();
    if (row < 0)
        return;
    if (ok) {
        g.Cell(colErrInfo, row).SetAsString(QString());
        g.Cell(colImage, row).SetAsInteger(0);
        QCoreApplication::processEvents();
        return;
    }
    g.Cell(colErrInfo, row).SetAsString(message);
    g.Cell(colImage, row).SetAsInteger(1);
    if (seams().showErrorDialog(message) == 0)
        QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- wired to the subsystems

void TfrmMain::btnLoadClick()
{
    FolderLoader::Load(edtFileName->text(), *FGrid);
}

void TfrmMain::edtFileNameButtonClick()
{
    ListCommands::PickFoldersAndLoad(
        *FGrid, [this](const QString& text) { edtFileName->setText(text); }, [this] { btnLoadClick(); });
}

void TfrmMain::edtFileNameAltBtnClick()
{
    ListCommands::ClearPath([this](const QString& text) { edtFileName->setText(text); });
}

void TfrmMain::btnDeleteClick()
{
    ListCommands::DeleteSelected(*FGrid);
}

void TfrmMain::btnEditClick()
{
    ListCommands::EditCurrent(*FGrid);
}

void TfrmMain::btnAllClick()
{
    ListCommands::TickAll(*FGrid);
}

void TfrmMain::btnUnAllClick()
{
    ListCommands::UntickAll(*FGrid);
}

void TfrmMain::grdListKeyDown(int key, Qt::KeyboardModifiers)
{
    // Modifiers do not matter: Shift+Delete removes rows too.
    ListCommands::GridKeyDown(*FGrid, key);
}

// ---------------------------------------------------------------- account menu

void TfrmMain::pmUserNamePopup()
{
    pmUserName->clear();
    for (const AccountMenuItem& item : AccountMenu::BuildItems()) {
        // The menu would take '&' as an accelerator marker; double it so the name shows as itself,
        // and keep the undecorated name for the switch.
        QString shown = item.caption;
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = pmUserName->addAction(shown);
        action->setData(item.caption);
        switch (item.kind) {
        case AccountMenuItem::Login:
            action->setObjectName(QStringLiteral("btnLogin"));
            connect(action, &QAction::triggered, this, [this] { Guarded([this] { btnLoginClick(); }); });
            break;
        case AccountMenuItem::Logout:
            action->setObjectName(QStringLiteral("btnCancel"));
            connect(action, &QAction::triggered, this, [this] { Guarded([this] { btnCancelClick(); }); });
            break;
        case AccountMenuItem::SwitchUser:
            connect(action, &QAction::triggered, this,
                    [this, action] { Guarded([this, action] { SwitchUserClick(action); }); });
            break;
        }
    }
}

void TfrmMain::btnCancelClick()
{
    AccountMenu::Logout();
    ApplyWindowTexts(WindowTexts::Nobody());
}

void TfrmMain::btnLoginClick()
{
    if (!CurrentUser.isEmpty())
        return;
    if (seams().runLoginDialog() < 0)
        return;
    ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, CurrentServer));
}

void TfrmMain::SwitchUserClick(QAction* item)
{
    AccountMenu::SwitchUser(item->data().toString());
    ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, CurrentServer));
}

QString TfrmMain::FindOracleHome()
{
    return ::FindOracleHome();
}

bool TfrmMain::RunScriptFile(const QString& fileName, QString& message)
{
    ScriptRunContext ctx;
    ctx.appFolder = AppFolder;
    ctx.findOracleHome = [this] { return FindOracleHome(); };
    ctx.showBusy = [this] {
        pnlExecute->show();
        pnlExecute->raise();
    };
    ctx.hideBusy = [this] { pnlExecute->hide(); };
    return ::RunScriptFile(fileName, message, ctx);
}
