#include "support/page_cache.h"

#include "platform/drive/page_cache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <thread>

bool startInMemory(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    void* map = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        return false;
    unsigned char resident = 0;
    const bool known = ::mincore(map, static_cast<size_t>(page), &resident) == 0;
    ::munmap(map, static_cast<size_t>(page));
    return known && (resident & 1) != 0;
}

bool dropFromMemory(const std::string& path)
{
    for (int tries = 0; tries < 50; ++tries) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        ::fsync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
        if (!startInMemory(path))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

int64_t cachedPages(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int64_t cached = platform::cachedPagesOf(fd);
    ::close(fd);
    return cached;
}

ScopedReadOnceFrom::ScopedReadOnceFrom(int64_t bytes)
{
    platform::detail::setReadOnceFrom(bytes);
}

ScopedReadOnceFrom::~ScopedReadOnceFrom()
{
    platform::detail::setReadOnceFrom(0);
}
