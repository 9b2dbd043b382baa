#include "engine/read_ahead/freshness.h"

#include "platform/drive/clocks.h"

#include <atomic>
#include <mutex>

namespace engine {

namespace {

std::atomic<bool> g_hasClock{false};
std::atomic<int64_t> g_wallShiftNs{0};
std::mutex g_clockLock;
std::function<Clock::time_point()> g_clock;

Clock::time_point steadyNow()
{
    if (!g_hasClock.load(std::memory_order_relaxed))
        return platform::coarseSteadyNow();
    const std::lock_guard lock(g_clockLock);
    return g_clock ? g_clock() : platform::coarseSteadyNow();
}

}  // namespace

namespace detail {
void setFreshnessClock(std::function<Clock::time_point()> clock, int64_t wallShiftNs)
{
    const std::lock_guard lock(g_clockLock);
    g_hasClock.store(static_cast<bool>(clock));
    g_wallShiftNs.store(clock ? wallShiftNs : 0);
    g_clock = std::move(clock);
}
}  // namespace detail

Freshness::Freshness(std::function<uint64_t()> userWaits) : m_userWaits(std::move(userWaits)) {}

Made Freshness::now() const
{
    Made made;
    made.waits = m_userWaits ? m_userWaits() : 0;
    made.at = steadyNow();
    made.wallNs = platform::wallClockNs() + g_wallShiftNs.load(std::memory_order_relaxed);
    return made;
}

bool Freshness::isFresh(const Made& made) const
{
    const uint64_t waits = m_userWaits ? m_userWaits() : 0;
    return made.waits == waits && steadyNow() - made.at <= FreshFor;
}

bool Freshness::predatesAWait(const Made& made) const
{
    return made.waits != (m_userWaits ? m_userWaits() : 0);
}

}  // namespace engine
