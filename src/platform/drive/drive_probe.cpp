#include "platform/drive/drive_probe.h"

#include "platform/drive/descriptor_table.h"
#include "platform/drive/kernel_calls.h"
#include "platform/drive/waiting_pass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace platform {

namespace {

std::atomic<int64_t> g_timeoutMs{DefaultProbeTimeout.count()};

// What a probe looks at, made on the prober's thread: a call on a share
// whose server has gone waits there, not on the caller's. The directory's
// identity is given what it found.
bool directoryAnswers(const std::string& hostDir, FileIdentity& identity)
{
    struct stat st;
    if (kernel::fstatat(AT_FDCWD, hostDir.c_str(), &st, 0) != 0 || !S_ISDIR(st.st_mode))
        return false;
    identity = identityOf(st);
    // A file system caches what stat tells; opening the directory asks the
    // file system itself, as the listing will.
    const int fd = kernel::openat(AT_FDCWD, hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Gone, or a file system that cannot reach its server or device; a
        // directory the user may not read, or a process out of descriptors,
        // is no less there.
        switch (errno) {
            case ENOENT:
            case ENOTDIR:
            case ENOTCONN:
            case EIO:
            case ENODEV:
            case ENXIO:
            case ENOMEDIUM:
            case ESTALE:
            case EHOSTDOWN:
            case EHOSTUNREACH:
            case ETIMEDOUT:
            case ECONNABORTED:
                return false;
            default:
                return true;
        }
    }
    kernel::close(fd);
    return true;
}

// A drive directory's probes: one thread at a time makes them, started by
// the first probe asked for. Where the thread can have a descriptor table
// of its own it is kept for the drive's later probes; otherwise it ends
// once every probe asked for has its answer. Either way the window's thread
// is soon the only one with the process's table, and each open, read and
// close it makes costs what it costs in a process of one thread (a table
// that threads share takes a lock and a count for each).
struct Prober {
    std::mutex mutex;
    std::condition_variable changed;
    std::string hostDir;
    uint64_t asked = 0;
    uint64_t answered = 0;
    bool ready = false;
    FileIdentity identity;  // as the last probe that found it there found it
    bool probing = false;   // a thread is on it, or kept for it

    void run()
    {
        // It opens by path only, and copies nothing from the window's table.
        const bool kept = takeOwnDescriptorTable(false) != DescriptorTable::Process;
        std::unique_lock lock(mutex);
        for (;;) {
            while (asked != answered) {
                const uint64_t probe = asked;
                lock.unlock();
                FileIdentity found;
                const bool answer = directoryAnswers(hostDir, found);
                lock.lock();
                ready = answer;
                if (answer)
                    identity = found;
                answered = probe;
                changed.notify_all();
            }
            if (!kept)
                break;
            changed.wait(lock, [this] { return asked != answered; });
        }
        probing = false;
    }
};

std::shared_ptr<Prober> proberFor(const std::string& hostDir)
{
    // Kept for the life of the program, like the threads that use them.
    static auto* mutex = new std::mutex;
    static auto* probers = new std::map<std::string, std::shared_ptr<Prober>>;
    const std::lock_guard lock(*mutex);
    std::shared_ptr<Prober>& prober = (*probers)[hostDir];
    if (!prober) {
        prober = std::make_shared<Prober>();
        prober->hostDir = hostDir;
    }
    return prober;
}

}  // namespace

bool probeDriveDirectory(const std::string& hostDir)
{
    const std::shared_ptr<Prober> prober = proberFor(hostDir);
    std::unique_lock lock(prober->mutex);
    // A probe under way (asked for by another thread, or one that has been
    // waiting for the server since an earlier call) answers for this one
    // too: a server that comes back answers it first.
    if (prober->asked == prober->answered) {
        ++prober->asked;
        if (prober->probing) {
            prober->changed.notify_all();
        } else {
            try {
                std::thread([prober] { prober->run(); }).detach();
                prober->probing = true;
            } catch (const std::system_error&) {
                // No thread to be had: asked here, as a plain check is.
                --prober->asked;
                lock.unlock();
                FileIdentity found;
                return directoryAnswers(hostDir, found);
            }
        }
    }
    const uint64_t probe = prober->asked;
    const auto deadline = std::chrono::steady_clock::now() + driveProbeTimeout();
    const bool answered =
        waitAnswering(lock, prober->changed, deadline, [&] { return prober->answered >= probe; });
    return answered && prober->ready;
}

FileIdentity lastProbedIdentity(const std::string& hostDir)
{
    const std::shared_ptr<Prober> prober = proberFor(hostDir);
    const std::lock_guard lock(prober->mutex);
    return prober->identity;
}

bool probeAwaitsAnswer(const std::string& hostDir)
{
    const std::shared_ptr<Prober> prober = proberFor(hostDir);
    const std::lock_guard lock(prober->mutex);
    return prober->asked != prober->answered;
}

void setDriveProbeTimeout(std::chrono::milliseconds timeout)
{
    g_timeoutMs = timeout.count();
}

std::chrono::milliseconds driveProbeTimeout()
{
    return std::chrono::milliseconds(g_timeoutMs.load());
}

}  // namespace platform
