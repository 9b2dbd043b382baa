#pragma once

#include <cstdint>
#include <string>

// Whether the first page of a file is in memory, told by mincore() on a
// mapping: nothing is read or asked for, as even a read that would not
// wait starts one.
bool startInMemory(const std::string& path);

// Writes a file's bytes to the disk and drops them from memory; false where
// the file system keeps them (one in memory only). Pages just written may
// still wait in another processor's batch, where the kernel does not drop
// them, so it asks again for a while.
bool dropFromMemory(const std::string& path);

// How many pages of a file the page cache holds, as the system tells
// (cachestat); -1 where it does not.
int64_t cachedPages(const std::string& path);

// Files from this length on are read once (platform/page_cache.h) for as
// long as it lives.
class ScopedReadOnceFrom {
public:
    explicit ScopedReadOnceFrom(int64_t bytes);
    ~ScopedReadOnceFrom();
    ScopedReadOnceFrom(const ScopedReadOnceFrom&) = delete;
    ScopedReadOnceFrom& operator=(const ScopedReadOnceFrom&) = delete;
};
