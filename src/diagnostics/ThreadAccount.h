#pragma once
// The scheduler's account of one thread (/proc/.../schedstat): how long it has run on a CPU and how
// long it was runnable but waiting for one. Told apart, a late tick is the machine's (waiting for a
// CPU others held) or the program's own (running, or blocked). The program's probes read their own
// thread; the measuring tools read the program's main thread from outside.
#include <cstdint>

namespace tarnwick {

class ThreadAccount {
public:
    struct Spent {
        std::int64_t ran = 0;    // ns on a CPU
        std::int64_t waited = 0; // ns runnable but not running
    };

    // The calling thread's account.
    ThreadAccount();
    // Thread `tid` of process `pid` (the main thread: tid == pid).
    ThreadAccount(int pid, int tid);
    ~ThreadAccount();
    ThreadAccount(const ThreadAccount&) = delete;
    ThreadAccount& operator=(const ThreadAccount&) = delete;

    // Zero where the system keeps no account (or the thread is gone).
    Spent now() const;

private:
    explicit ThreadAccount(const char* path);
    int file_ = -1;
};

} // namespace tarnwick
