#include "platform/drive/found_identity.h"

#include "platform/drive/deadline_calls.h"
#include "platform/drive/directory.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/file_error.h"
#include "platform/drive/found_path.h"
#include "platform/drive/sys_calls.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>

#include <cerrno>

namespace platform {

namespace {

// Magic numbers that linux/magic.h leaves out.
constexpr long XfsMagic = 0x58465342;
constexpr long ZfsMagic = 0x2fc12fc1;

}  // namespace

bool entriesGiveInodes(long fileSystemType)
{
    switch (fileSystemType) {
        case EXT4_SUPER_MAGIC:  // ext2 and ext3 too
        case XfsMagic:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case ZfsMagic:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
            return true;
        default:
            return false;
    }
}

FoundName FoundIdentities::of(const Directory& directory, std::string_view hostName, ino_t entryInode,
                              bool entryIsLink)
{
    const DeadlineScope scope(directory.device());
    // The files of a walk lie on a few file systems, nearly always one
    // after another.
    bool probe = false;
    if (!m_asked || directory.device() != m_device) {
        struct statfs fs;
        const int fd = directory.fd();
        const bool told = fd >= 0 && sys::fstatfs(fd, &fs) == 0;
        m_fromEntries = told && entriesGiveInodes(static_cast<long>(fs.f_type));
        m_device = directory.device();
        m_asked = true;
        probe = told && !m_fromEntries;
    }
    if (m_fromEntries)
        return {{directory.device(), entryInode}, entryIsLink};
    struct stat st;
    const int fd = directory.fd();
    if (fd < 0 || sys::statAt(fd, hostName.data(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return {};
    const FoundName found{identityOf(st), S_ISLNK(st.st_mode)};
    // Another file system whose first name's entry gives the very inode a
    // stat gives (a FUSE share that passes its files' numbers on, say) is
    // taken at its entries' word from then on: on a share every stat is a
    // request that waits. An entry that was wrong after all leaves a name
    // known by a number no file of it has, and an action then refuses that
    // file as not the one found; it never takes another for it.
    if (probe && found.identity == FileIdentity{directory.device(), entryInode} &&
        found.isLink == entryIsLink)
        m_fromEntries = true;
    return found;
}

std::optional<FileIdentity> foundFileNow(const FoundPath& found, const FoundName& foundName)
{
    struct stat st;
    if (sys::statAt(found.directoryFd(), found.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw fileErrorFor(errno, Target::File, found.dosPath());
    // A link put where a file was, or a file where a link was, is another
    // name, whatever inode number the file system gave it.
    if (foundName.isKnown() &&
        (identityOf(st) != foundName.identity || S_ISLNK(st.st_mode) != foundName.isLink))
        return std::nullopt;
    if (S_ISLNK(st.st_mode) && sys::statAt(found.directoryFd(), found.name(), &st, 0) != 0)
        return std::nullopt;
    if (!S_ISREG(st.st_mode))
        return std::nullopt;
    return identityOf(st);
}

std::optional<FileIdentity> foundFileNow(const QString& dosPath, const FoundName& foundName)
{
    return foundFileNow(FoundPath(dosPath), foundName);
}

}  // namespace platform
