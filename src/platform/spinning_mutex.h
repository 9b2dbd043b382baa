#pragma once

#include <pthread.h>

namespace platform {

// A mutex whose waiters spin a little before they sleep: for a lock held
// for a few hundred nanoseconds at a time, far less than putting a thread
// to sleep and waking it again costs. It meets the standard's Lockable
// requirements, so std::unique_lock and std::condition_variable_any take it.
class SpinningMutex {
public:
    SpinningMutex();
    ~SpinningMutex();
    SpinningMutex(const SpinningMutex&) = delete;
    SpinningMutex& operator=(const SpinningMutex&) = delete;
    void lock();
    void unlock();
    bool try_lock();

private:
    pthread_mutex_t m_mutex;
};

// Tells the processor that the caller is waiting in a loop.
void spinPause();

}  // namespace platform
