#pragma once

#include <QWidget>

class QHeaderView;

// The footer row under the grid: "总数:" under the tick column and the visible-row count under the
// status column, following the columns' widths and the horizontal scroll.
class TGridFooter : public QWidget
{
    Q_OBJECT
public:
    TGridFooter(QHeaderView* header, QWidget* parent);

    void SetCount(int count);
    int Count() const { return m_count; }
    // The text of the footer cell under a column ("" for empty cells).
    QString CellText(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHeaderView* m_header;
    int m_count = 0;
};
