#pragma once

#include <QApplication>

// The one top-level reporter: an exception that escapes any event handler is caught here and
// shown with its text, and the event loop goes on as if the handler had returned.
class TApplication : public QApplication
{
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
