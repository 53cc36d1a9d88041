#pragma once

#include <QValidator>

// Strips the characters the login fields refuse from whatever reaches the field by a way that
// bypasses the key filter: the context menu's paste, a drop, an input method, a middle click.
class RefusedCharsValidator : public QValidator
{
    Q_OBJECT

public:
    using QValidator::QValidator;

    // In the order the fields store them.
    static const QString Refused;

    // Removes the refused characters and every control character (DEL included): pasted or
    // assigned text could carry a line break into the client's input.
    static QString Strip(const QString& text);
    // One of Refused: what a typed key may not insert. Control characters are not among them, so
    // keys such as Backspace and the Ctrl shortcuts keep working.
    static bool IsRefused(QChar c);

    State validate(QString& input, int& pos) const override;
};
