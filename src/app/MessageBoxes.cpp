/*
 * Shows queued boxes one at a time: Show and Ask append to FWaiting and call ShowNext, which
 * returns at once while FCurrent still points at an open box. When a box finishes, its answer runs
 * first and ShowNext is queued, so the next box opens only after the answer's own code has
 * returned; an empty queue emits allClosed instead.
 */
#include "app/MessageBoxes.h"

#include "scripts/UntMain.h"

#include <QApplication>
#include <utility>

namespace {

QWidget* Owner()
{
    // A modal dialog in front becomes the owner so the box is not hidden behind it; otherwise the
    // main window, which may be null.
    return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : frmMain;
}

} // namespace

MessageBoxes& MessageBoxes::Instance()
{
    static MessageBoxes boxes;
    return boxes;
}

void MessageBoxes::Show(QMessageBox::Icon icon, const QString& text)
{
    FWaiting.push_back({icon, text, {}});
    ShowNext();
}

void MessageBoxes::Ask(const QString& text, std::function<void(bool yes)> answer)
{
    FWaiting.push_back({QMessageBox::Question, text, std::move(answer)});
    ShowNext();
}

void MessageBoxes::ShowNext()
{
    if (FCurrent)
        return;
    if (FWaiting.empty()) {
        emit allClosed();
        return;
    }
    Box next = std::move(FWaiting.front());
    FWaiting.pop_front();
    const bool question = bool(next.answer);
    auto* box = new QMessageBox(next.icon, QStringLiteral("Tolmarsh"), next.text,
                                question ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, Owner());
    // The box frees itself after it closes, and FCurrent, being a QPointer, then reads null.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The operator can select and copy a message's text: a path or an error code to look up.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FCurrent = box;
    connect(box, &QMessageBox::finished, this, [this, box, answer = std::move(next.answer)](int result) {
        if (FCurrent == box)
            FCurrent = nullptr;
        if (answer)
            answer(result == QMessageBox::Yes);
        // The next box once this one's answer is done with.
        QMetaObject::invokeMethod(this, &MessageBoxes::ShowNext, Qt::QueuedConnection);
    });
    box->open();
}
