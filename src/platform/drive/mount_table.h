#pragma once

#include <QString>

#include <sys/stat.h>

#include <string>
#include <string_view>

// Which mounts a walk never enters: the pseudo file systems (proc, sysfs,
// the device file system, ...), known by what the opened directory is, not
// by the path that led to it.
namespace platform {

// The file-system types whose mount points are never entered, by name as
// the mount tables give it.
bool isPseudoFileSystem(const std::string& fsType);
// A field of /proc's mount tables with its octal escapes ("\040" for a
// blank) undone.
std::string unescapeMountField(std::string_view field);

// Whether an open directory lies on a pseudo file system, by its statfs
// type and, for the device file system (which tells the type of any
// tmpfs), by the mount tables read now. Only a mount point leads into
// another file system, so callers ask only where the device changes.
// Throws FileError for the path when the directory cannot be examined.
bool isPseudoFileSystemDirectory(int fd, const struct stat& st, const QString& dosPath);

// The same for anything open, without throwing: false when it cannot be
// told.
bool isOnPseudoFileSystem(int fd, dev_t device);

}  // namespace platform
