#pragma once
// Work that must not hold up the main loop (decoding and storing pictures, reading settings files)
// runs on a pool of its owner's, one thread: one piece after another, in the order asked for. Each
// result comes back on the owner's thread, in the same order, where the owner applies it; never
// once the owner is gone. The work itself touches nothing of the owner, so nothing is shared and
// nothing is locked.
#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <type_traits>
#include <utility>

namespace tarnwick {

class Background {
public:
    Background();
    // Waits for the piece running now and drops the ones still waiting: the owner calls this first
    // thing in its destructor, so that no result can be on its way while it is taken apart.
    void finish();

    // Runs `work` on the worker, then `apply(result)` on `owner`'s thread, where `result()` gives the
    // work's value or throws what the work threw.
    template <class Work, class Apply> void run(QObject* owner, Work work, Apply apply)
    {
        using Result = std::invoke_result_t<Work&>;
        ++pending_;
        QtConcurrent::run(&pool_, std::move(work))
            .then(owner, [this, apply = std::move(apply)](QFuture<Result> future) mutable {
                --pending_;
                apply([&future] { return takeResult(future); });
            });
    }

    // Pieces asked for whose results have not been applied yet.
    int pending() const { return pending_; }

private:
    template <class T> static T takeResult(QFuture<T>& future)
    {
        try {
            return future.takeResult();
        } catch (const QUnhandledException& e) {
            if (e.exception()) std::rethrow_exception(e.exception());
            throw;
        }
    }

    QThreadPool pool_;
    int pending_ = 0; // the owner's thread only
};

} // namespace tarnwick
