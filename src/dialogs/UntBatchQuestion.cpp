/*
 * Builds the question asked before a batch and shows it without blocking. Each button stores a
 * choice and closes the dialog; finished turns the result into one answered signal, and the
 * caller's callback is connected to that signal. A close by Esc or the close box reaches the
 * callback as Cancel, and the dialog deletes itself later. If building or showing throws, the
 * error is reported and the callback hears Cancel at once.
 */
#include "dialogs/UntBatchQuestion.h"

#include "foundation/Fonts.h"
#include "foundation/HandlerGuard.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfrmBatchQuestion::TfrmBatchQuestion(const BatchQuestion& question, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmBatchQuestion"));
    setWindowTitle(QStringLiteral("执行前确认"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // Window-modal, so only the owner's window is blocked, and open() returns without a nested
    // event loop.
    setWindowModality(Qt::WindowModal);
    resize(640, 360);
    setSizeGripEnabled(true);

    lblText = new QLabel(question.text, this);
    lblText->setObjectName(QStringLiteral("lblText"));
    lblText->setWordWrap(true);
    // Plain text, so markup characters in the question are shown as written.
    lblText->setTextFormat(Qt::PlainText);
    lstFiles = new QListWidget(this);
    lstFiles->setObjectName(QStringLiteral("lstFiles"));
    lstFiles->addItems(question.lines);
    lstFiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    const QFont buttons = YaHeiFont(15);
    btnRunAll = new QPushButton(QStringLiteral("全部执行(&A)"), this);
    btnRunAll->setObjectName(QStringLiteral("btnRunAll"));
    const bool canSkip = !question.skipCaption.isEmpty();
    btnSkip = new QPushButton(canSkip ? question.skipCaption : QStringLiteral("跳过已执行(&S)"), this);
    btnSkip->setObjectName(QStringLiteral("btnSkip"));
    // Only files that changed since they ran: nothing the button would skip.
    btnSkip->setEnabled(canSkip);
    btnCancel = new QPushButton(QStringLiteral("取消"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton* b : {btnRunAll, btnSkip, btnCancel}) {
        b->setFont(buttons);
        // A focused button does not take Enter; only the explicit default button does.
        b->setAutoDefault(false);
    }
    btnCancel->setDefault(true);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(btnRunAll);
    bar->addWidget(btnSkip);
    bar->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblText);
    layout->addWidget(lstFiles, 1);
    layout->addLayout(bar);

    ConnectGuarded(btnRunAll, &QPushButton::clicked, this, [this] { btnRunAllClick(); });
    ConnectGuarded(btnSkip, &QPushButton::clicked, this, [this] { btnSkipClick(); });
    ConnectGuarded(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    btnCancel->setFocus();
}

void TfrmBatchQuestion::btnRunAllClick()
{
    m_choice = BatchQuestionChoice::RunAll;
    accept();
}

void TfrmBatchQuestion::btnSkipClick()
{
    m_choice = BatchQuestionChoice::Skip;
    accept();
}

void TfrmBatchQuestion::btnCancelClick()
{
    m_choice = BatchQuestionChoice::Cancel;
    // reject gives a result other than Accepted, so finished sends Cancel whatever m_choice holds.
    reject();
}

void AskBeforeBatch(const BatchQuestion& question, QWidget* owner,
                    std::function<void(BatchQuestionChoice choice)> done)
{
    TfrmBatchQuestion* dialog = nullptr;
    try {
        dialog = new TfrmBatchQuestion(question, owner);
        // deleteLater rather than delete: the dialog is still inside finished and must live until
        // answered has reached done.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog](int result) {
            dialog->deleteLater();
            emit dialog->answered(result == QDialog::Accepted ? dialog->Choice()
                                                              : BatchQuestionChoice::Cancel);
        });
        // The dialog is the context, so this connection ends when the dialog is destroyed.
        QObject::connect(dialog, &TfrmBatchQuestion::answered, dialog, done);
        dialog->open();
        return;
    } catch (const std::exception& e) {
        ReportUnhandledError(ExceptionText(e));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("Unknown error"));
    }
    // dialog is still null when the constructor throws, and deleting null does nothing, so this
    // covers a throw from new, connect or open alike.
    delete dialog;
    done(BatchQuestionChoice::Cancel);
}
