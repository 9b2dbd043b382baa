#include "platform/drive/spinning_mutex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

namespace platform {

namespace {

// How long a waiter spins before it sleeps. Not how long the lock is held
// once, but how long a waiter may stand in line behind every other thread's
// hold: with fifteen threads taking it a microsecond or two each, a waiter
// that slept after 4 us slept and was woken again thousands of times a run
// (a futex wait and wake each, a fifth of the workers' time on 15 cores).
// Far below a time slice, and spent only while somebody holds the lock.
constexpr std::chrono::nanoseconds SpinFor{100'000};

void futexWait(std::atomic<int>& word, int expected)
{
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void futexWakeOne(std::atomic<int>& word)
{
    ::syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

}  // namespace

void SpinningMutex::lock()
{
    int free = 0;
    if (m_state.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
    lockSlowly();
}

void SpinningMutex::lockSlowly()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + SpinFor;
    do {
        for (int i = 0; i < 32; ++i) {
            int free = 0;
            if (m_state.load(std::memory_order_relaxed) == 0 &&
                m_state.compare_exchange_weak(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
                return;
            spinPause();
        }
    } while (Clock::now() < until);
    // Asleep until the holder lets go; whoever takes it from here on marks
    // it as possibly waited for, so that its letting go wakes the next.
    while (m_state.exchange(2, std::memory_order_acquire) != 0)
        futexWait(m_state, 2);
}

void SpinningMutex::unlock()
{
    if (m_state.exchange(0, std::memory_order_release) == 2)
        futexWakeOne(m_state);
}

bool SpinningMutex::try_lock()
{
    int free = 0;
    return m_state.compare_exchange_strong(free, 1, std::memory_order_acquire, std::memory_order_relaxed);
}

void spinPause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

}  // namespace platform
