#pragma once

#include <cstdint>

namespace platform {

// A search reads each file once. A file larger than a quarter of the
// machine's memory cannot stay in the page cache anyway, and reading it
// through would push out everything else there: the user's other files and
// the window's own code, which then comes back from the disk while the
// window waits. Such a file, when next to nothing of it is cached yet, is
// read once: the pages its reads bring in are let go of behind them. A file
// that is in use (an eighth of it or more cached), and a file whose cache
// the system does not tell this user about, is read as any other.
bool isReadOnce(int fd, int64_t size);

// How many pages of the file the page cache holds, as the system tells
// (cachestat, Linux 6.5 on); -1 where it does not tell this user.
int64_t cachedPagesOf(int fd);

// The page cache holds a file in pieces of up to a few megabytes (large
// folios), each let go of only when all of it is asked to be: what is let
// go of goes from one multiple of this to another.
inline constexpr int64_t PageCacheBlock = int64_t{8} << 20;
// The start of the block that holds offset.
inline int64_t pageCacheBlockOf(int64_t offset)
{
    return offset / PageCacheBlock * PageCacheBlock;
}

// Lets go of the page cache of a file in [from, to): the whole pages in it.
void letGoOfPages(int fd, int64_t from, int64_t to);

namespace detail {
// Tests: the length from which a file can be read once (0: a quarter of the
// machine's memory, as in use).
void setReadOnceFrom(int64_t bytes);
}  // namespace detail

}  // namespace platform
