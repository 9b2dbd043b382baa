#pragma once

#include <functional>

namespace platform {

// Long work on a directory or a file (reading a huge directory, sorting its
// names, searching a large file) calls this now and then: on the window
// thread to keep it responsive, on a worker to notice that its work was
// dropped. It may throw to abandon the work.
using Pause = std::function<void()>;

}  // namespace platform
