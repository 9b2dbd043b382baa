#pragma once

#include "engine/read_ahead/freshness.h"

#include <atomic>
#include <chrono>

// The clock that tells how old a result made ahead is, held still from its
// making to its end: results count as made a moment ago until the test
// moves it on.
class HeldFreshnessClock {
public:
    HeldFreshnessClock()
    {
        engine::detail::setFreshnessClock([this] { return m_now.load(); });
    }
    ~HeldFreshnessClock() { engine::detail::setFreshnessClock({}); }
    HeldFreshnessClock(const HeldFreshnessClock&) = delete;
    HeldFreshnessClock& operator=(const HeldFreshnessClock&) = delete;
    void moveOn(std::chrono::nanoseconds by) { m_now.store(m_now.load() + by); }

private:
    std::atomic<engine::Clock::time_point> m_now{engine::Clock::now()};
};
