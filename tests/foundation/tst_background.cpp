// Work on a pool thread that hands its results back to a receiving object: in order, on the
// receiver's thread, and never after a cancel or to a receiver that is gone.
#include "Waiting.h"
#include "foundation/BackgroundTask.h"

#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>

namespace {

// A receiver that owns its task, as the program's receivers do.
class Receiver : public QObject
{
public:
    std::unique_ptr<BackgroundTask> task;
    QList<int> got;
    QList<QThread*> threads;
};

} // namespace

class TestBackground : public QObject
{
    Q_OBJECT

private slots:
    void resultsArriveInOrderOnTheReceiversThread()
    {
        Receiver receiver;
        QThread* worker = nullptr;
        receiver.task = BackgroundTask::Start(&receiver, [&receiver, &worker](BackgroundTask::Context& c) {
            worker = QThread::currentThread();
            for (int i = 1; i <= 50; ++i)
                c.Post([&receiver, i] {
                    receiver.got << i;
                    receiver.threads << QThread::currentThread();
                });
        });
        QVERIFY(QTest::qWaitFor([&] { return receiver.got.size() == 50; }, kWaitMs));
        QList<int> expected;
        for (int i = 1; i <= 50; ++i)
            expected << i;
        QCOMPARE(receiver.got, expected);
        QVERIFY(worker && worker != QThread::currentThread());
        for (QThread* thread : receiver.threads)
            QCOMPARE(thread, QThread::currentThread());
    }

    void nothingArrivesAfterACancel()
    {
        Receiver receiver;
        QSemaphore posted;
        std::atomic_bool stopped = false;
        receiver.task = BackgroundTask::Start(&receiver, [&](BackgroundTask::Context& c) {
            c.Post([&receiver] { receiver.got << 1; });
            posted.release();
            while (!c.Cancelled())
                QThread::yieldCurrentThread();
            c.Post([&receiver] { receiver.got << 2; });
            stopped = true;
        });
        // Posted but not yet delivered: the cancel comes first.
        QVERIFY(posted.tryAcquire(1, kWaitMs));
        receiver.task->Cancel();
        QVERIFY(QTest::qWaitFor([&] { return stopped.load(); }, kWaitMs));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        QCOMPARE(receiver.got, QList<int>());
    }

    void aReceiverThatGoesHearsNothingAndTheWorkEnds()
    {
        auto receiver = std::make_unique<Receiver>();
        QSemaphore started;
        auto ended = std::make_shared<std::atomic_bool>(false);
        auto delivered = std::make_shared<std::atomic_int>(0);
        receiver->task =
            BackgroundTask::Start(receiver.get(), [&started, ended, delivered](BackgroundTask::Context& c) {
                started.release();
                while (!c.Cancelled())
                    c.Post([delivered] { ++*delivered; });
                *ended = true;
            });
        QVERIFY(started.tryAcquire(1, kWaitMs));
        receiver.reset();
        QVERIFY(QTest::qWaitFor([&] { return ended->load(); }, kWaitMs));
        QTest::qWait(0);
        QCoreApplication::processEvents();
        // Nothing posted ran: the loop never turned while the receiver lived.
        QCOMPARE(delivered->load(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBackground)
#include "tst_background.moc"
