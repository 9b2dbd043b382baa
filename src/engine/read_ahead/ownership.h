#pragma once

#include "platform/drive/spinning_mutex.h"

#include <cstdlib>
#include <mutex>

// Who may touch a piece of the read-ahead's shared state, said by its type:
// what is only the lock holder's is reachable only through a Hold of the
// lock, and what is only the walk's only with the walk's own WalkSide,
// which no worker has.
namespace engine {

template <typename T>
class Guarded;

// The read-ahead's lock, held: the one key to what it guards. While it is
// let go of (unlock(), or a wait on a condition), what it guards is out of
// reach, and reaching for it then ends the program at once rather than
// race.
class Hold {
public:
    explicit Hold(platform::SpinningMutex& mutex) : m_lock(mutex) {}
    Hold(platform::SpinningMutex& mutex, std::defer_lock_t) : m_lock(mutex, std::defer_lock) {}
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    void lock() { m_lock.lock(); }
    void unlock() { m_lock.unlock(); }
    bool try_lock() { return m_lock.try_lock(); }
    bool owns_lock() const { return m_lock.owns_lock(); }
    // For a condition variable's wait, which lets go of the lock and takes
    // it again.
    std::unique_lock<platform::SpinningMutex>& lockForWaiting() { return m_lock; }

    template <typename T>
    T& operator()(Guarded<T>& guarded) const
    {
        requireHeld();
        return guarded.m_value;
    }
    template <typename T>
    const T& operator()(const Guarded<T>& guarded) const
    {
        requireHeld();
        return guarded.m_value;
    }
    // Ends the program where the lock is not held now.
    void requireHeld() const
    {
        if (!m_lock.owns_lock())
            std::abort();
    }

private:
    std::unique_lock<platform::SpinningMutex> m_lock;
};

// What only the holder of the read-ahead's lock may read or write.
template <typename T>
class Guarded {
public:
    Guarded() = default;
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

private:
    friend class Hold;
    T m_value{};
};

// The walk's key: made by the read-ahead's walk side only, so no worker can
// reach what is the walk's own.
class WalkSide {
    friend class ReadAhead;
    WalkSide() = default;

public:
    WalkSide(const WalkSide&) = delete;
    WalkSide& operator=(const WalkSide&) = delete;
};

// What only the walk, on the window's thread, reads and writes.
template <typename T>
class WalkOwned {
public:
    WalkOwned() = default;
    WalkOwned(const WalkOwned&) = delete;
    WalkOwned& operator=(const WalkOwned&) = delete;

    T& operator()(const WalkSide&) { return m_value; }
    const T& operator()(const WalkSide&) const { return m_value; }

private:
    T m_value{};
};

// What the walk alone changes, and only while it holds the lock: the walk
// reads it as it likes, any other thread only under the lock.
template <typename T>
class WalkChangesUnderLock {
public:
    WalkChangesUnderLock() = default;
    WalkChangesUnderLock(const WalkChangesUnderLock&) = delete;
    WalkChangesUnderLock& operator=(const WalkChangesUnderLock&) = delete;

    const T& operator()(const WalkSide&) const { return m_value; }
    const T& operator()(const Hold& hold) const
    {
        hold.requireHeld();
        return m_value;
    }
    T& change(const WalkSide&, const Hold& hold)
    {
        hold.requireHeld();
        return m_value;
    }
    // Set by whoever publishes it under the lock, before anybody else can
    // reach it.
    T& publish(const Hold& hold)
    {
        hold.requireHeld();
        return m_value;
    }

private:
    T m_value{};
};

}  // namespace engine
