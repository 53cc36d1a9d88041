#pragma once

#include "history/LedgerEntry.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <memory>

class BackgroundTask;

// An account's runs from the run ledger, newest first, for the "执行历史" window: time, file,
// result, duration. Rows come a page at a time, read off the event loop's thread, so a ledger of
// millions of runs opens at once and scrolls on; a filter (text in the path or the log's name)
// starts again from the newest.
class LedgerHistoryModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 200;

    enum Column
    {
        colTime,
        colFile,
        colResult,
        colDuration,
        ColumnCount
    };

    LedgerHistoryModel(QString ledgerPath, QString account, QObject* parent = nullptr);
    ~LedgerHistoryModel() override;

    QString Account() const { return FAccount; }
    QString Filter() const { return FFilter; }
    // Shows only runs whose path or log name holds text; the list starts again from the newest.
    void SetFilter(const QString& text);
    // The first page: called once the model is in place.
    void Load();

    const LedgerEntry& Entry(int row) const { return FRows.at(row); }
    // A page is being read.
    bool Loading() const { return bool(FTask); }
    // Every run there is has been read.
    bool Complete() const { return !FMore; }
    // Why the last page could not be read; empty when it could.
    QString Error() const { return FError; }

    static QString ResultText(LedgerResult result);
    static QString DurationText(qint64 ms);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    // A page came in, or could not be read (Error() says why).
    void pageLoaded();

private:
    void ReadPage();

    QString FLedgerPath;
    QString FAccount;
    QString FFilter;
    QList<LedgerEntry> FRows;
    bool FMore = true;
    QString FError;
    std::unique_ptr<BackgroundTask> FTask;
};
