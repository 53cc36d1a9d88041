/*
 * Builds a modal dialog that lists one account's run ledger through LedgerHistoryModel and opens a
 * run's log on a double click. The constructor creates the widgets, wires every signal, then calls
 * ShowCount and asks the model to Load. Typing in the filter box only restarts a single-shot
 * timer, and the model's SetFilter runs when that timer fires. ShowCount rewrites the label below
 * the grid whenever the model reports a loaded page or a reset.
 */
#include "scripts/UntHistory.h"

#include "foundation/Fonts.h"
#include "foundation/HandlerGuard.h"
#include "foundation/VisibleText.h"
#include "scripts/LedgerHistoryModel.h"
#include "scripts/ListCommands.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Long enough for a word typed in one go, short enough to feel immediate.
constexpr int kFilterPauseMs = 300;
} // namespace

TfrmHistory::TfrmHistory(const QString& ledgerPath, const QString& account, const QString& logsFolder,
                         QWidget* parent)
    : QDialog(parent), FLogsFolder(logsFolder)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("执行历史 - ") + VisibleText(account));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    setWindowModality(Qt::WindowModal);
    resize(760, 480);
    setSizeGripEnabled(true);

    FModel = new LedgerHistoryModel(ledgerPath, account, this);
    lblFilter = new QLabel(QStringLiteral("筛选:"), this);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    edtFilter = new QLineEdit(this);
    edtFilter->setObjectName(QStringLiteral("edtFilter"));
    edtFilter->setPlaceholderText(QStringLiteral("文件路径或运行日志名中的文字"));
    edtFilter->setClearButtonEnabled(true);
    grdHistory = new QTableView(this);
    grdHistory->setObjectName(QStringLiteral("grdHistory"));
    grdHistory->setModel(FModel);
    grdHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    grdHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdHistory->setWordWrap(false);
    grdHistory->verticalHeader()->hide();
    grdHistory->verticalHeader()->setDefaultSectionSize(20);
    grdHistory->setColumnWidth(LedgerHistoryModel::colTime, 140);
    grdHistory->setColumnWidth(LedgerHistoryModel::colFile, 420);
    grdHistory->setColumnWidth(LedgerHistoryModel::colResult, 60);
    grdHistory->horizontalHeader()->setStretchLastSection(true);
    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setFont(YaHeiFont(15));
    // With autoDefault off, the button does not become the dialog's default, so Enter in the
    // filter box does not close the dialog.
    btnClose->setAutoDefault(false);

    auto* top = new QHBoxLayout;
    top->addWidget(lblFilter);
    top->addWidget(edtFilter, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblCount, 1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grdHistory, 1);
    layout->addLayout(bottom);

    // Each keystroke restarts the timer, so the filter runs 300 ms after the last one. For
    // example, five characters typed 100 ms apart cause a single SetFilter, 300 ms after the
    // fifth.
    FFilterTimer = new QTimer(this);
    FFilterTimer->setSingleShot(true);
    FFilterTimer->setInterval(kFilterPauseMs);
    ConnectGuarded(FFilterTimer, &QTimer::timeout, this, [this] { FModel->SetFilter(edtFilter->text()); });
    ConnectGuarded(edtFilter, &QLineEdit::textChanged, this, [this] { edtFilterChange(); });
    ConnectGuarded(grdHistory, &QTableView::doubleClicked, this,
                   [this](const QModelIndex& index) { grdHistoryDblClick(index.row()); });
    ConnectGuarded(btnClose, &QPushButton::clicked, this, [this] { reject(); });
    // The count follows both signals, so the label matches the model after either one.
    connect(FModel, &LedgerHistoryModel::pageLoaded, this, [this] { ShowCount(); });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { ShowCount(); });
    // The label shows the model's state before loading starts. Load runs after the connections
    // exist so that any page it reports is counted.
    ShowCount();
    FModel->Load();
}

void TfrmHistory::edtFilterChange()
{
    // Calling start on a running timer starts the pause over.
    FFilterTimer->start();
}

void TfrmHistory::grdHistoryDblClick(int row)
{
    // An invalid index gives row -1. The guard also covers a row that has gone since the click.
    if (row < 0 || row >= FModel->rowCount())
        return;
    ListCommands::OpenRunLog(FLogsFolder, FModel->Entry(row).logFile);
}

void TfrmHistory::ShowCount()
{
    // An error wins over loading, loading wins over an empty list, and only then is the count
    // shown. For example, 25 rows with Complete() false give the count 25 followed by the
    // scroll-for-more note.
    const QString error = FModel->Error();
    if (!error.isEmpty())
        lblCount->setText(VisibleText(error));
    else if (FModel->Loading())
        lblCount->setText(QStringLiteral("正在读取执行历史……"));
    else if (FModel->rowCount() == 0)
        lblCount->setText(QStringLiteral("没有执行记录"));
    else
        lblCount->setText(
            QStringLiteral("已列出 %1 次执行%2，双击一行打开它的运行日志")
                .arg(FModel->rowCount())
                .arg(FModel->Complete() ? QString() : QStringLiteral("（向下滚动列出更早的）")));
}
