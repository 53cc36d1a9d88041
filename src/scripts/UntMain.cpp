#include "scripts/UntMain.h"

#include "exec/BatchEngine.h"
#include "exec/BatchLogger.h"
#include "foundation/Fonts.h"
#include "foundation/HandlerGuard.h"
#include "foundation/Seams.h"
#include "foundation/Skin.h"
#include "foundation/VisibleText.h"
#include "history/LedgerLookup.h"
#include "history/LedgerRecorder.h"
#include "history/RunLedger.h"
#include "login/AccountMenu.h"
#include "login/LoginBatchHost.h"
#include "login/LoginState.h"
#include "login/SavedConnectionFile.h"
#include "scripts/BatchProgress.h"
#include "scripts/FolderLoader.h"
#include "scripts/GridBatchRows.h"
#include "scripts/ListCommands.h"
#include "scripts/TButtonEdit.h"
#include "scripts/TElidedLabel.h"
#include "scripts/TGridFooter.h"
#include "scripts/TScriptGrid.h"
#include "scripts/TScriptGridView.h"
#include "scripts/UntHistory.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

TfrmMain* frmMain = nullptr;

namespace {
const QString kRunningNotice = QStringLiteral("正在执行，请稍后。。。");
const QString kEndingNotice = QStringLiteral("正在结束正在执行的脚本，请稍后。。。");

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

TfrmMain::TfrmMain(QWidget* parent, const Clock& clock) : QWidget(parent), FClock(clock)
{
    frmMain = this;
    // A constructor that throws runs no destructor: the freed window must not stay behind as the
    // owner of the error box.
    auto unsetOnThrow = qScopeGuard([this] {
        if (frmMain == this)
            frmMain = nullptr;
    });
    FGrid = new TScriptGrid(this);
    FBatchRows = std::make_unique<GridBatchRows>(*FGrid);
    FBatchHost = std::make_unique<LoginBatchHost>(*FBatchRows);
    FBatchHost->accountChanged = [this](const WindowTexts& texts) {
        ApplyWindowTexts(texts);
        RefreshLedgerStates();
    };
    FBatchHost->ledgerProblem = [this](const QString& text) { TellLedgerProblem(text); };
    FEngine = std::make_unique<BatchEngine>(*FBatchRows, *FBatchHost, clock);
    connect(FEngine.get(), &BatchEngine::stateChanged, this,
            [this](BatchState state) { BatchStateChanged(state); });
    connect(FEngine.get(), &BatchEngine::clientRunningChanged, this,
            [this](bool running) { ClientRunningChanged(running); });
    // Every batch leaves a log of what ran in the data folder.
    RunLogOptions logOptions;
    logOptions.clock = &clock;
    FLogger = std::make_unique<BatchLogger>(AppData.LogsFolder(), logOptions);
    FLogger->dataFolder = AppData.Path();
    FLogger->folders = [this] { return FolderLoader::SplitFolderList(edtFileName->text()); };
    FLogger->notify = [](const QString& text) { ShowMessage(text); };
    // Every file run goes into the run ledger, with the run log's name.
    FRecorder = std::make_unique<LedgerRecorder>(LedgerPath(), clock);
    FRecorder->logFile = [this] { return FLogger->LogPath(); };
    FRecorder->notify = [this](const QString& text) { TellLedgerProblem(text); };
    FBatchHost->Checks().Attach(FLogger.get(), FRecorder.get());
    FLookup = new LedgerLookup(this);
    FProgress = std::make_unique<BatchProgress>(clock);
    FProgress->changed = [this] { UpdateProgress(); };
    FEngine->AddObserver(FLogger.get());
    FEngine->AddObserver(FRecorder.get());
    FEngine->AddObserver(FProgress.get());
    FEngine->AddObserver(FBatchHost.get());
    CreateControls();
    // An error inside the creation handler is reported and the window is created all the same.
    Guarded([this] { FormCreate(); });
    unsetOnThrow.dismiss();
}

TfrmMain::~TfrmMain()
{
    if (FBusyCursor)
        QGuiApplication::restoreOverrideCursor();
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
    lblProgress = new TElidedLabel(pnlStatus);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FProgressTimer = new QTimer(this);
    FProgressTimer->setInterval(500);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { UpdateProgress(); });
    pnlExecute = new QLabel(kRunningNotice, pnlData);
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
    btnViewLog = item("btnViewLog", QStringLiteral("查看运行日志"));
    btnHistory = item("btnHistory", QStringLiteral("执行历史"));
    pmUserName = new QMenu(this);
    pmUserName->setObjectName(QStringLiteral("pmUserName"));

