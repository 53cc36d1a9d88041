#pragma once

#include <QDialog>

class QFrame;
class QPlainTextEdit;
class QPushButton;

// The execution error dialog: the composed error text in a memo the operator can scroll, select
// and copy, with OK (end the batch) and Ignore (go on).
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

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayoutControls();
};

// The process-wide reference; created at start, destroyed and forgotten after every use.
extern TfrmErrMsg* frmErrMsg;

// 0 after OK or Ignore; -1 when the dialog was closed any other way or could not be shown (which
// is reported). owner keeps the dialog in front of the main window.
int ShowErrorDialog(const QString& text, QWidget* owner = nullptr);
