// The clock's course handed to the audio thread: a reader running beside the writer only ever
// takes whole values, in the order they were stored. Run under ThreadSanitizer in CI.
#include "timecode/SnapshotCell.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

using namespace tarnwick;

namespace {

// Words that belong together: a torn copy shows as words that disagree.
struct Course {
    std::uint64_t n = 0;
    std::uint64_t twice = 0;
    double half = 0;
    std::uint64_t inverse = ~std::uint64_t(0);
};

Course courseOf(std::uint64_t n)
{
    return {n, 2 * n, double(n) / 2, ~n};
}

} // namespace

TEST(SnapshotCell, AReaderBesideTheWriterTakesOnlyWholeValuesInOrder)
{
    constexpr std::uint64_t stores = 200'000;
    SnapshotCell<Course> cell(courseOf(0));
    std::atomic<bool> done{false};
    std::atomic<std::uint64_t> taken{0};
    std::uint64_t torn = 0, backwards = 0;

    std::thread reader([&] {
        Course value = courseOf(0);
        std::uint64_t last = 0;
        while (!done.load(std::memory_order_acquire)) {
            if (!cell.tryLoad(value)) continue;
            ++taken;
            if (value.twice != 2 * value.n || value.half != double(value.n) / 2 || value.inverse != ~value.n)
                ++torn;
            if (value.n < last) ++backwards;
            last = value.n;
        }
    });
    // The writer goes on until the reader has read many values beside it (it may start late).
    std::uint64_t n = 0;
    while (n < stores || taken.load(std::memory_order_relaxed) < 10'000)
        cell.store(courseOf(++n));
    done.store(true, std::memory_order_release);
    reader.join();

    EXPECT_GE(taken.load(), 10'000u);
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(backwards, 0u);
    Course last;
    ASSERT_TRUE(cell.tryLoad(last));
    EXPECT_EQ(last.n, n);
}
