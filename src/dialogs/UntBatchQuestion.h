#pragma once

#include "foundation/DialogAnswers.h"

#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

// The question before a batch: which ticked files already ran on the account, or would be read by
// the client in another character set, with 全部执行, the skip button and 取消. 取消 is the default
// button and Esc presses it, so a hasty Enter runs nothing. It answers once, when it closes.
class TfrmBatchQuestion : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmBatchQuestion(const BatchQuestion& question, QWidget* parent = nullptr);

    QLabel* lblText = nullptr;
    QListWidget* lstFiles = nullptr;
    QPushButton* btnRunAll = nullptr;
    QPushButton* btnSkip = nullptr;
    QPushButton* btnCancel = nullptr;

    void btnRunAllClick();
    void btnSkipClick();
    void btnCancelClick();

    // What the operator chose; Cancel until a button was pressed.
    BatchQuestionChoice Choice() const { return m_choice; }

signals:
    // The dialog closed: with a button, or without (Cancel).
    void answered(BatchQuestionChoice choice);

private:
    BatchQuestionChoice m_choice = BatchQuestionChoice::Cancel;
};

// Opens the question modal to owner and returns at once; done hears the choice, Cancel when the
// dialog was closed without a button or could not be shown (which is reported). The dialog is
// destroyed after its answer.
void AskBeforeBatch(const BatchQuestion& question, QWidget* owner,
                    std::function<void(BatchQuestionChoice choice)> done);
