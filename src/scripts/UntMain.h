#pragma once

#include "exec/BatchState.h"
#include "exec/StopReason.h"
#include "foundation/Clock.h"
#include "login/WindowTexts.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class BatchEngine;
class BatchLogger;
class BatchProgress;
class LedgerLookup;
class LedgerRecorder;
class QTimer;
class GridBatchRows;
class LoginBatchHost;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class TButtonEdit;
class TElidedLabel;
class TScriptGrid;
class TScriptGridView;
class TfrmHistory;

// The main window: the folder path bar with Refresh, Execute and Stop, the script grid and the
// status bar with the current account. It holds its controls and handlers; the work itself is
// done by the loader, the list commands, the account logic and the script runner.
class TfrmMain : public QWidget
{
    Q_OBJECT
public:
    // clock: what the run log and the progress read the time from.
    explicit TfrmMain(QWidget* parent = nullptr, const Clock& clock = Clock::System());
    ~TfrmMain() override;

    TScriptGrid& Grid() { return *FGrid; }
    void ApplyWindowTexts(const WindowTexts& texts);

    // --- controls (object names as given) ---
    QFrame* pnlHead = nullptr;
    QLabel* lblFileName = nullptr;
    QLabel* lblFileNameMark = nullptr;
    TButtonEdit* edtFileName = nullptr;
    QPushButton* btnLoad = nullptr;
    QPushButton* btnExecute = nullptr;
    QPushButton* btnStop = nullptr;
    QFrame* pnlData = nullptr;
    TScriptGridView* grdList = nullptr;
    QFrame* pnlStatus = nullptr;
    QLabel* lblUserCode = nullptr;
    QLabel* lblVersion = nullptr;
    // The running batch's progress, then the last batch's counts; cut to fit before the version.
    TElidedLabel* lblProgress = nullptr;
    QLabel* pnlExecute = nullptr;
    QMenu* pmGrid = nullptr;
    QAction* btnDelete = nullptr;
    QAction* btnEdit = nullptr;
    QAction* btnAll = nullptr;
    QAction* btnUnAll = nullptr;
    QAction* btnViewLog = nullptr;
    QAction* btnHistory = nullptr;
    QMenu* pmUserName = nullptr;

    // --- handlers ---
    void FormCreate();
    void FormResize();
    void edtFileNameButtonClick();
    void edtFileNameAltBtnClick();
    void btnLoadClick();
    void btnExecuteClick();
    void btnStopClick();
    void btnDeleteClick();
    void btnEditClick();
    void btnAllClick();
    void btnUnAllClick();
    void btnViewLogClick();
    void btnHistoryClick();
    void grdListKeyDown(int key, Qt::KeyboardModifiers shift);
    void colOperatorClick();
    void pmUserNamePopup();
    void btnCancelClick();
    void btnLoginClick();
    void SwitchUserClick(QAction* item);

    // The batch engine the Execute button and the per-row link drive.
    BatchEngine& Engine() { return *FEngine; }
    // The run log of the current or last batch.
    const BatchLogger& Logger() const { return *FLogger; }
    // The window's batch host, with the checks around every batch.
    LoginBatchHost& BatchHost() { return *FBatchHost; }
    // The lookup that brings the ledger's states into the grid.
    const LedgerLookup& Lookup() const { return *FLookup; }
    // The history window while it is open.
    TfrmHistory* History() const;
    // The account whose runs the ledger is asked about ("user@service"); empty when nobody is
    // logged in. After a Stop, the stopped account.
    static QString LedgerAccount();

    // Ends the batch for good and closes the window once its client is gone; the client is ended
    // gently (interrupt, then terminate, then kill) while the window stays up and says so. Yes
    // to the close question comes here, and so does a signal that ends the program.
    void CloseEndingClient(StopReason reason);

signals:
    // The window has closed.
    void closed();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    // The version label's tip names the data folder in use and where the saved accounts came from.
    void UpdateVersionTip();
    void LayoutControls();
    void BatchStateChanged(BatchState state);
    void ClientRunningChanged(bool running);
    void UpdateProgress();
    void AskToClose();
    // Brings the grid's ledger marks up to date for the current account, off the GUI thread.
    void RefreshLedgerStates();
    // A ledger problem, told once: the recorder and the checks may meet the same one.
    void TellLedgerProblem(const QString& text);
    void CloseWhenClientGone();

    const Clock& FClock;
    TScriptGrid* FGrid = nullptr;
    std::unique_ptr<GridBatchRows> FBatchRows;
    std::unique_ptr<LoginBatchHost> FBatchHost;
    std::unique_ptr<BatchEngine> FEngine;
    std::unique_ptr<BatchLogger> FLogger;
    std::unique_ptr<LedgerRecorder> FRecorder;
    LedgerLookup* FLookup = nullptr;
    // The account the grid's ledger marks are for.
    QString FMarksAccount;
    QString FLedgerProblemTold;
    QPointer<TfrmHistory> FHistory;
    std::unique_ptr<BatchProgress> FProgress;
    QTimer* FProgressTimer = nullptr;
    // The hourglass is up while a client runs.
    bool FBusyCursor = false;
    // The question whether to close while a script runs is open.
    bool FCloseAsked = false;
    // The window closes once the client is gone; the close is on its way.
    bool FClosing = false;
    bool FCloseQueued = false;
};

// The process-wide main window, set while it exists.
extern TfrmMain* frmMain;
