#include "TestSeams.h"
#include "app/TApplication.h"
#include "foundation/HandlerGuard.h"
#include "foundation/TolmarshError.h"

#include <QEvent>
#include <QTest>

namespace {
// An event handler that fails the way a real one might.
class Thrower : public QObject
{
public:
    int handled = 0;
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        ++handled;
        throw TolmarshError(QStringLiteral("磁盘已满"));
    }
};
} // namespace

// What escapes an event handler is reported with its text, and the program goes on.
class TestReporter : public QObject
{
    Q_OBJECT
private slots:
    void escapingExceptionIsReportedAndTheLoopGoesOn()
    {
        TestSeams seams;
        Thrower thrower;
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(thrower.handled, 2);
        QCOMPARE(seams.errors, QStringList({QStringLiteral("磁盘已满"), QStringLiteral("磁盘已满")}));
    }

    void guardedHandlerReportsForeignExceptionsToo()
    {
        TestSeams seams;
        Guarded([] { throw std::runtime_error("boom"); });
        Guarded([] { throw 42; });
        QCOMPARE(seams.errors, QStringList({"boom", "Unknown error"}));
    }
};

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    TestReporter test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reporter.moc"
