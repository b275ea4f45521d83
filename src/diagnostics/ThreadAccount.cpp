/*
 * Opens one thread's schedstat file at construction, which fixes the thread, and rereads it on
 * each now(). The figures are running totals, so callers subtract two readings.
 */
#include "diagnostics/ThreadAccount.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tarnwick {

ThreadAccount::ThreadAccount(const char* path) : file_(::open(path, O_RDONLY | O_CLOEXEC)) {}

ThreadAccount::ThreadAccount() : ThreadAccount("/proc/thread-self/schedstat") {}

ThreadAccount::ThreadAccount(int pid, int tid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", pid, tid);
    file_ = ::open(path, O_RDONLY | O_CLOEXEC);
}

ThreadAccount::~ThreadAccount()
{
    if (file_ >= 0) ::close(file_);
}

ThreadAccount::Spent ThreadAccount::now() const
{
    // "<ns on a CPU> <ns waiting> <timeslices>"
    char text[128] = {};
    // Reading from offset 0 needs no rewind, and the byte held back keeps the text zero-terminated
    // for strtoll.
    if (file_ < 0 || ::pread(file_, text, sizeof text - 1, 0) <= 0) return {};
    char* end = nullptr;
    const std::int64_t ran = std::strtoll(text, &end, 10);
    return {ran, std::strtoll(end, nullptr, 10)};
}

} // namespace tarnwick