    // Every handler is entered through the guard: nothing may escape into Qt's event loop.
    ConnectGuarded(edtFileName, &TButtonEdit::buttonClicked, this, [this] { edtFileNameButtonClick(); });
    ConnectGuarded(edtFileName, &TButtonEdit::altButtonClicked, this, [this] { edtFileNameAltBtnClick(); });
    ConnectGuarded(btnLoad, &QPushButton::clicked, this, [this] { btnLoadClick(); });
    ConnectGuarded(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
    ConnectGuarded(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
    ConnectGuarded(btnDelete, &QAction::triggered, this, [this] { btnDeleteClick(); });
    ConnectGuarded(btnEdit, &QAction::triggered, this, [this] { btnEditClick(); });
    ConnectGuarded(btnAll, &QAction::triggered, this, [this] { btnAllClick(); });
    ConnectGuarded(btnUnAll, &QAction::triggered, this, [this] { btnUnAllClick(); });
    ConnectGuarded(btnViewLog, &QAction::triggered, this, [this] { btnViewLogClick(); });
    ConnectGuarded(btnHistory, &QAction::triggered, this, [this] { btnHistoryClick(); });
    ConnectGuarded(grdList, &TScriptGridView::keyDown, this,
                   [this](int key, Qt::KeyboardModifiers mods) { grdListKeyDown(key, mods); });
    ConnectGuarded(grdList, &TScriptGridView::linkClicked, this, [this] { colOperatorClick(); });
    grdList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grdList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmGrid->popup(grdList->viewport()->mapToGlobal(pos)); });
    pnlStatus->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(pnlStatus, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { pmUserName->popup(pnlStatus->mapToGlobal(pos)); });
    ConnectGuarded(pmUserName, &QMenu::aboutToShow, this, [this] { pmUserNamePopup(); });
    // A load under a running batch replaces the rows it walks: it ends after the running file.
    connect(FGrid, &QAbstractItemModel::modelReset, this,
            [this] { FEngine->RequestStop(StopReason::RowsReplaced); });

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
    // Between the account and the version.
    const int progressLeft = qMax(200, lblUserCode->geometry().right() + 24);
    lblProgress->setGeometry(progressLeft, 8, qMax(0, 528 + dw - progressLeft - 8), 16);
    pnlExecute->setGeometry(264, 144, 265, 41);
    pnlExecute->raise();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // Closing ends the program: nothing may go on running with nothing on screen. A client that
    // runs is ended only when the operator says so, and the window stays until it is gone.
    if (FEngine->ClientRunning()) {
        event->ignore();
        if (!FClosing)
            AskToClose();
        return;
    }
    FEngine->RequestStop(StopReason::WindowClosing);
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void TfrmMain::CloseEndingClient(StopReason reason)
{
    FClosing = true;
    FEngine->RequestStop(reason);
    // A close question still open holds the batch; the client's end is taken up now.
    FEngine->SetHeld(false);
    if (FEngine->ClientRunning())
        pnlExecute->setText(kEndingNotice);
    CloseWhenClientGone();
}

void TfrmMain::CloseWhenClientGone()
{
    if (!FClosing || FCloseQueued || FEngine->ClientRunning())
        return;
    FCloseQueued = true;
    // Once whatever reported the client's end is done with.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TfrmMain::AskToClose()
{
    if (FCloseAsked)
        return;
    FCloseAsked = true;
    // The batch takes no next step while the operator decides, as when the question held it up.
    FEngine->SetHeld(true);
    seams().askYesNo(QStringLiteral("脚本正在执行，是否终止正在执行的脚本并退出？"),
                     [window = QPointer<TfrmMain>(this)](bool yes) {
                         if (!window)
                             return;
                         window->FCloseAsked = false;
                         // The client ends and nobody is asked about it; the window closes once
                         // it is gone.
                         if (yes)
                             window->CloseEndingClient(StopReason::WindowClosing);
                         window->FEngine->SetHeld(false);
                     });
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
    // The progress stands after the account, however long its name.
    LayoutControls();
}

// ---------------------------------------------------------------- creation and resizing

void TfrmMain::FormCreate()
{
    move(300, 100);
    ActivateSkin(AppFolder);
    InitLoginStateOnStart();
    ApplyWindowTexts(WindowTexts::Nobody());
    UpdateVersionTip();
    // Last: a broken file is reported and the window opens all the same.
    SavedConnectionsRead = SavedConnectionFile::ReadSaved(AppData.Path(), AppData.StartingAccountsFolder(),
                                                          SavedConnections, FClock);
    UpdateVersionTip();
}

void TfrmMain::UpdateVersionTip()
{
    QString tip = QStringLiteral("数据文件夹：") + VisibleText(QDir::toNativeSeparators(AppData.Path())) +
                  QLatin1Char('\n') + AppData.Reason();
    const QString starting = AppData.StartingAccountsFolder();
    if (!starting.isEmpty() && !SavedConnectionsRead.isEmpty() &&
        QFileInfo(SavedConnectionsRead).absolutePath() + QLatin1Char('/') == starting) {
        tip += QStringLiteral("\n已保存的账户取自：") +
               VisibleText(QDir::toNativeSeparators(SavedConnectionsRead)) +
               QStringLiteral("（只读；第一次保存账户时，这些账户连同新账户写入数据文件夹）");
    }
    lblVersion->setToolTip(tip);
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

void TfrmMain::UpdateProgress()
{
    lblProgress->SetFullText(FProgress->Text());
}

void TfrmMain::BatchStateChanged(BatchState state)
{
    // The elapsed times move while a file runs; the counts stay after the batch.
    if (state == BatchState::Batch || state == BatchState::SingleFile)
        FProgressTimer->start();
    else
        FProgressTimer->stop();
    UpdateProgress();
    // Exactly one of the two buttons shows: Stop while a batch is in progress.
    const bool batch = state == BatchState::Batch;
    btnExecute->setVisible(!batch);
    btnStop->setVisible(batch);
    // What just ran is in the ledger now.
    if (state == BatchState::Idle)
        RefreshLedgerStates();
}

QString TfrmMain::LedgerAccount()
{
    const QString server = CurrentServer.isEmpty() ? StoppedServer : CurrentServer;
    if (CurrentUser.isEmpty() || server.isEmpty())
        return {};
    return RunLedger::Account(CurrentUser, server);
}

void TfrmMain::RefreshLedgerStates()
{
    const QString account = LedgerAccount();
    if (account.compare(FMarksAccount, Qt::CaseInsensitive) != 0) {
        FGrid->ClearLedgerStates();
        FMarksAccount = account;
    }
    FLookup->Cancel();
    // No ledger yet: every file is new, and logging in makes no file.
    const QString ledger = LedgerPath();
    if (account.isEmpty() || FGrid->RowCount() == 0 || !QFile::exists(ledger))
        return;
    QStringList paths;
    paths.reserve(FGrid->RowCount());
    for (int row = 0; row < FGrid->RowCount(); ++row)
        paths << FGrid->Row(row).fileName;
    paths.removeDuplicates();
    FLookup->Start(
        {ledger, account, paths},
        [this](const QList<LedgerState>& states) { Guarded([&] { FGrid->SetLedgerStates(states); }); },
        // The grid only shows what it can; a ledger that cannot be read is reported when a batch
        // needs it.
        [](const QString&) {});
}

void TfrmMain::TellLedgerProblem(const QString& text)
{
    if (text == FLedgerProblemTold)
        return;
    FLedgerProblemTold = text;
    ShowMessage(text);
}

void TfrmMain::ClientRunningChanged(bool running)
{
    // The busy notice and the hourglass while a client runs.
    if (running)
        pnlExecute->setText(kRunningNotice);
    pnlExecute->setVisible(running);
    if (running)
        pnlExecute->raise();
    if (running != FBusyCursor) {
        FBusyCursor = running;
        if (running)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    }
    if (!running)
        CloseWhenClientGone();
}

void TfrmMain::btnExecuteClick()
{
    // Undo a Stop: the stopped service name comes back before the batch looks at the account.
    if (FEngine->CanRunBatch())
        RestoreStoppedServer();
    FEngine->RunBatch();
}

void TfrmMain::btnStopClick()
{
    // The running file finishes; the account shown is the one stopped, and the next Execute
    // puts its service name back.
    FEngine->RequestStop(StopReason::Operator);
    StoppedServer = CurrentServer;
    CurrentServer.clear();
    ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, StoppedServer));
    repaint();
}

void TfrmMain::colOperatorClick()
{
    FEngine->RunSelected();
}

// ---------------------------------------------------------------- wired to the subsystems

void TfrmMain::btnLoadClick()
{
    ListCommands::LoadFolders(edtFileName->text(), *FGrid);
    // After the load, off the GUI thread: the rows are there at once, their marks follow.
    RefreshLedgerStates();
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

void TfrmMain::btnViewLogClick()
{
    ListCommands::ViewLog(FLogger->LogPath(), AppData.LogsFolder());
}

TfrmHistory* TfrmMain::History() const
{
    return FHistory.data();
}

void TfrmMain::btnHistoryClick()
{
    const QString account = LedgerAccount();
    if (account.isEmpty()) {
        ShowMessage(QStringLiteral("执行历史按数据库账号列出，请先登录"));
        return;
    }
    if (FHistory) {
        FHistory->raise();
        return;
    }
    FHistory = new TfrmHistory(LedgerPath(), account, AppData.LogsFolder(), this);
    FHistory->setAttribute(Qt::WA_DeleteOnClose);
    FHistory->open();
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
            ConnectGuarded(action, &QAction::triggered, this, [this] { btnLoginClick(); });
            break;
        case AccountMenuItem::Logout:
            action->setObjectName(QStringLiteral("btnCancel"));
            ConnectGuarded(action, &QAction::triggered, this, [this] { btnCancelClick(); });
            break;
        case AccountMenuItem::SwitchUser:
            ConnectGuarded(action, &QAction::triggered, this, [this, action] { SwitchUserClick(action); });
            break;
        }
    }
}

void TfrmMain::btnCancelClick()
{
    AccountMenu::Logout();
    ApplyWindowTexts(WindowTexts::Nobody());
    RefreshLedgerStates();
}

void TfrmMain::btnLoginClick()
{
    if (!CurrentUser.isEmpty())
        return;
    seams().runLoginDialog([window = QPointer<TfrmMain>(this)](bool loggedIn) {
        if (window && loggedIn) {
            window->ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, CurrentServer));
            window->RefreshLedgerStates();
        }
    });
}

void TfrmMain::SwitchUserClick(QAction* item)
{
    AccountMenu::SwitchUser(item->data().toString());
    ApplyWindowTexts(WindowTexts::ForAccount(CurrentUser, CurrentServer));
    RefreshLedgerStates();
}
