#pragma once

#include <functional>
#include <thread>

namespace platform {

// Starts a thread that works for the window's thread. Throws std::system_error
// where the system gives no more threads: past a limit on the tasks of the
// user, of the process or of its control group.
std::thread startWorkerThread(std::function<void()> work);

// Makes the calling thread one that works for the window's thread: it gives
// way to the window's thread for the processor (its priority lowered by a
// number of nice steps, where the system allows), it carries a name that
// the system's tools show, and the fault seam knows it for a worker.
void becomeWorker(int niceSteps, const char* name);

}  // namespace platform
