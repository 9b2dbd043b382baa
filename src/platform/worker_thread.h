#pragma once

namespace platform {

// Makes the calling thread one that works for the window's thread: it gives
// way to the window's thread for the processor (its priority lowered by a
// number of nice steps, where the system allows), it carries a name that
// the system's tools show, and the fault seam knows it for a worker.
void becomeWorker(int niceSteps, const char* name);

}  // namespace platform
