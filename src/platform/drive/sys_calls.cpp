#include "platform/drive/sys_calls.h"

#include "platform/drive/descriptor_table.h"
#include "platform/drive/kernel_calls.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace platform::sys {

namespace {

constexpr size_t CallKinds = static_cast<size_t>(Call::Count);

// Nothing is watched until a test counts or arms: the calls of the program
// then cost one load that never changes.
std::atomic<bool> g_watching{false};
// The counts since the last arm() or resetCounts(), and for each kind the
// count at which its call fails: 0 (never reached, counts start at 1) for
// every kind but the armed one, and 0 again once the fault has fired.
std::array<std::atomic<long>, CallKinds> g_counts{};
std::array<std::atomic<long>, CallKinds> g_failAt{};
// For a lasting plan, the count from which every call of its kind fails;
// 0 for every other kind.
std::array<std::atomic<long>, CallKinds> g_failFrom{};
std::atomic<int> g_failErrno{0};
std::atomic<bool> g_inOwnTablesOnly{false};
// A plan by name, read under its lock. Never destroyed: a worker that was
// left to finish alone may still make a call while the program ends.
struct NamePlan {
    std::mutex lock;
    bool byName = false;
    bool onWorkersOnly = false;
    Call call = Call::Count;
    std::string name;
    int64_t fromOffset = 0;
    // The descriptors of the named file opened while a plan for its reads
    // is armed: a read has a descriptor, not a name. A worker with a table
    // of its own numbers its descriptors apart, so each is kept with its
    // table.
    std::set<std::pair<unsigned, int>> namedFiles;
};
alignas(NamePlan) unsigned char g_planStorage[sizeof(NamePlan)];
NamePlan& g_plan = *::new (g_planStorage) NamePlan;
std::mutex& g_nameLock = g_plan.lock;
bool& g_byName = g_plan.byName;
bool& g_onWorkersOnly = g_plan.onWorkersOnly;
Call& g_nameCall = g_plan.call;
std::string& g_name = g_plan.name;
int64_t& g_fromOffset = g_plan.fromOffset;
std::set<std::pair<unsigned, int>>& g_namedFiles = g_plan.namedFiles;
thread_local bool t_worker = false;

std::pair<unsigned, int> inTable(int fd)
{
    return {descriptorTableId(), fd};
}

bool namesTheFile(const char* path, const std::string& name)
{
    if (!path)
        return false;
    const char* slash = std::strrchr(path, '/');
    return name == (slash ? slash + 1 : path);
}

bool injectedWatched(Call call, const char* path)
{
    const auto kind = static_cast<size_t>(call);
    const long count = g_counts[kind].fetch_add(1, std::memory_order_relaxed) + 1;
    if (g_inOwnTablesOnly.load(std::memory_order_relaxed) && descriptorTableId() == 0)
        return false;
    const long failFrom = g_failFrom[kind].load(std::memory_order_relaxed);
    if (failFrom != 0 && count >= failFrom) {
        errno = g_failErrno.load(std::memory_order_relaxed);
        return true;
    }
    long failAt = g_failAt[kind].load(std::memory_order_relaxed);
    if (failAt != 0 && count == failAt &&
        g_failAt[kind].compare_exchange_strong(failAt, 0, std::memory_order_relaxed)) {
        errno = g_failErrno.load(std::memory_order_relaxed);
        return true;
    }
    const std::lock_guard lock(g_nameLock);
    if (g_byName && g_nameCall == call && namesTheFile(path, g_name) && (!g_onWorkersOnly || t_worker)) {
        errno = g_failErrno.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

// Counts the call and tells whether it is the one to fail.
inline bool injected(Call call, const char* path = nullptr)
{
    if (__builtin_expect(!g_watching.load(std::memory_order_relaxed), 1))
        return false;
    return injectedWatched(call, path);
}

// The same for a read of size bytes at offset.
bool injectedRead(int fd, int64_t offset, size_t size)
{
    if (__builtin_expect(!g_watching.load(std::memory_order_relaxed), 1))
        return false;
    if (injectedWatched(Call::Read, nullptr))
        return true;
    const std::lock_guard lock(g_nameLock);
    if (g_byName && g_nameCall == Call::Read && g_namedFiles.count(inTable(fd)) != 0 &&
        offset + static_cast<int64_t>(size) > g_fromOffset) {
        errno = g_failErrno.load(std::memory_order_relaxed);
        return true;
    }
    return false;
}

// Notes a descriptor opened for the named file of a plan for reads.
void noteOpened(int fd, const char* path)
{
    if (fd < 0 || !g_watching.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(g_nameLock);
    if (g_byName && g_nameCall == Call::Read && namesTheFile(path, g_name))
        g_namedFiles.insert(inTable(fd));
}

void noteClosed(int fd)
{
    if (!g_watching.load(std::memory_order_relaxed))
        return;
    const std::lock_guard lock(g_nameLock);
    g_namedFiles.erase(inTable(fd));
}

// The router of the calling thread while a DeadlineScope routes its calls.
thread_local CallRouter* t_router = nullptr;

// A call the router makes: what it touches copied into it.
template <typename Call>
long routed(Call call, bool opensDescriptor = false)
{
    return t_router->route(std::function<long()>(std::move(call)), opensDescriptor);
}

// A call that fills in a result the caller gives: filled in a copy that
// the routed call owns, and copied back once it is there.
template <typename Result, typename Call>
int routedInto(Result* result, Call call)
{
    auto out = std::make_shared<Result>();
    const long got = routed([out, call] { return call(out.get()); });
    if (got == 0)
        *result = *out;
    return static_cast<int>(got);
}

// The same for bytes read into the caller's buffer.
template <typename Call>
ssize_t routedRead(void* buffer, size_t size, Call call)
{
    auto bytes = std::make_shared<std::vector<char>>(size);
    const long got = routed([bytes, call] { return static_cast<long>(call(bytes->data(), bytes->size())); });
    if (got > 0)
        std::memcpy(buffer, bytes->data(), static_cast<size_t>(got));
    return static_cast<ssize_t>(got);
}

int openat2(int dirFd, const char* path, const open_how& how)
{
    return static_cast<int>(::syscall(SYS_openat2, dirFd, path, &how, sizeof how));
}

}  // namespace

CallRouter* setRouter(CallRouter* router)
{
    CallRouter* const before = t_router;
    t_router = router;
    return before;
}

CallRouter* router()
{
    return t_router;
}

int openDirectory(int dirFd, const char* path, int flags)
{
    if (injected(Call::OpenDirectory, path))
        return -1;
    flags |= O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    if (t_router) {
        return static_cast<int>(routed(
            [dirFd, p = std::string(path), flags] { return kernel::openat(dirFd, p.c_str(), flags); }, true));
    }
    return kernel::openat(dirFd, path, flags);
}

int openBeneath(int dirFd, const char* path, int flags, uint64_t resolve)
{
    if (__builtin_expect(g_watching.load(std::memory_order_relaxed), 0) &&
        (injectedWatched(Call::Openat2, path) || injectedWatched(Call::OpenDirectory, path)))
        return -1;
    open_how how{};
    how.flags = static_cast<uint64_t>(flags);
    how.resolve = resolve;
    if (t_router)
        return static_cast<int>(
            routed([dirFd, p = std::string(path), how] { return openat2(dirFd, p.c_str(), how); }, true));
    return openat2(dirFd, path, how);
}

long readDirectory(int fd, void* buffer, size_t size)
{
    if (injected(Call::ReadDirectory))
        return -1;
    if (t_router)
        return routedRead(buffer, size, [fd](char* bytes, size_t n) { return ::getdents64(fd, bytes, n); });
    return static_cast<long>(::getdents64(fd, buffer, size));
}

int statAt(int dirFd, const char* path, struct stat* st, int flags)
{
    if (injected(Call::Stat, path))
        return -1;
    if (t_router) {
        return routedInto(st, [dirFd, p = std::string(path), flags](struct stat* out) {
            return kernel::fstatat(dirFd, p.c_str(), out, flags);
        });
    }
    return kernel::fstatat(dirFd, path, st, flags);
}

int fstat(int fd, struct stat* st)
{
    if (injected(Call::Stat))
        return -1;
    if (t_router)
        return routedInto(st, [fd](struct stat* out) { return kernel::fstat(fd, out); });
    return kernel::fstat(fd, st);
}

int fstatfs(int fd, struct statfs* st)
{
    if (injected(Call::StatFileSystem))
        return -1;
    if (t_router)
        return routedInto(st, [fd](struct statfs* out) { return ::fstatfs(fd, out); });
    return ::fstatfs(fd, st);
}

int openFile(int dirFd, const char* path, int flags)
{
    if (injected(Call::OpenFile, path))
        return -1;
    const int fd = t_router
                       ? static_cast<int>(routed([dirFd, p = std::string(path),
                                                  flags] { return kernel::openat(dirFd, p.c_str(), flags); },
                                                 true))
                       : kernel::openat(dirFd, path, flags);
    noteOpened(fd, path);
    return fd;
}

ssize_t readWithoutWaiting(int fd, void* buffer, size_t size)
{
    if (g_watching.load(std::memory_order_relaxed) && injectedRead(fd, ::lseek(fd, 0, SEEK_CUR), size))
        return -1;
    const auto readSome = [fd](char* bytes, size_t n) {
        struct iovec one {
            bytes, n
        };
        return kernel::preadv2(fd, &one, 1, -1, RWF_NOWAIT);
    };
    if (t_router)
        return routedRead(buffer, size, readSome);
    return readSome(static_cast<char*>(buffer), size);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    if (g_watching.load(std::memory_order_relaxed) && injectedRead(fd, ::lseek(fd, 0, SEEK_CUR), size))
        return -1;
    if (t_router)
        return routedRead(buffer, size, [fd](char* bytes, size_t n) { return kernel::read(fd, bytes, n); });
    return kernel::read(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    if (injectedRead(fd, offset, size))
        return -1;
    if (t_router) {
        return routedRead(buffer, size, [fd, offset](char* bytes, size_t n) {
            return kernel::pread(fd, bytes, n, offset);
        });
    }
    return kernel::pread(fd, buffer, size, offset);
}

int closeRange(unsigned first, unsigned last, unsigned flags)
{
    if (injected(Call::CloseRange))
        return -1;
#if defined(SYS_close_range)
    return static_cast<int>(::syscall(SYS_close_range, first, last, flags));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int pidfdOpen(pid_t pid)
{
    if (injected(Call::PidfdOpen))
        return -1;
#if defined(SYS_pidfd_open)
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0U));
#else
    errno = ENOSYS;
    return -1;
#endif
}

int pidfdGetfd(int pidfd, int fd)
{
    if (injected(Call::PidfdGetfd))
        return -1;
#if defined(SYS_pidfd_getfd)
    return static_cast<int>(::syscall(SYS_pidfd_getfd, pidfd, fd, 0U));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool refusesThread()
{
    return injected(Call::StartThread);
}

int close(int fd)
{
    // Linux releases the descriptor even when close reports an error, so an
    // injected failure releases it too and a test leaks nothing.
    noteClosed(fd);
    if (injected(Call::Close)) {
        const int err = errno;
        t_router ? t_router->close(fd) : kernel::close(fd);
        errno = err;
        return -1;
    }
    return t_router ? t_router->close(fd) : kernel::close(fd);
}

int unlinkAt(int dirFd, const char* path, int flags)
{
    if (injected(Call::Unlink, path))
        return -1;
    if (t_router)
        return static_cast<int>(
            routed([dirFd, p = std::string(path), flags] { return ::unlinkat(dirFd, p.c_str(), flags); }));
    return ::unlinkat(dirFd, path, flags);
}

int accessAt(int dirFd, const char* path, int mode, int flags)
{
    if (injected(Call::Access, path))
        return -1;
    if (t_router) {
        return static_cast<int>(routed([dirFd, p = std::string(path), mode, flags] {
            return ::faccessat(dirFd, p.c_str(), mode, flags);
        }));
    }
    return ::faccessat(dirFd, path, mode, flags);
}

void arm(const FaultPlan& plan)
{
    disarm();
    resetCounts();
    if (plan.call == Call::Count)
        return;
    g_failErrno.store(plan.err, std::memory_order_relaxed);
    g_inOwnTablesOnly.store(plan.inOwnTablesOnly, std::memory_order_relaxed);
    if (!plan.name.empty()) {
        const std::lock_guard lock(g_nameLock);
        g_byName = true;
        g_onWorkersOnly = plan.onWorkersOnly;
        g_nameCall = plan.call;
        g_name = plan.name;
        g_fromOffset = plan.fromOffset;
    } else if (plan.nth >= 1 && plan.lasting) {
        g_failFrom[static_cast<size_t>(plan.call)].store(plan.nth, std::memory_order_relaxed);
    } else if (plan.nth >= 1) {
        g_failAt[static_cast<size_t>(plan.call)].store(plan.nth, std::memory_order_relaxed);
    }
}

void markWorkerThread()
{
    t_worker = true;
}

bool isWorkerThread()
{
    return t_worker;
}

void disarm()
{
    for (std::atomic<long>& failAt : g_failAt)
        failAt.store(0, std::memory_order_relaxed);
    for (std::atomic<long>& failFrom : g_failFrom)
        failFrom.store(0, std::memory_order_relaxed);
    g_inOwnTablesOnly.store(false, std::memory_order_relaxed);
    const std::lock_guard lock(g_nameLock);
    g_byName = false;
    g_name.clear();
    g_namedFiles.clear();
}

long callCount(Call call)
{
    if (call == Call::Count)
        return 0;
    return g_counts[static_cast<size_t>(call)].load(std::memory_order_relaxed);
}

void resetCounts()
{
    for (std::atomic<long>& count : g_counts)
        count.store(0, std::memory_order_relaxed);
    g_watching.store(true, std::memory_order_relaxed);
}

}  // namespace platform::sys
