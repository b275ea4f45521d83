#pragma once
// One value handed from the main thread to the audio thread without a lock: a sequence lock.
// The writer (only ever one thread) makes the count odd, stores the value's words and makes it
// even again; a reader copies the words and keeps the copy only if the count was even and the same
// before and after. The words are atomics, so no copy is ever a data race; a torn copy is simply
// not used.
//
// The reader never waits for the writer: after a few failed tries (the writer was preempted half
// way through) it keeps the last value it read whole. The audio thread must never spin on a
// thread that may be waiting for its processor.
#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace tarnwick {

template <class T> class SnapshotCell {
    static_assert(std::is_trivially_copyable_v<T>);
    static constexpr std::size_t wordCount = (sizeof(T) + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t);

public:
    explicit SnapshotCell(const T& initial = T{}) { store(initial); }

    // The writer's side.
    void store(const T& value)
    {
        std::array<std::uint64_t, wordCount> words{};
        std::memcpy(words.data(), &value, sizeof(T));
        const std::uint32_t s = sequence_.load(std::memory_order_relaxed);
        sequence_.store(s + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        for (std::size_t i = 0; i < wordCount; ++i)
            words_[i].store(words[i], std::memory_order_relaxed);
        sequence_.store(s + 2, std::memory_order_release);
    }

    // The reader's side: true when `value` now holds the latest value; false when the writer was
    // busy every time and `value` was left as it was.
    bool tryLoad(T& value) const
    {
        for (int attempt = 0; attempt < maxAttempts; ++attempt) {
            const std::uint32_t before = sequence_.load(std::memory_order_acquire);
            if (before & 1u) continue;
            std::array<std::uint64_t, wordCount> words{};
            for (std::size_t i = 0; i < wordCount; ++i)
                words[i] = words_[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence_.load(std::memory_order_relaxed) != before) continue;
            std::memcpy(static_cast<void*>(&value), words.data(), sizeof(T));
            return true;
        }
        return false;
    }

private:
    static constexpr int maxAttempts = 8;
    std::atomic<std::uint32_t> sequence_{0};
    std::array<std::atomic<std::uint64_t>, wordCount> words_{};
};

} // namespace tarnwick
