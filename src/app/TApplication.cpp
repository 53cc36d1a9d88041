/*
 * Wraps every event dispatch in a try block, so an exception escaping any handler is reported with
 * its text instead of ending the program.
 */
#include "app/TApplication.h"

#include "foundation/Seams.h"
#include "foundation/TolmarshError.h"

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ReportUnhandledError(ExceptionText(e));
    } catch (...) {
        ReportUnhandledError(QStringLiteral("Unknown error"));
    }
    // Reached only after an exception was reported; false tells Qt the event counts as unhandled.
    return false;
}
