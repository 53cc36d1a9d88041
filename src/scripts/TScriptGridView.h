#pragma once

#include <QTableView>

class TScriptGrid;
class TGridFooter;

// The script grid control (grdList): a view of TScriptGrid with a check-box column, drawn status
// images, a footer with the visible-row count, header sorting in code-unit order, row moving by
// dragging, multi-selection and tooltips for cut-off cells.
class TScriptGridView : public QTableView
{
    Q_OBJECT
public:
    explicit TScriptGridView(TScriptGrid* grid, QWidget* parent = nullptr);

    TScriptGrid& Grid() { return *m_grid; }
    TGridFooter* Footer() { return m_footer; }

    // Brings the index's row into view and leaves the columns where they are: a click in the wide
    // file-name column, or a move of the current row, must not slide the ticks and the status
    // out of sight. Only the scroll bar moves the grid sideways.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

signals:
    // Every key pressed while the grid has the focus, before the grid handles it.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);
    // A click on the run link of a row.
    void linkClicked(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void updateGeometries() override;

private:
    void SyncHiddenRows();
    void PlaceFooter();

    TScriptGrid* m_grid;
    TGridFooter* m_footer = nullptr;
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragging = false;
};
