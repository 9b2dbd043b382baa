#include "platform/drive/process_limits.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>

namespace platform {

void raiseDescriptorLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

size_t descriptorLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    return static_cast<size_t>(limit.rlim_cur);
}

size_t openDescriptors()
{
    // The calling thread's table, which is the process's unless a worker
    // has a table of its own.
    DIR* dir = ::opendir("/proc/thread-self/fd");
    if (!dir)
        return 0;
    size_t count = 0;
    while (const struct dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(dir);
    // The directory read itself holds one.
    return count > 0 ? count - 1 : 0;
}

namespace {

// The processors a CPU quota allows in one cgroup v2 directory: "max
// 100000" sets none (0), "150000 100000" one and a half, rounded up.
int quotaIn(const std::string& directory)
{
    std::ifstream in(directory + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max" || period <= 0)
        return 0;
    const long long allowed = std::stoll(quota);
    if (allowed <= 0)
        return 0;
    return static_cast<int>(std::ceil(static_cast<double>(allowed) / static_cast<double>(period)));
}

// The smallest quota of the process's cgroup and of those above it, where
// any sets one; 0 otherwise.
int quotaProcessors()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    std::string path;
    while (std::getline(in, line)) {
        if (line.rfind("0::", 0) == 0)
            path = line.substr(3);
    }
    if (path.empty() || path[0] != '/')
        return 0;
    int smallest = 0;
    for (;;) {
        const int quota = quotaIn("/sys/fs/cgroup" + (path == "/" ? std::string() : path));
        if (quota > 0 && (smallest == 0 || quota < smallest))
            smallest = quota;
        if (path == "/")
            break;
        const size_t slash = path.rfind('/');
        path = slash == 0 ? std::string("/") : path.substr(0, slash);
    }
    return smallest;
}

}  // namespace

int usableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    int count = 0;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        count = CPU_COUNT(&set);
    if (count <= 0)
        count = 1;
    int quota = 0;
    try {
        quota = quotaProcessors();
    } catch (...) {
        quota = 0;
    }
    if (quota > 0)
        count = std::min(count, quota);
    return std::max(count, 1);
}

}  // namespace platform
