#pragma once
// Work that must not hold up the main loop (decoding and encoding pictures, writing them to
// disk) runs here, one piece after another on one worker thread, in the order it was asked
// for. Each result comes back to the main thread in a queued call, in the same order, where
// the controller applies it: the work itself touches no state of the controller, so nothing
// is shared and nothing is locked.
#include <QMetaObject>
#include <QObject>
#include <QThreadPool>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarnwick {

// What a piece of work ended with: its value, or what it threw, thrown again on the main
// thread by get().
template <class T> class WorkOutcome {
public:
    explicit WorkOutcome(T value) : value_(std::move(value)) {}
    explicit WorkOutcome(std::exception_ptr error) : error_(std::move(error)) {}
    T& get()
    {
        if (error_) std::rethrow_exception(error_);
        return *value_;
    }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

class WorkQueue {
public:
    // Results are delivered on `context`'s thread, and never once it is gone. The context owns
    // the queue (a member of it), so the queue lives as long as any result can arrive.
    explicit WorkQueue(QObject* context);
    // Waits for the piece running now and drops the ones still waiting.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Runs `work` on the worker thread, then `done(WorkOutcome<R>&)` on the context's thread.
    template <class Work, class Done> void run(Work work, Done done)
    {
        using R = std::invoke_result_t<Work&>;
        ++pending_;
        auto shared = std::make_shared<std::pair<Work, Done>>(std::move(work), std::move(done));
        const auto runOnWorker = [this, shared, context = context_] {
            auto outcome = std::make_shared<std::optional<WorkOutcome<R>>>();
            try {
                outcome->emplace(shared->first());
            } catch (...) {
                outcome->emplace(std::current_exception());
            }
            QMetaObject::invokeMethod(
                context,
                [this, shared, outcome] {
                    --pending_;
                    shared->second(**outcome);
                },
                Qt::QueuedConnection);
        };
        pool_.start(runOnWorker);
    }

    // Pieces asked for whose results have not been applied yet.
    int pending() const { return pending_; }

private:
    QObject* context_;
    QThreadPool pool_;
    int pending_ = 0; // main thread only
};

} // namespace tarnwick
