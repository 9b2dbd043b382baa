#pragma once

#include "platform/window/events.h"

#include <functional>

// Tests act during a search run at its yields (platform::doEvents), as a
// user's click or a change on the disk would arrive there, never by timing.

// Runs a piece of code at the next yield, once.
inline void atNextYield(std::function<void()> what)
{
    platform::setYieldHook([what = std::move(what)] {
        platform::setYieldHook({});
        what();
    });
}

// Runs a piece of code at the nth yield from now (1 is the next), for as
// long as it lives.
class AtYield {
public:
    AtYield(int nth, std::function<void()> what)
    {
        platform::setYieldHook([this, nth, what = std::move(what)] {
            if (++m_count == nth)
                what();
        });
    }
    ~AtYield() { platform::setYieldHook({}); }
    AtYield(const AtYield&) = delete;
    AtYield& operator=(const AtYield&) = delete;

private:
    int m_count = 0;
};

// Runs a piece of code at every yield, for as long as it lives.
class EveryYield {
public:
    explicit EveryYield(std::function<void()> what) { platform::setYieldHook(std::move(what)); }
    ~EveryYield() { platform::setYieldHook({}); }
    EveryYield(const EveryYield&) = delete;
    EveryYield& operator=(const EveryYield&) = delete;
};
