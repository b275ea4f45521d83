#pragma once
// Work that must not hold up the main loop (decoding and storing pictures, reading settings files)
// runs on a pool of its owner's, one thread: one piece after another, in the order asked for. Each
// result comes back on the owner's thread in a later turn of its event loop, in the same order,
// where the owner applies it; never once the owner is gone. The work itself touches nothing of the owner, so
// nothing is shared and nothing is locked.
#include <QFuture>
#include <QObject>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarnwick {

class Background {
public:
    Background();
    // Waits for the piece running now and drops the ones still waiting: the owner calls this first
    // thing in its destructor, so that no result can be on its way while it is taken apart.
    void finish();

    // Runs `work` on the worker, then `apply(result)` on `owner`'s thread in a later turn of its
    // event loop, where `result()` gives the work's value or throws what the work threw.
    template <class Work, class Apply> void run(QObject* owner, Work work, Apply apply)
    {
        using Result = std::invoke_result_t<Work&>;
        ++pending_;
        auto deliver = [this, apply = std::move(apply)](QFuture<Result> future) mutable {
            --pending_;
            apply([&future] { return takeResult(future); });
        };
        // A piece that is done before its continuation is attached would be applied inside this
        // call, before the caller has finished asking; the caller counts on a later turn.
        auto attaching = std::make_shared<bool>(true);
        QtConcurrent::run(&pool_, std::move(work))
            .then(owner, [owner, attaching, deliver = std::move(deliver)](QFuture<Result> future) mutable {
                if (*attaching)
                    QMetaObject::invokeMethod(
                        owner, [deliver, future]() mutable { deliver(future); }, Qt::QueuedConnection);
                else
                    deliver(future);
            });
        *attaching = false;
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
