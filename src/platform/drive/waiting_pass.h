#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// What a thread does while it waits for a drive. The window's thread waits
// for a drive's probe, or for a call on a file system that can stop
// answering, for up to the probe's time: it keeps the window answering all
// the while (repainting, answering the window manager and screen readers),
// so no wait of the drive layer holds the window longer than a slice.
namespace platform {

// How long a waiting thread goes between two passes at most.
inline constexpr std::chrono::milliseconds WaitSlice{10};

// Sets what the calling thread runs every slice while it waits for a drive
// (the window layer sets it for the window's thread). A thread with a pass
// is one that never waits on a file system that can stop answering without
// a deadline (deadline_calls.h). An empty function takes it away.
void setWaitingPass(std::function<void()> pass);
// Whether the calling thread has one.
bool hasWaitingPass();
// Runs the calling thread's pass, if it has one; not within itself.
void runWaitingPass();
// How many passes the calling thread has run so far.
uint64_t waitingPassesSoFar();

// Waits until done() holds or the deadline passes, as a condition
// variable's wait_until does, running the thread's pass every slice with
// the lock let go of.
template <typename Done>
bool waitAnswering(std::unique_lock<std::mutex>& lock, std::condition_variable& changed,
                   std::chrono::steady_clock::time_point deadline, Done done)
{
    if (!hasWaitingPass())
        return changed.wait_until(lock, deadline, done);
    for (;;) {
        const auto slice = std::min(deadline, std::chrono::steady_clock::now() + WaitSlice);
        if (changed.wait_until(lock, slice, done))
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return done();
        lock.unlock();
        runWaitingPass();
        lock.lock();
    }
}

}  // namespace platform
