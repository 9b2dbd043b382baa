#include "platform/beneath.h"

#include "platform/descriptor.h"
#include "platform/dos_drives.h"
#include "platform/sys_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>

#include <cerrno>

namespace platform {

int openBeneathByNames(int dirFd, const std::vector<std::string>& names, size_t count, int lastFlags)
{
    std::string relative;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            relative += '/';
        relative += names[i];
    }
    constexpr uint64_t Resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            sys::openBeneath(dirFd, relative.c_str(), O_DIRECTORY | O_CLOEXEC | lastFlags, Resolve);
        if (fd >= 0)
            return fd;
        // EAGAIN: something was renamed during the lookup; try again.
        if (errno != EAGAIN)
            break;
    }
    // Without openat2, or for a path longer than one call takes: one name at
    // a time.
    if (errno != ENOSYS && errno != ENAMETOOLONG && errno != EAGAIN)
        return -1;
    Descriptor current;
    for (size_t i = 0; i < count; ++i) {
        const int at = i == 0 ? dirFd : current.get();
        const int fd =
            sys::openDirectory(at, names[i].c_str(), O_NOFOLLOW | (i + 1 == count ? lastFlags : O_PATH));
        if (fd < 0)
            return -1;
        current = Descriptor(fd);
    }
    return current.release();
}

FileError resolutionError(int err, Target target, const QString& dosPath)
{
    if (err == ELOOP || err == EXDEV)
        err = ENOTDIR;
    return fileErrorFor(err, target, dosPath);
}

}  // namespace platform
