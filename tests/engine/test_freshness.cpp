#include "engine/read_ahead/freshness.h"
#include "support/freshness_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

// A result made ahead counts as it is only while it is young and nobody was
// asked anything since it was begun; a time stamp of the file system proves
// that nothing changed only where it lies well before the result was begun.
namespace {

using namespace std::chrono_literals;
using engine::Freshness;

TEST(Freshness, AResultIsFreshWhileYoungAndNobodyWasAsked)
{
    struct Case {
        const char* name;
        std::chrono::nanoseconds later;
        int waitsSince;
        bool fresh;
    };
    const Case cases[] = {
        {"at once", 0ns, 0, true},
        {"at the end of its time", Freshness::FreshFor, 0, true},
        {"just after it", Freshness::FreshFor + 1ms, 0, false},
        {"long after", 10s, 0, false},
        {"at once, but the user was asked since", 0ns, 1, false},
        {"at once, asked twice since", 0ns, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HeldFreshnessClock clock;
        std::atomic<uint64_t> waits{7};
        const Freshness freshness([&waits] { return waits.load(); });
        const engine::Made made = freshness.now();
        clock.moveOn(c.later);
        waits += static_cast<uint64_t>(c.waitsSince);
        EXPECT_EQ(freshness.isFresh(made), c.fresh);
    }
}

TEST(Freshness, OnlyAStampWellBeforeTheMakingProvesNothingChanged)
{
    engine::Made made;
    made.wallNs = 1'000'000'000'000;
    struct Case {
        const char* name;
        int64_t stampNs;
        bool predates;
    };
    const int64_t slack = Freshness::StampSlackNs;
    const Case cases[] = {
        {"long before", made.wallNs - 10 * slack, true},
        {"just beyond the slack", made.wallNs - slack - 1, true},
        {"at the slack", made.wallNs - slack, false},
        {"within the slack", made.wallNs - slack / 2, false},
        {"at the making", made.wallNs, false},
        {"after the making", made.wallNs + slack / 2, false},
        {"long after", made.wallNs + 10 * slack, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Freshness::predates(c.stampNs, made), c.predates);
    }
}

}  // namespace
