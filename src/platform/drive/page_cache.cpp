#include "platform/drive/page_cache.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

namespace platform {

namespace {

// cachestat(2), from Linux 6.5; the C library has no wrapper for it yet.
// The same number on every architecture.
constexpr long CachestatCall = 451;

struct CachestatRange {
    uint64_t offset;
    uint64_t length;  // 0: to the end of the file
};

struct Cachestat {
    uint64_t cached;
    uint64_t dirty;
    uint64_t writeback;
    uint64_t evicted;
    uint64_t recentlyEvicted;
};

int64_t pageSize()
{
    static const int64_t size = sysconf(_SC_PAGESIZE);
    return size;
}

int64_t quarterOfMemory()
{
    static const int64_t quarter = static_cast<int64_t>(sysconf(_SC_PHYS_PAGES)) * pageSize() / 4;
    return quarter;
}

std::atomic<int64_t> g_readOnceFrom{0};

}  // namespace

int64_t cachedPagesOf(int fd)
{
    CachestatRange whole{0, 0};
    Cachestat cache{};
    if (::syscall(CachestatCall, fd, &whole, &cache, 0) != 0)
        return -1;
    return static_cast<int64_t>(cache.cached);
}

bool isReadOnce(int fd, int64_t size)
{
    const int64_t from = g_readOnceFrom.load(std::memory_order_relaxed);
    if (size < (from > 0 ? from : quarterOfMemory()) || size <= 0)
        return false;
    // Not told (an older system, or a file this user may neither write nor
    // owns): it is read as any other.
    const int64_t cached = cachedPagesOf(fd);
    if (cached < 0)
        return false;
    const int64_t pages = (size + pageSize() - 1) / pageSize();
    return cached * 8 < pages;
}

void letGoOfPages(int fd, int64_t from, int64_t to)
{
    const int64_t start = (from + pageSize() - 1) / pageSize() * pageSize();
    const int64_t end = to / pageSize() * pageSize();
    if (end > start)
        ::posix_fadvise(fd, static_cast<off_t>(start), static_cast<off_t>(end - start), POSIX_FADV_DONTNEED);
}

namespace detail {
void setReadOnceFrom(int64_t bytes)
{
    g_readOnceFrom.store(bytes, std::memory_order_relaxed);
}
}  // namespace detail

}  // namespace platform
