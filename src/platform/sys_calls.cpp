#include "platform/sys_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace platform::sys {

namespace {

constexpr size_t CallKinds = static_cast<size_t>(Call::Count);

// The counts since the last arm() or resetCounts(), and for each kind the
// count at which its call fails: 0 (never reached, counts start at 1) for
// every kind but the armed one, and 0 again once the fault has fired.
std::array<long, CallKinds> g_counts{};
std::array<long, CallKinds> g_failAt{};
int g_failErrno = 0;

// Counts the call and tells whether it is the one to fail. The fast path is
// one increment and one compare that is almost never true.
inline bool injected(Call call)
{
    const auto kind = static_cast<size_t>(call);
    if (__builtin_expect(++g_counts[kind] == g_failAt[kind], 0)) {
        g_failAt[kind] = 0;
        errno = g_failErrno;
        return true;
    }
    return false;
}

}  // namespace

int openDirectory(int dirFd, const char* path, int flags)
{
    if (injected(Call::OpenDirectory))
        return -1;
    return ::openat(dirFd, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | flags);
}

int openBeneath(int dirFd, const char* path, int flags, uint64_t resolve)
{
    if (injected(Call::OpenDirectory))
        return -1;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = resolve;
    return static_cast<int>(::syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

long readDirectory(int fd, void* buffer, size_t size)
{
    if (injected(Call::ReadDirectory))
        return -1;
    return static_cast<long>(::getdents64(fd, buffer, size));
}

int statAt(int dirFd, const char* path, struct stat* st, int flags)
{
    if (injected(Call::Stat))
        return -1;
    return ::fstatat(dirFd, path, st, flags);
}

int fstat(int fd, struct stat* st)
{
    if (injected(Call::Stat))
        return -1;
    return ::fstat(fd, st);
}

int fstatfs(int fd, struct statfs* st)
{
    if (injected(Call::StatFileSystem))
        return -1;
    return ::fstatfs(fd, st);
}

int openFile(int dirFd, const char* path, int flags)
{
    if (injected(Call::OpenFile))
        return -1;
    return ::openat(dirFd, path, flags);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (injected(Call::Read))
        return -1;
    return ::read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    if (injected(Call::Read))
        return -1;
    return ::pread(fd, buffer, size, offset);
}

int close(int fd)
{
    // Linux releases the descriptor even when close reports an error, so an
    // injected failure releases it too and a test leaks nothing.
    if (injected(Call::Close)) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return ::close(fd);
}

int unlinkAt(int dirFd, const char* path, int flags)
{
    if (injected(Call::Unlink))
        return -1;
    return ::unlinkat(dirFd, path, flags);
}

int accessAt(int dirFd, const char* path, int mode, int flags)
{
    if (injected(Call::Access))
        return -1;
    return ::faccessat(dirFd, path, mode, flags);
}

void arm(const FaultPlan& plan)
{
    disarm();
    resetCounts();
    if (plan.call == Call::Count || plan.nth < 1)
        return;
    g_failAt[static_cast<size_t>(plan.call)] = plan.nth;
    g_failErrno = plan.err;
}

void disarm()
{
    g_failAt.fill(0);
    g_failErrno = 0;
}

long callCount(Call call)
{
    if (call == Call::Count)
        return 0;
    return g_counts[static_cast<size_t>(call)];
}

void resetCounts()
{
    g_counts.fill(0);
}

}  // namespace platform::sys
