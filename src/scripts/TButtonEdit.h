#pragma once

#include <QLineEdit>

class QToolButton;

// A single-line edit with two flat buttons at its right end: the folder button and, beside it,
// the clear button. Enter moves the focus on instead of doing anything else.
class TButtonEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget* parent = nullptr);

    QToolButton* FolderButton() const { return m_folder; }
    QToolButton* ClearButton() const { return m_clear; }

signals:
    void buttonClicked();    // the folder button
    void altButtonClicked(); // the clear button

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* m_folder;
    QToolButton* m_clear;
};
