#pragma once

#include <QLineEdit>

// A login field that refuses the characters of RefusedCharsValidator at every entry of text:
// typed ones never reach the line edit, pasted and assigned texts lose them and every control
// character.
class TLimitedEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TLimitedEdit(QWidget* parent = nullptr);

    // Assignment by the program.
    void setFilteredText(const QString& text);

signals:
    // Enter or Return; the key itself is consumed here so no dialog button reacts to it.
    void enterPressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
