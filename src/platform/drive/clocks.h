#pragma once

#include <chrono>
#include <cstdint>

// The clocks that work done ahead of a walk is judged by.
namespace platform {

// The time of day in nanoseconds since 1970, as file systems stamp the
// times of files.
int64_t wallClockNs();

// The monotonic clock of std::chrono::steady_clock, read in the steps of a
// few milliseconds that the system keeps it in anyway: cheap enough to read
// for every file.
std::chrono::steady_clock::time_point coarseSteadyNow();

}  // namespace platform
