#include "platform/drive/descriptor_table.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<unsigned> g_tables{0};
thread_local unsigned t_table = 0;
// A handle on the process, in the thread's own table, to copy from.
thread_local int t_process = -1;

}  // namespace

bool takeOwnDescriptorTable()
{
    if (t_table != 0)
        return true;
#if defined(SYS_close_range) && defined(SYS_pidfd_open) && defined(SYS_pidfd_getfd)
    // Unshared and emptied in one call: the copies of the process's
    // descriptors are closed in the new table only.
    if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_UNSHARE) != 0)
        return false;
    t_table = ++g_tables;
    t_process = static_cast<int>(::syscall(SYS_pidfd_open, ::getpid(), 0U));
    return true;
#else
    errno = ENOSYS;
    return false;
#endif
}

bool hasOwnDescriptorTable()
{
    return t_table != 0;
}

unsigned descriptorTableId()
{
    return t_table;
}

int copyFromProcessTable(int fd)
{
    if (t_table == 0)
        return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
#if defined(SYS_pidfd_getfd)
    if (t_process < 0) {
        errno = ENOSYS;
        return -1;
    }
    // The copy is close-on-exec, as every descriptor the program opens.
    return static_cast<int>(::syscall(SYS_pidfd_getfd, t_process, fd, 0U));
#else
    errno = ENOSYS;
    return -1;
#endif
}

}  // namespace platform
