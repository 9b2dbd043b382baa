#pragma once

#include <atomic>

namespace platform {

// A mutex whose waiters spin a little before they sleep: for a lock held
// for a microsecond or two at a time by many threads, far less than putting
// a thread to sleep and waking it again costs. It meets the standard's
// Lockable requirements, so std::unique_lock and
// std::condition_variable_any take it.
class SpinningMutex {
public:
    SpinningMutex() = default;
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock();
    void unlock();
    bool try_lock();

private:
    void lockSlowly();

    // 0: free; 1: held; 2: held, and someone may be asleep on it.
    std::atomic<int> m_state{0};
};

// Tells the processor that the caller is waiting in a loop.
void spinPause();

}  // namespace platform
