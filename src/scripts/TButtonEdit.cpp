/*
 * Builds the path field: two child tool buttons sit inside the right end of the line edit. Their
 * clicks are re-emitted as the widget's own signals. A text margin reserves room for both buttons,
 * and resizeEvent places them again whenever the edit's size changes.
 */
#include "scripts/TButtonEdit.h"

#include "scripts/StatusImages.h"

#include <QKeyEvent>
#include <QStyle>
#include <QToolButton>
#include <limits>

namespace {
constexpr int kButtonWidth = 25;
}

TButtonEdit::TButtonEdit(QWidget* parent) : QLineEdit(parent)
{
    // A long folder list must never be cut short without notice.
    setMaxLength(std::numeric_limits<int>::max());
    m_folder = new QToolButton(this);
    m_folder->setObjectName(QStringLiteral("btnFolder"));
    m_folder->setAutoRaise(true);
    m_folder->setCursor(Qt::ArrowCursor);
    m_folder->setFocusPolicy(Qt::NoFocus);
    m_folder->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    m_clear = new QToolButton(this);
    m_clear->setObjectName(QStringLiteral("btnClear"));
    m_clear->setAutoRaise(true);
    m_clear->setCursor(Qt::ArrowCursor);
    m_clear->setFocusPolicy(Qt::NoFocus);
    m_clear->setIcon(QIcon(StatusImages::ClearGlyph()));
    // Keeps typed text from running under the two buttons, which take 2 x 25 = 50 pixels.
    setTextMargins(0, 0, 2 * kButtonWidth, 0);
    connect(m_folder, &QToolButton::clicked, this, &TButtonEdit::buttonClicked);
    connect(m_clear, &QToolButton::clicked, this, &TButtonEdit::altButtonClicked);
}

void TButtonEdit::resizeEvent(QResizeEvent* event)
{
    QLineEdit::resizeEvent(event);
    // One pixel is left at the top, bottom and right for the frame. For example, a 200 x 24 edit
    // puts the folder button at x 174 and the clear button at x 149, each 22 pixels high.
    const int h = height() - 2;
    m_folder->setGeometry(width() - 1 - kButtonWidth, 1, kButtonWidth, h);
    m_clear->setGeometry(width() - 1 - 2 * kButtonWidth, 1, kButtonWidth, h);
}

void TButtonEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        focusNextChild();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
