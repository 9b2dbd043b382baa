#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// When work done ahead of the walk still counts. A result made on another
// thread is a guess about the disk: it is used as it is only while it is
// young and the walk has not waited for the user since it was begun (a
// question, an error box, the About box: the user may have changed anything
// meanwhile). Otherwise the walk checks it against the disk, or makes it
// again.
namespace engine {

using Clock = std::chrono::steady_clock;

// When a result was begun, by the clocks it is judged by.
struct Made {
    Clock::time_point at{};
    int64_t wallNs = 0;  // real time, to compare with the file system's times
    uint64_t waits = 0;  // the user waits counted until then
};

class Freshness {
public:
    // How long a result made ahead counts without a check, by a clock that
    // steps every few milliseconds: a little less than that.
    static constexpr std::chrono::milliseconds FreshFor{40};
    // How far before the making a file system's change time must lie to
    // prove that nothing changed since: file systems stamp changes with a
    // clock that runs in steps of a few milliseconds.
    static constexpr int64_t StampSlackNs = 100'000'000;

    // userWaits counts the times the user was waited for, now.
    explicit Freshness(std::function<uint64_t()> userWaits);

    Made now() const;
    // Made after the walk last waited for the user, and not long ago.
    bool isFresh(const Made& made) const;
    // Begun before the walk last waited for the user: whatever it read may
    // have been changed since in a way no time stamp or version tells (a
    // write through a shared mapping to a page already dirty changes the
    // bytes, not the file's length or times), so it is read again.
    bool predatesAWait(const Made& made) const;
    // Whether a time the file system gave when the result was begun shows
    // that what it stamps had not changed for a while by then: an unchanged
    // stamp then proves that nothing changed since.
    static bool predates(int64_t stampNs, const Made& made) { return stampNs < made.wallNs - StampSlackNs; }

private:
    std::function<uint64_t()> m_userWaits;
};

namespace detail {
// Tests: the clock that tells how long ago a result was begun, and how far
// the real time a result is begun at is moved on (so that a test's files,
// made just before, count as unchanged for long before it).
void setFreshnessClock(std::function<Clock::time_point()> clock, int64_t wallShiftNs = 0);
}  // namespace detail

}  // namespace engine
