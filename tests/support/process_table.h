#pragma once

#include "platform/drive/descriptor_table.h"

#include <dirent.h>

#include <cstddef>

// How many descriptors the process's table holds, asked from any thread,
// one with a table of its own too: /proc/self is the process's first
// thread, whose table is the process's. (platform::openDescriptors counts
// the calling thread's table.)
inline size_t processTableSize()
{
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir)
        return 0;
    size_t count = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    // The directory read itself is in the table where it was opened.
    return platform::hasOwnDescriptorTable() ? count : count - 1;
}
