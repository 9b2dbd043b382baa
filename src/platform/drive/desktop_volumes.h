#pragma once

#include <string>
#include <vector>

namespace platform {

// The volumes the desktop shows, from GIO's volume monitor as a file
// manager asks it: removable media, and network shares and other file
// systems mounted through GIO, each by the local path of its mount's root.
// A mount with no local path (a share that only GIO itself reaches), or one
// that another mount shadows, is left out. Sorted, each path once. Nothing
// here looks at a mount point itself, so a share whose server has gone
// costs nothing.
std::vector<std::string> desktopVolumes();

}  // namespace platform
