#include "platform/drive/mount_table.h"

#include "platform/drive/dos_drives.h"
#include "platform/drive/sys_calls.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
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
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%u:%u", major(device), minor(device));
    // Each line: id parent major:minor root mount-point options [tags] - type source ...
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        for (int skip = 0; skip < 2; ++skip) {
            const size_t blank = rest.find(' ');
            if (blank == std::string_view::npos)
                break;
            rest.remove_prefix(blank + 1);
        }
        if (rest.substr(0, rest.find(' ')) != wanted)
            continue;
        const size_t dash = rest.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        std::string_view type = rest.substr(dash + 3);
        type = type.substr(0, type.find(' '));
        if (isPseudoFileSystem(std::string(type)))
            return true;
    }
    return false;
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
