#pragma once

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>

// The program's plain boxes: messages, error reports and Yes/No questions, one at a time. A box
// asked for while another is open waits for it, so the operator reads them in the order they
// came. None of them waits in a loop of its own: each opens modal to the window in front and
// answers when it closes.
class MessageBoxes : public QObject
{
    Q_OBJECT
public:
    static MessageBoxes& Instance();

    // A box with one OK button.
    void Show(QMessageBox::Icon icon, const QString& text);
    // A Yes/No question; answer(true) for Yes.
    void Ask(const QString& text, std::function<void(bool yes)> answer);
    // Some box is open or waiting.
    bool Busy() const { return FCurrent || !FWaiting.empty(); }

signals:
    // The last box closed and none waits.
    void allClosed();

private:
    struct Box
    {
        QMessageBox::Icon icon;
        QString text;
        // Set for a question.
        std::function<void(bool yes)> answer;
    };

    void ShowNext();

    std::deque<Box> FWaiting;
    QPointer<QMessageBox> FCurrent;
};
