#include "platform/drive/descriptor_table.h"

#include "platform/drive/descriptor.h"
#include "platform/drive/sys_calls.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<unsigned> g_tables{0};
thread_local unsigned t_table = 0;
// A handle on the process, in the thread's own table, to copy from.
thread_local int t_process = -1;

// Whether the system lets a thread of this process copy descriptors from
// the process's table: a handle on the process, and a copy through it of
// that very handle. Asked in the process's table, where a refusal leaves
// the thread as it was; both are closed again.
bool copyingIsAllowed()
{
    const Descriptor process(sys::pidfdOpen(::getpid()));
    if (!process.isOpen())
        return false;
    const Descriptor copy(sys::pidfdGetfd(process.get(), process.get()));
    return copy.isOpen();
}

}  // namespace

DescriptorTable takeOwnDescriptorTable(bool toCopyInto)
{
    if (t_table != 0)
        return !toCopyInto || t_process >= 0 ? DescriptorTable::Own : DescriptorTable::CutOff;
    if (toCopyInto && !copyingIsAllowed())
        return DescriptorTable::Process;
    // Unshared and emptied in one call: the copies of the process's
    // descriptors are closed in the new table only.
    if (sys::closeRange(3, ~0U, CLOSE_RANGE_UNSHARE) != 0)
        return DescriptorTable::Process;
    t_table = ++g_tables;
    if (!toCopyInto)
        return DescriptorTable::Own;
    // The handle is taken again in the new table: one taken before would be
    // left open in the process's table too, where this thread can no longer
    // close it.
    t_process = sys::pidfdOpen(::getpid());
    return t_process >= 0 ? DescriptorTable::Own : DescriptorTable::CutOff;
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
    if (t_process < 0) {
        errno = ENOSYS;
        return -1;
    }
    // The copy is close-on-exec, as every descriptor the program opens.
    return sys::pidfdGetfd(t_process, fd);
}

}  // namespace platform
