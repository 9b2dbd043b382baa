#include "platform/drive/beneath.h"

#include "platform/drive/descriptor.h"
#include "platform/drive/descriptor_table.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/sys_calls.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>

#include <climits>
#include <cerrno>

namespace platform {

namespace {

constexpr uint64_t Resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;

// One lookup beneath dirFd of names [first, last) joined, tried again when a
// rename elsewhere made the kernel give up.
int openRun(int dirFd, const std::vector<std::string>& names, size_t first, size_t last, int flags)
{
    std::string relative;
    for (size_t i = first; i < last; ++i) {
        if (i > first)
            relative += '/';
        relative += names[i];
    }
    int fd = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        fd = sys::openBeneath(dirFd, relative.c_str(), O_DIRECTORY | O_CLOEXEC | flags, Resolve);
        // EAGAIN: something was renamed during the lookup; try again.
        if (fd >= 0 || errno != EAGAIN)
            break;
    }
    return fd;
}

// The same lookup as openRun's, with openat one name at a time, each opened
// with O_NOFOLLOW below the one before: what RESOLVE_BENEATH and
// RESOLVE_NO_SYMLINKS promise holds only for single names that lead down,
// so any other is not there.
int openNameByName(int dirFd, const std::vector<std::string>& names, size_t count, int lastFlags)
{
    Descriptor current;
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = names[i];
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
            errno = ENOENT;
            return -1;
        }
        const int at = i == 0 ? dirFd : current.get();
        const int fd =
            sys::openDirectory(at, name.c_str(), O_NOFOLLOW | (i + 1 == count ? lastFlags : O_PATH));
        if (fd < 0)
            return -1;
        current = Descriptor(fd);
    }
    return current.release();
}

}  // namespace

// Whether a failure of openat2 is the call refused rather than the lookup
// answered: no such call in the kernel (ENOSYS), or a sandbox that refuses
// it (ENOSYS or EPERM, as seccomp profiles of containers do). EPERM may also
// be the answer for the path (a file system or a security module refusing
// the open), so the call is asked once more for the directory it started
// from, which only a refusal of the call itself refuses. errno is kept.
bool openat2IsRefused(int dirFd)
{
    const int err = errno;
    bool refused = err == ENOSYS;
    if (err == EPERM) {
        const Descriptor self(sys::openBeneath(dirFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC, Resolve));
        refused = !self.isOpen() && (errno == EPERM || errno == ENOSYS);
    }
    errno = err;
    return refused;
}

int openBeneathByNames(int dirFd, const std::vector<std::string>& names, size_t count, int lastFlags)
{
    // A path longer than one lookup takes is looked up in runs of names
    // that each fit, every run beneath the directory the last one opened.
    constexpr size_t MostInOneLookup = PATH_MAX - 1;
    if (count == 0) {
        errno = ENOENT;  // no path: not there
        return -1;
    }
    Descriptor current;
    size_t first = 0;
    while (first < count) {
        size_t last = first;
        size_t length = 0;
        while (last < count && (last == first || length + 1 + names[last].size() <= MostInOneLookup)) {
            length += (last == first ? 0 : 1) + names[last].size();
            ++last;
        }
        const int at = first == 0 ? dirFd : current.get();
        const int fd = openRun(at, names, first, last, last == count ? lastFlags : O_PATH);
        if (fd < 0) {
            // A rename elsewhere kept the kernel from finishing, or openat2
            // is refused: the whole path again, one name at a time.
            if (errno == EAGAIN || openat2IsRefused(at))
                return openNameByName(dirFd, names, count, lastFlags);
            return -1;
        }
        current = Descriptor(fd);
        first = last;
    }
    return current.release();
}

int openDirectoryBeneath(int dirFd, const std::vector<std::string>& names, FileIdentity& identity)
{
    Descriptor next(openBeneathByNames(dirFd, names, names.size(), 0));
    if (!next.isOpen())
        return -1;
    struct stat st;
    if (sys::fstat(next.get(), &st) != 0)
        return -1;
    const FileIdentity found = identityOf(st);
    if (identity.isKnown() && found != identity) {
        errno = ENOENT;
        return -1;
    }
    identity = found;
    return next.release();
}

int copyDirectoryFromProcessTable(int processFd, const FileIdentity& identity)
{
    Descriptor fd(copyFromProcessTable(processFd));
    if (!fd.isOpen())
        return -1;
    struct stat st;
    if (sys::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode) || identityOf(st) != identity) {
        errno = ENOENT;
        return -1;
    }
    return fd.release();
}

FileError resolutionError(int err, Target target, const QString& dosPath)
{
    if (err == ELOOP || err == EXDEV)
        err = ENOTDIR;
    return fileErrorFor(err, target, dosPath);
}

}  // namespace platform
