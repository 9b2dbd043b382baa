#pragma once

#include "platform/drive/mount_table.h"

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

// What a volume is known by across starts, so that it gets its letter again
// wherever and in whatever order it is mounted: its file system's UUID where
// it has one (a disk, a stick: the name the system gives it under
// /dev/disk/by-uuid), else the place it is mounted at.
namespace platform {

// The block devices that have a file system UUID, by device number: the
// links of a directory such as /dev/disk/by-uuid, each named by a UUID and
// leading to its device. Looks at the device file system only.
using DeviceUuids = std::vector<std::pair<dev_t, std::string>>;
DeviceUuids deviceUuidsIn(const std::string& directory);

// The key of a volume mounted at hostDir: "uuid:" and the UUID of the block
// device that mount holds (by its device number, or by its source where that
// names a device), else "path:" and hostDir.
std::string volumeKey(const std::string& hostDir, const Mount* mount, const DeviceUuids& uuids);

}  // namespace platform
