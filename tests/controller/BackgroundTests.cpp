// The work queue beside the main thread: pieces asked for in a burst run one after another on the
// worker and come back on the main thread in the order asked, never once their owner is gone.
// Run under ThreadSanitizer in CI.
#include "controller/Background.h"

#include "EventLoop.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QThread>

#include <chrono>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

using namespace tarnwick;

TEST(Background, ABurstOfPiecesComesBackWholeInOrderOnTheMainThread)
{
    QObject owner;
    Background work;
    std::vector<int> applied;
    bool offMain = true, onMain = true;
    constexpr int pieces = 200;
    for (int i = 0; i < pieces; ++i)
        work.run(
            &owner,
            [i, &offMain] {
                // What a decode does: build a value of its own, off the main thread.
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) offMain = false;
                std::vector<int> value(1000);
                std::iota(value.begin(), value.end(), i);
                return value;
            },
            [&](auto result) {
                if (QThread::currentThread() != QCoreApplication::instance()->thread()) onMain = false;
                const std::vector<int> value = result();
                applied.push_back(value.front() + value.back() - 999);
            });
    EXPECT_TRUE(applied.empty()); // never inside the call that asks
    ASSERT_TRUE(test::waitUntil([&] { return int(applied.size()) == pieces; }, 20'000));
    for (int i = 0; i < pieces; ++i)
        EXPECT_EQ(applied[std::size_t(i)], 2 * i) << i;
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(work.pending(), 0);
}

namespace {

// An owner as the features are: its work queue is finished first thing as it goes.
struct Owner : QObject {
    Background work;
    ~Owner() override { work.finish(); }
};

} // namespace

TEST(Background, NothingComesBackToAnOwnerThatIsGone)
{
    auto owner = std::make_unique<Owner>();
    bool gone = false;
    int applied = 0, afterGone = 0;
    for (int i = 0; i < 50; ++i)
        owner->work.run(
            owner.get(),
            [] {
                // As long as a picture's decode takes, so that most are still to come when it goes.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return std::vector<int>(1000, 1);
            },
            [&](auto result) {
                result();
                ++applied;
                if (gone) ++afterGone;
            });
    // Some are applied, then the owner goes while others run or wait.
    ASSERT_TRUE(test::waitUntil([&] { return applied > 0; }));
    owner.reset();
    gone = true;
    test::spin(300);
    EXPECT_EQ(afterGone, 0);
    EXPECT_LT(applied, 50);
}
