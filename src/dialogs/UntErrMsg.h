#pragma once

#include "foundation/DialogAnswers.h"

#include <QDialog>
#include <functional>

class QFrame;
class QPlainTextEdit;
class QPushButton;

// The execution error dialog: the composed error text in a memo the operator can scroll, select
// and copy, with OK (end the batch) and Ignore (go on). It answers once, when it closes.
class TfrmErrMsg : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmErrMsg(QWidget* parent = nullptr);

    QFrame* pnlData = nullptr;
    QPlainTextEdit* edtMsg = nullptr;
    QFrame* sPanel1 = nullptr;
    QPushButton* btnIgnore = nullptr;
    QPushButton* btnExecute = nullptr;

    void FormCreate();
    void btnExecuteClick();
    void btnIgnoreClick();

    // What the operator chose; Closed until a button was pressed.
    ErrorChoice Choice() const { return m_choice; }

signals:
    // The dialog closed: with a button, or without (Closed).
    void answered(ErrorChoice choice);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayoutControls();

    ErrorChoice m_choice = ErrorChoice::Closed;
};

// The process-wide reference; created at start, destroyed and forgotten after every use.
extern TfrmErrMsg* frmErrMsg;

// Opens the error dialog with text, modal to owner, and returns at once; done hears the
// operator's choice: Closed when the dialog was closed without a button, or could not be shown
// (which is reported). The dialog is destroyed after every use.
void ShowErrorDialog(const QString& text, QWidget* owner, std::function<void(ErrorChoice choice)> done);
