/*
 * Implements the paged ledger table. Load and fetchMore both go through ReadPage, which starts a
 * background task. The task opens the ledger, reads up to kPageSize entries and posts them back to
 * the model. The posted callback appends the rows, sets FMore and FError, and emits pageLoaded.
 * FTask also serves as the in-flight flag: while it is set no other page starts, and SetFilter
 * drops it before clearing the rows.
 */
#include "scripts/LedgerHistoryModel.h"

#include "foundation/BackgroundTask.h"
#include "foundation/VisibleText.h"
#include "history/RunLedger.h"

#include <utility>

LedgerHistoryModel::LedgerHistoryModel(QString ledgerPath, QString account, QObject* parent)
    : QAbstractTableModel(parent), FLedgerPath(std::move(ledgerPath)), FAccount(std::move(account))
{
}

// A page still being read goes with the model's task handle; it never arrives.
LedgerHistoryModel::~LedgerHistoryModel() = default;

QString LedgerHistoryModel::ResultText(LedgerResult result)
{
    switch (result) {
    case LedgerResult::Succeeded:
        return QStringLiteral("成功");
    case LedgerResult::Stopped:
        return QStringLiteral("已停止");
    case LedgerResult::Failed:
        break;
    }
    return QStringLiteral("失败");
}

QString LedgerHistoryModel::DurationText(qint64 ms)
{
    // Negative durations show as zero; for example, 1234 ms gives 1.2 with one decimal.
    return QStringLiteral("%1秒").arg(double(qMax<qint64>(ms, 0)) / 1000.0, 0, 'f', 1);
}

void LedgerHistoryModel::Load()
{
    // Reads only the first page; later pages come through fetchMore.
    if (FRows.isEmpty() && FMore)
        ReadPage();
}

void LedgerHistoryModel::SetFilter(const QString& text)
{
    // The handle is dropped first so that a page read under the old filter is never appended to
    // the new list.
    FTask.reset();
    beginResetModel();
    FFilter = text;
    FRows.clear();
    FMore = true;
    FError.clear();
    endResetModel();
    ReadPage();
}

void LedgerHistoryModel::ReadPage()
{
    if (FTask || !FMore)
        return;
    RunLedger::HistoryQuery query(FAccount, FFilter);
    query.limit = kPageSize;
    // Later pages ask for entries after the last row held; the first page has no such bound.
    if (!FRows.isEmpty())
        query = query.After(FRows.last());
    // The worker opens its own RunLedger from copies of the query and path; it touches the model
    // only through the posted callback.
    FTask = BackgroundTask::Start(this, [this, query, path = FLedgerPath](BackgroundTask::Context& context) {
        RunLedger ledger;
        QList<LedgerEntry> rows;
        const bool read = ledger.Open(path) && ledger.History(query, rows);
        const QString error = read ? QString() : ledger.Error();
        context.Post([this, read, rows, error] {
            // Cleared before anything else, so Loading and canFetchMore already report the page as
            // done when pageLoaded fires.
            FTask.reset();
            if (!read) {
                FError = error;
                // A failed read stops paging; canFetchMore stays false until SetFilter starts
                // over.
                FMore = false;
            } else {
                FError.clear();
                // A short page ends paging: 137 rows of 200 sets FMore false. Exactly 200 rows
                // leaves one more read, which may come back empty.
                FMore = rows.size() == kPageSize;
                if (!rows.isEmpty()) {
                    beginInsertRows({}, int(FRows.size()), int(FRows.size() + rows.size()) - 1);
                    FRows.append(rows);
                    endInsertRows();
                }
            }
            emit pageLoaded();
        });
    });
}

int LedgerHistoryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int LedgerHistoryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant LedgerHistoryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= FRows.size())
        return {};
    const LedgerEntry& e = FRows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case colTime:
            return e.started.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        case colFile:
            return VisibleText(e.path);
        case colResult:
            return ResultText(e.result);
        case colDuration:
            return DurationText(e.durationMs);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == colFile)
        return VisibleText(e.path);
    if (role == Qt::TextAlignmentRole && index.column() == colDuration)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant LedgerHistoryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case colTime:
        return QStringLiteral("时间");
    case colFile:
        return QStringLiteral("文件");
    case colResult:
        return QStringLiteral("结果");
    case colDuration:
        return QStringLiteral("耗时");
    default:
        return {};
    }
}

bool LedgerHistoryModel::canFetchMore(const QModelIndex& parent) const
{
    // False while a page is being read, so the view's repeated requests start at most one task at
    // a time.
    return !parent.isValid() && FMore && !FTask;
}

void LedgerHistoryModel::fetchMore(const QModelIndex& parent)
{
    if (!parent.isValid())
        ReadPage();
}
