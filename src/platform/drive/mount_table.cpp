#include "platform/drive/mount_table.h"

#include "platform/drive/dos_drives.h"
#include "platform/drive/sys_calls.h"

#include <linux/magic.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <unordered_set>

namespace platform {

namespace {

// Magic numbers of the pseudo file systems that linux/magic.h leaves out.
constexpr long ConfigFsMagic = 0x62656570;
constexpr long FuseCtlMagic = 0x65735543;
constexpr long MqueueMagic = 0x19800202;

bool isPseudoMagic(long type)
{
    switch (type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case ConfigFsMagic:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case EFIVARFS_MAGIC:
        case MqueueMagic:
        case FuseCtlMagic:
        case BINFMTFS_MAGIC:
        case AUTOFS_SUPER_MAGIC:
        case HUGETLBFS_MAGIC:
        case NSFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case RDTGROUP_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// True when the mount tables name a pseudo file system for a device. The
// device file system (devtmpfs) tells the same type as any tmpfs, so only
// the tables can tell it; they are read at the moment of asking, so a mount
// made a moment ago is known too.
bool mountTablesNamePseudo(dev_t device)
{
    for (const Mount& mount : readMountTable()) {
        if (mount.device == device && isPseudoFileSystem(mount.type))
            return true;
    }
    return false;
}

// The next blank-separated field of a line, taken off its front.
std::string_view takeField(std::string_view& rest)
{
    const size_t blank = rest.find(' ');
    const std::string_view field = rest.substr(0, blank);
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    return field;
}

int numberOf(std::string_view text)
{
    int n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return text.empty() ? -1 : n;
}

// Whether a path's text lies at or below a mount point's.
bool liesAtOrBelow(const std::string& path, const std::string& point)
{
    if (point == "/")
        return !path.empty() && path[0] == '/';
    return path.starts_with(point) && (path.size() == point.size() || path[point.size()] == '/');
}

}  // namespace

bool isPseudoFileSystem(const std::string& fsType)
{
    static const std::unordered_set<std::string> types = {
        "proc",        "sysfs",    "devtmpfs", "devpts",    "cgroup",  "cgroup2",   "securityfs", "debugfs",
        "tracefs",     "configfs", "pstore",   "bpf",       "mqueue",  "hugetlbfs", "fusectl",    "autofs",
        "binfmt_misc", "efivarfs", "nsfs",     "selinuxfs", "smackfs", "resctrl",
    };
    return types.count(fsType) != 0;
}

std::string unescapeMountField(std::string_view field)
{
    std::string result;
    result.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                           field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                           field[i + 3] >= '0' && field[i + 3] <= '7';
        if (octal) {
            result += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                        (field[i + 3] - '0'));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

std::vector<Mount> parseMountInfo(std::string_view text)
{
    // Each line: id parent major:minor root mount-point options [tags] - type source ...
    std::vector<Mount> mounts;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view rest = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        Mount mount;
        mount.id = numberOf(takeField(rest));
        takeField(rest);  // the parent
        const std::string_view device = takeField(rest);
        takeField(rest);  // the root within its file system
        const std::string_view point = takeField(rest);
        const size_t dash = rest.find("- ");
        const size_t colon = device.find(':');
        if (mount.id < 0 || colon == std::string_view::npos || point.empty() ||
            dash == std::string_view::npos || (dash > 0 && rest[dash - 1] != ' '))
            continue;
        const int majorNumber = numberOf(device.substr(0, colon));
        const int minorNumber = numberOf(device.substr(colon + 1));
        if (majorNumber < 0 || minorNumber < 0)
            continue;
        mount.device = makedev(static_cast<unsigned>(majorNumber), static_cast<unsigned>(minorNumber));
        mount.point = unescapeMountField(point);
        rest.remove_prefix(dash + 2);
        mount.type = std::string(takeField(rest));
        mount.source = unescapeMountField(takeField(rest));
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

std::vector<Mount> readMountTable()
{
    std::ifstream in("/proc/self/mountinfo");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parseMountInfo(text);
}

const Mount* mountAt(const std::vector<Mount>& mounts, const std::string& hostPath)
{
    for (auto it = mounts.rbegin(); it != mounts.rend(); ++it) {
        if (it->point == hostPath)
            return &*it;
    }
    return nullptr;
}

bool isMountRoot(int fd)
{
    struct statx st {};
    if (::statx(fd, "", AT_EMPTY_PATH | AT_STATX_DONT_SYNC, 0, &st) != 0)
        return true;
    return (st.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) == 0 ||
           (st.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

bool canStopAnswering(const std::string& fsType)
{
    // FUSE in every form (a daemon of its own for each mount), and the file
    // systems that reach a server over a network or a hypervisor.
    static const std::unordered_set<std::string> types = {
        "fuse", "fuseblk", "nfs",      "nfs4",  "cifs",   "smb3",      "smbfs",
        "9p",   "ceph",    "afs",      "coda",  "ncpfs",  "glusterfs", "lustre",
        "gfs2", "ocfs2",   "orangefs", "pvfs2", "vboxsf", "virtiofs",  "davfs",
    };
    return types.count(fsType) != 0 || fsType.starts_with("fuse.") || fsType.starts_with("fuseblk.");
}

const Mount* mountThatCanStopAnswering(const std::vector<Mount>& mounts, const std::string& hostPath)
{
    const Mount* deepest = nullptr;
    for (const Mount& mount : mounts) {
        if (canStopAnswering(mount.type) && liesAtOrBelow(hostPath, mount.point) &&
            (!deepest || mount.point.size() >= deepest->point.size()))
            deepest = &mount;
    }
    return deepest;
}

bool isPseudoFileSystemDirectory(int fd, const struct stat& st, const QString& dosPath)
{
    struct statfs fs;
    if (sys::fstatfs(fd, &fs) != 0)
        throw fileErrorFor(errno, Target::Directory, dosPath);
    if (isPseudoMagic(static_cast<long>(fs.f_type)))
        return true;
    return static_cast<long>(fs.f_type) == TMPFS_MAGIC && mountTablesNamePseudo(st.st_dev);
}

bool isOnPseudoFileSystem(int fd, dev_t device)
{
    struct statfs fs;
    if (sys::fstatfs(fd, &fs) != 0)
        return false;
    if (isPseudoMagic(static_cast<long>(fs.f_type)))
        return true;
    return static_cast<long>(fs.f_type) == TMPFS_MAGIC && mountTablesNamePseudo(device);
}

}  // namespace platform
