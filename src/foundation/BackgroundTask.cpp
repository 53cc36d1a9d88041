#include "foundation/BackgroundTask.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThreadPool>
#include <atomic>
#include <utility>

// Shared by the handle, the work and every function posted: whichever goes last frees it.
struct BackgroundTask::State : BackgroundTask::Context
{
    // Guards receiver: Cancel clears it on the receiver's thread while Post reads it on the pool's.
    mutable QMutex mutex;
    QObject* receiver = nullptr;
    std::atomic_bool cancelled = false;
    std::weak_ptr<State> self;

    bool Cancelled() const override { return cancelled.load(); }

    void Post(std::function<void()> fn) override
    {
        const QMutexLocker lock(&mutex);
        if (cancelled.load() || !receiver)
            return;
        // Cancel runs on the receiver's thread too, so the check there decides for good.
        QMetaObject::invokeMethod(
            receiver,
            [state = self.lock(), fn = std::move(fn)] {
                if (!state->cancelled.load())
                    fn();
            },
            Qt::QueuedConnection);
    }
};

std::unique_ptr<BackgroundTask> BackgroundTask::Start(QObject* receiver, Work work)
{
    auto state = std::make_shared<State>();
    state->receiver = receiver;
    state->self = state;
    QThreadPool::globalInstance()->start([state, work = std::move(work)] {
        if (state->cancelled.load())
            return;
        try {
            work(*state);
        } catch (...) {
            // Nobody on this thread could be told; the receiver hears nothing more of it.
        }
    });
    return std::unique_ptr<BackgroundTask>(new BackgroundTask(std::move(state)));
}

BackgroundTask::BackgroundTask(std::shared_ptr<State> state) : FState(std::move(state)) {}

BackgroundTask::~BackgroundTask()
{
    Cancel();
}

void BackgroundTask::Cancel()
{
    const QMutexLocker lock(&FState->mutex);
    FState->cancelled = true;
    FState->receiver = nullptr;
}
