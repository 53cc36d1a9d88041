#pragma once

#include <QObject>
#include <functional>
#include <memory>

// Work that runs on a pool thread while the event loop goes on, handing what it finds back to the
// thread of a receiving object as it goes. The work asks Cancelled() between its steps and hands
// results on through Post; a posted function runs later on the receiver's thread, in the order
// posted, and never after the task was cancelled.
//
// The handle cancels the task when it goes, so the receiver keeps it as a member: then nothing
// reaches a receiver that is gone, and the work, which holds nothing of the receiver's, runs on
// to its next Cancelled() and ends by itself. An exception the work lets out ends it quietly.
class BackgroundTask
{
public:
    class Context
    {
    public:
        virtual ~Context() = default;
        // The task was cancelled or its handle is gone: the work should stop.
        virtual bool Cancelled() const = 0;
        // Runs fn on the receiver's thread, unless the task is cancelled before it gets there.
        virtual void Post(std::function<void()> fn) = 0;
    };

    using Work = std::function<void(Context& context)>;

    // Starts work on the application's thread pool for receiver, which must outlive the handle.
    static std::unique_ptr<BackgroundTask> Start(QObject* receiver, Work work);

    ~BackgroundTask();
    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    // Nothing posted runs any more, now or later; the work stops at its next Cancelled().
    void Cancel();

    struct State;

private:
    explicit BackgroundTask(std::shared_ptr<State> state);

    std::shared_ptr<State> FState;
};
