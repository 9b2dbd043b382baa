#pragma once

#include <cstddef>

// What the system lets this process hold and use, read when asked.
namespace platform {

// A walk holds one directory open for every level it is below its start;
// this lets the process hold as many as the system allows it: the soft
// limit on open descriptors is raised to the hard one, where it is lower.
void raiseDescriptorLimit();

// The soft limit on open descriptors.
size_t descriptorLimit();
// How many descriptors the process's table holds now.
size_t openDescriptors();

// The processors this process may run on: those of its affinity, fewer
// where a CPU quota of its control group allows less. At least 1.
int usableProcessors();

}  // namespace platform
