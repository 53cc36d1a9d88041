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

    static QString Strip(const QString& text);
    static bool IsRefused(QChar c);

    State validate(QString& input, int& pos) const override;
};
