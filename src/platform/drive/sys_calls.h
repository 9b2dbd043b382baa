#pragma once

#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// Every file-system call the program makes goes through these wrappers, so a
// test can make any one of them fail with a chosen errno at its N-th call
// (the fault seam). They behave exactly like the POSIX calls they wrap:
// -1 (or nullptr) and errno on failure. Outside the seam are only the probes
// of the drives' own directories (DriveTable::isReady, and the identities
// of the drive roots taken when a walk starts), the reading of
// /proc/self/mountinfo and /proc/self/fd, and the exec of a launched
// program, so that an injected failure always hits the call under test. The
// calls that give a thread a descriptor table of its own are here too, so
// that a test can have the system refuse each as a sandbox or an older
// kernel does.
namespace platform::sys {

enum class Call {
    OpenDirectory,   // openat or openat2 of a directory
    Openat2,         // openat2 itself, asked before it counts as OpenDirectory
    ReadDirectory,   // getdents64
    Stat,            // fstatat, fstat
    StatFileSystem,  // fstatfs
    OpenFile,        // openat of a file to read
    Read,            // read, pread
    Close,           // close
    Unlink,          // unlinkat
    Access,          // faccessat
    StartThread,     // a thread started to work for the window's thread
    CloseRange,      // close_range, which also unshares a descriptor table
    PidfdOpen,       // pidfd_open
    PidfdGetfd,      // pidfd_getfd
    Count
};

// O_RDONLY|O_DIRECTORY|O_CLOEXEC, plus the given flags (O_NOFOLLOW, O_PATH).
int openDirectory(int dirFd, const char* path, int flags = 0);
// openat2 with the given open flags and RESOLVE_ flags; -1 with ENOSYS
// where the kernel has no openat2. Counts as Call::Openat2 (the call
// itself, which a sandbox may refuse) and, unless that fails, as
// Call::OpenDirectory (the lookup).
int openBeneath(int dirFd, const char* path, int flags, uint64_t resolve);
long readDirectory(int fd, void* buffer, size_t size);  // getdents64
int statAt(int dirFd, const char* path, struct stat* st, int flags);
int fstat(int fd, struct stat* st);  // counts as Call::Stat
int fstatfs(int fd, struct statfs* st);
int openFile(int dirFd, const char* path, int flags);
ssize_t read(int fd, void* buffer, size_t size);
// The same, but -1 with EAGAIN where the read would wait for a disk
// (preadv2 with RWF_NOWAIT, from the current position). Counts as a read.
ssize_t readWithoutWaiting(int fd, void* buffer, size_t size);
ssize_t pread(int fd, void* buffer, size_t size, off_t offset);
int close(int fd);
int unlinkAt(int dirFd, const char* path, int flags);
int accessAt(int dirFd, const char* path, int mode, int flags);
// close_range(first, last, flags); -1 with ENOSYS where the kernel has none.
int closeRange(unsigned first, unsigned last, unsigned flags);
// pidfd_open(pid, 0): a handle on the process, close-on-exec.
int pidfdOpen(pid_t pid);
// pidfd_getfd(pidfd, fd, 0): a copy of the process's descriptor fd in the
// calling thread's table, close-on-exec.
int pidfdGetfd(int pidfd, int fd);
// Whether a worker thread about to be started is refused, as the system
// refuses one past its limit on tasks: true with errno (Call::StartThread).
bool refusesThread();

// Where the calling thread's calls go, instead of straight to the system,
// while a DeadlineScope routes them (deadline_calls.h). Each call comes as a
// function that owns all it touches (its path, its buffer), so that one
// given up on can finish alone.
class CallRouter {
public:
    virtual ~CallRouter() = default;
    // Makes the call and returns its result with its errno; -1 with
    // ETIMEDOUT where it does not answer in time. A descriptor that a call
    // given up on opens is closed when it comes.
    virtual long route(std::function<long()> call, bool opensDescriptor) = 0;
    // Closes a descriptor, at once or once the calls before it are done.
    virtual int close(int fd) = 0;
};
// Sets the calling thread's router (null for none) and returns the one
// it had; the one it has.
CallRouter* setRouter(CallRouter* router);
CallRouter* router();

// Fault injection, safe from any thread. While a plan is armed, the nth
// call (1-based) of the given kind from now on fails with err and every
// later call of that kind succeeds again. A plan with a name instead makes
// every call of the kind on that name (the path argument, or its last
// component) fail, whichever thread makes it and however often: the same
// file fails wherever the order of the calls puts it. A plan for the reads
// of a file by name fails the reads, on descriptors of that name opened
// while it is armed, that reach past fromOffset. A lasting plan fails the
// nth call and every later one of its kind, as a sandbox that refuses a
// call refuses it every time. Only one plan at a time; disarm() clears it.
struct FaultPlan {
    Call call;
    int nth;
    int err;
    std::string name = {};
    int64_t fromOffset = 0;
    // A plan by name that fails the calls of worker threads only
    // (markWorkerThread), as a resource a worker runs out of would.
    bool onWorkersOnly = false;
    bool lasting = false;
    // A plan that fails the calls of threads with a descriptor table of
    // their own only (the nth is counted over every thread's calls).
    bool inOwnTablesOnly = false;

    // The nth call of a kind and every later one fail.
    static FaultPlan fromNthOn(Call call, int nth, int err)
    {
        FaultPlan plan{call, nth, err};
        plan.lasting = true;
        return plan;
    }
};
// The calling thread works for the window's thread (reads ahead of it).
void markWorkerThread();
bool isWorkerThread();
void arm(const FaultPlan& plan);
void disarm();
// How many calls of a kind were made since the last arm() or resetCounts().
// Nothing is counted before the first of either.
long callCount(Call call);
void resetCounts();

// Arms a plan for one scope.
class ScopedFault {
public:
    explicit ScopedFault(const FaultPlan& plan) { arm(plan); }
    ~ScopedFault() { disarm(); }
    ScopedFault(const ScopedFault&) = delete;
    ScopedFault& operator=(const ScopedFault&) = delete;
};

}  // namespace platform::sys
