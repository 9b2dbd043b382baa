#include "engine/freshness.h"

#include <ctime>

namespace engine {

Freshness::Freshness(std::function<uint64_t()> userWaits) : m_userWaits(std::move(userWaits)) {}

Made Freshness::now() const
{
    Made made;
    made.waits = m_userWaits ? m_userWaits() : 0;
    made.at = Clock::now();
    timespec wall{};
    ::clock_gettime(CLOCK_REALTIME, &wall);
    made.wallNs = static_cast<int64_t>(wall.tv_sec) * 1'000'000'000 + wall.tv_nsec;
    return made;
}

bool Freshness::isFresh(const Made& made) const
{
    const uint64_t waits = m_userWaits ? m_userWaits() : 0;
    return made.waits == waits && Clock::now() - made.at <= FreshFor;
}

}  // namespace engine
