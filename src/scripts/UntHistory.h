#pragma once

#include <QDialog>

class LedgerHistoryModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

// "执行历史": the run ledger of one account, newest first (time, file, result, duration), with a
// filter box; a double click on a run opens its run log. Opened from the grid's menu, modal to the
// main window; the operator may go on working once it is closed.
class TfrmHistory : public QDialog
{
    Q_OBJECT
public:
    TfrmHistory(const QString& ledgerPath, const QString& account, const QString& logsFolder,
                QWidget* parent = nullptr);

    QLabel* lblFilter = nullptr;
    QLineEdit* edtFilter = nullptr;
    QTableView* grdHistory = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* btnClose = nullptr;

    LedgerHistoryModel& Model() { return *FModel; }

    void edtFilterChange();
    void grdHistoryDblClick(int row);

private:
    void ShowCount();

    LedgerHistoryModel* FModel = nullptr;
    QString FLogsFolder;
    // The filter is applied once typing pauses, not at every key.
    QTimer* FFilterTimer = nullptr;
};
