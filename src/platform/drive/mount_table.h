#pragma once

#include <QString>

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

// The mount table: which mounts a walk never enters (the pseudo file
// systems: proc, sysfs, the device file system, ...), known by what the
// opened directory is, not by the path that led to it; and which can stop
// answering.
namespace platform {

// One mount as /proc/self/mountinfo tells it.
struct Mount {
    int id = 0;
    dev_t device = 0;
    std::string point;   // where it is mounted, escapes undone
    std::string type;    // "ext4", "fuse.bindfs", ...
    std::string source;  // what is mounted: "/dev/sdb1", "tmpfs", ...
};
// The mounts of the process's mount namespace in the table's order, a mount
// made over another after it; empty where the table cannot be read.
// Reading it asks no file system anything.
std::vector<Mount> readMountTable();
// The same from the text of a mountinfo table.
std::vector<Mount> parseMountInfo(std::string_view text);
// The mount whose point is the host path, the last made there; null where
// none is.
const Mount* mountAt(const std::vector<Mount>& mounts, const std::string& hostPath);

// Whether what is open at fd is the root of a mount, asked of the kernel's
// own knowledge (statx, without asking the file system); true where the
// kernel cannot tell.
bool isMountRoot(int fd);

// Whether calls on a file system of this type can wait on another process
// or another machine for as long as it does not answer: FUSE (a daemon that
// is stopped or hangs), network file systems (a server that has gone), and
// the like. Any other file system answers, if only with an error.
bool canStopAnswering(const std::string& fsType);
// The mount of such a file system that a lookup of the host path passes
// through or ends on, the deepest of them by the path's text; null where
// none does.
const Mount* mountThatCanStopAnswering(const std::vector<Mount>& mounts, const std::string& hostPath);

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
