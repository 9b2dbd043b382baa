#pragma once

#include "platform/drive/descriptor_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

// The calls on descriptors that a thread with a table of its own makes
// (descriptor_table.h), as the C library makes them. Under ThreadSanitizer,
// which keeps one model of the descriptors for the whole process, such a
// thread asks the kernel directly: its numbers are its own, and the model
// would take one number reused in two tables for one descriptor that two
// threads race on. Everywhere else these are the C library's calls.
namespace platform::kernel {

#if defined(__SANITIZE_THREAD__)
inline bool direct()
{
    return hasOwnDescriptorTable();
}
#else
constexpr bool direct()
{
    return false;
}
#endif

inline int openat(int dirFd, const char* path, int flags)
{
    if (direct())
        return static_cast<int>(::syscall(SYS_openat, dirFd, path, flags, 0));
    return ::openat(dirFd, path, flags);
}

inline int close(int fd)
{
    if (direct())
        return static_cast<int>(::syscall(SYS_close, fd));
    return ::close(fd);
}

inline int fstat(int fd, struct stat* st)
{
    if (direct())
        return static_cast<int>(::syscall(SYS_newfstatat, fd, "", st, AT_EMPTY_PATH));
    return ::fstat(fd, st);
}

inline int fstatat(int dirFd, const char* path, struct stat* st, int flags)
{
    if (direct())
        return static_cast<int>(::syscall(SYS_newfstatat, dirFd, path, st, flags));
    return ::fstatat(dirFd, path, st, flags);
}

inline ssize_t read(int fd, void* buffer, size_t size)
{
    if (direct())
        return ::syscall(SYS_read, fd, buffer, size);
    return ::read(fd, buffer, size);
}

inline ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    if (direct())
        return ::syscall(SYS_pread64, fd, buffer, size, offset);
    return ::pread(fd, buffer, size, offset);
}

inline ssize_t preadv2(int fd, const struct iovec* vectors, int count, off_t offset, int flags)
{
    if (direct())
        return ::syscall(SYS_preadv2, fd, vectors, count, offset, 0, flags);
    return ::preadv2(fd, vectors, count, offset, flags);
}

}  // namespace platform::kernel
