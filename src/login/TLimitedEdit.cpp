#include "login/TLimitedEdit.h"

#include "login/RefusedCharsValidator.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>

TLimitedEdit::TLimitedEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new RefusedCharsValidator(this));
}

void TLimitedEdit::setFilteredText(const QString& text)
{
    setText(RefusedCharsValidator::Strip(text));
}

void TLimitedEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit enterPressed();
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        // Inserting the filtered text ourselves keeps the field's undo history, which a
        // correction by the validator would reset.
        if (!isReadOnly())
            insert(RefusedCharsValidator::Strip(QGuiApplication::clipboard()->text()));
        event->accept();
        return;
    }
    // Shortcuts carry control characters, never a refused one, so they pass.
    const QString typed = event->text();
    for (QChar c : typed) {
        if (RefusedCharsValidator::IsRefused(c)) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}
