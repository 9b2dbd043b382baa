#pragma once

namespace platform {

// Lowers the calling thread's priority by a number of nice steps: for
// threads that only feed the window's thread, which is what the user waits
// for. Where the system refuses, the thread keeps its priority.
void lowerThreadPriority(int steps);

}  // namespace platform
