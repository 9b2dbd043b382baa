#pragma once

#include "engine/read_ahead/freshness.h"

#include <atomic>
#include <chrono>

// The clock that tells how old a result made ahead is, held still from its
// making to its end: results count as made a moment ago until the test
// moves it on. longAfterTheFiles: results count as begun an hour after
// every time stamp the test's files have, so that only what their stamps
// and versions tell (not their youth) makes the read-ahead look again.
class HeldFreshnessClock {
public:
    explicit HeldFreshnessClock(bool longAfterTheFiles = false)
    {
        constexpr int64_t AnHourNs = 3'600'000'000'000;
        engine::detail::setFreshnessClock([this] { return m_now.load(); }, longAfterTheFiles ? AnHourNs : 0);
    }
    ~HeldFreshnessClock() { engine::detail::setFreshnessClock({}); }
    HeldFreshnessClock(const HeldFreshnessClock&) = delete;
    HeldFreshnessClock& operator=(const HeldFreshnessClock&) = delete;
    void moveOn(std::chrono::nanoseconds by) { m_now.store(m_now.load() + by); }

private:
    std::atomic<engine::Clock::time_point> m_now{engine::Clock::now()};
};
