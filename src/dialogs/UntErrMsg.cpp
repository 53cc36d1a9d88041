/*
 * An error dialog held in the global frmErrMsg. ShowErrorDialog fills in its text, moves it under
 * the owner when needed and opens it. A button records Ok or Ignore and finishes with 1, and any
 * other close maps to Closed. On finishing, the global is cleared and the dialog is deleted later,
 * so the next call builds a new one. No layout manager is used: controls are placed by hand from
 * the window size.
 */
#include "dialogs/UntErrMsg.h"

#include "foundation/Fonts.h"
#include "foundation/HandlerGuard.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

TfrmErrMsg* frmErrMsg = nullptr;

namespace {
// Height of the button strip at the bottom; the text area takes the rest of the height.
constexpr int kBarHeight = 41;
}

TfrmErrMsg::TfrmErrMsg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmErrMsg"));
    setWindowTitle(QStringLiteral("执行出错信息"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMinMaxButtonsHint);
    resize(513, 264);
    setSizeGripEnabled(true);

    pnlData = new QFrame(this);
    pnlData->setObjectName(QStringLiteral("pnlData"));
    edtMsg = new QPlainTextEdit(pnlData);
    edtMsg->setObjectName(QStringLiteral("edtMsg"));
    edtMsg->setFrameShape(QFrame::NoFrame);
    edtMsg->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edtMsg->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    edtMsg->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    sPanel1 = new QFrame(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    const QFont buttons = YaHeiFont(15);
    btnIgnore = new QPushButton(QStringLiteral("忽略"), sPanel1);
    btnIgnore->setObjectName(QStringLiteral("btnIgnore"));
    btnExecute = new QPushButton(QStringLiteral("确定"), sPanel1);
    btnExecute->setObjectName(QStringLiteral("btnExecute"));
    for (QPushButton* b : {btnIgnore, btnExecute}) {
        b->setFont(buttons);
        // Neither button answers Enter or Esc: the operator must choose with intent.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    ConnectGuarded(btnExecute, &QPushButton::clicked, this, [this] { btnExecuteClick(); });
    ConnectGuarded(btnIgnore, &QPushButton::clicked, this, [this] { btnIgnoreClick(); });
    LayoutControls();
    Guarded([this] { FormCreate(); });
}

void TfrmErrMsg::FormCreate()
{
    move(500, 200);
}

void TfrmErrMsg::btnExecuteClick()
{
    m_choice = ErrorChoice::Ok;
    // The finished handler reads result 1 as a button press and only then takes m_choice.
    done(1);
}

void TfrmErrMsg::btnIgnoreClick()
{
    m_choice = ErrorChoice::Ignore;
    done(1);
}

void TfrmErrMsg::LayoutControls()
{
    const int w = width();
    const int h = height();
    pnlData->setGeometry(0, 0, w, h - kBarHeight);
    edtMsg->setGeometry(0, 0, w, h - kBarHeight);
    sPanel1->setGeometry(0, h - kBarHeight, w, kBarHeight);
    // Anchored to the bar's top-right corner.
    btnIgnore->setGeometry(318 + (w - 513), 6, 75, 25);
    // Offsets are measured from the 513-pixel design width: at width 613 the buttons sit at x 418
    // and 498, keeping 40 pixels to the right edge.
    btnExecute->setGeometry(398 + (w - 513), 6, 75, 25);
}

void TfrmErrMsg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // Geometry is recomputed after every resize, since no layout manages these controls.
    LayoutControls();
}

void TfrmErrMsg::keyPressEvent(QKeyEvent* event)
{
    // Esc would reject the dialog and Enter would press a default button; neither is wanted.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(event);
}

void ShowErrorDialog(const QString& text, QWidget* owner, std::function<void(ErrorChoice choice)> done)
{
    try {
        // The dialog made at start serves the first use; every use destroys it.
        if (!frmErrMsg)
            frmErrMsg = new TfrmErrMsg(owner);
        else if (owner && frmErrMsg->parentWidget() != owner)
            frmErrMsg->setParent(owner, frmErrMsg->windowFlags());
        TfrmErrMsg* dialog = frmErrMsg;
        dialog->edtMsg->setPlainText(text);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog](int result) {
            // A fresh dialog for every call.
            if (frmErrMsg == dialog)
                frmErrMsg = nullptr;
            dialog->deleteLater();
            // Only the buttons finish with 1; the close box and reject give 0, which maps to
            // Closed.
            emit dialog->answered(result == 1 ? dialog->Choice() : ErrorChoice::Closed);
        });
        QObject::connect(dialog, &TfrmErrMsg::answered, dialog, done);
        dialog->open();
        return;
    } catch (const std::exception& e) {
        ReportUnhandledError(ExceptionText(e));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("Unknown error"));
    }
    // After a throw, the dialog is deleted, whether half-set-up or reused, and the global is
    // cleared, so the next call starts with a new one.
    delete frmErrMsg;
    frmErrMsg = nullptr;
    done(ErrorChoice::Closed);
}
