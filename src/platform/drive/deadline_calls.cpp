#include "platform/drive/deadline_calls.h"

#include "platform/drive/drive_probe.h"
#include "platform/drive/mount_table.h"
#include "platform/drive/sys_calls.h"
#include "platform/drive/waiting_pass.h"
#include "platform/drive/worker_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// A mount's thread ends when it has had nothing to do for this long, so
// that the window's thread is soon alone with the process's descriptors
// again (each call then costs what it costs a process of one thread).
constexpr std::chrono::seconds IdleLife{1};

struct Job {
    std::function<long()> call;
    bool opensDescriptor = false;
    long result = -1;
    int err = 0;
    bool done = false;
    bool givenUp = false;
};

// The calls of one mount that can stop answering, made one at a time in
// order on a thread of the mount's.
class MountCalls final : public sys::CallRouter, public std::enable_shared_from_this<MountCalls> {
public:
    explicit MountCalls(std::string point) : m_point(std::move(point)) {}

    long route(std::function<long()> call, bool opensDescriptor) override;
    int close(int fd) override;

private:
    bool cameBack(std::unique_lock<std::mutex>& lock);
    bool startThread();
    void run();
    long waitFor(const std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock);

    const std::string m_point;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Job>> m_jobs;  // the one in hand first
    std::vector<int> m_toClose;               // closed once no call given up on is in hand
    int m_givenUp = 0;                        // calls given up on that have not come back
    bool m_threadRuns = false;
};

long MountCalls::route(std::function<long()> call, bool opensDescriptor)
{
    std::unique_lock lock(m_mutex);
    if (m_givenUp > 0 && !cameBack(lock)) {
        // The mount has not answered a call yet: nothing more is asked of it.
        errno = ETIMEDOUT;
        return -1;
    }
    auto job = std::make_shared<Job>();
    job->call = std::move(call);
    job->opensDescriptor = opensDescriptor;
    if (!m_threadRuns && !startThread()) {
        // No thread to be had: made here, as without a deadline.
        lock.unlock();
        return job->call();
    }
    m_jobs.push_back(job);
    m_changed.notify_all();
    return waitFor(job, lock);
}

int MountCalls::close(int fd)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_givenUp > 0) {
            m_toClose.push_back(fd);
            return 0;
        }
    }
    return static_cast<int>(route([fd] { return ::close(fd); }, false));
}

bool MountCalls::cameBack(std::unique_lock<std::mutex>& lock)
{
    // Where the mount answers its probe again, the call given up on is
    // about to come back too: it is waited for, within the probe's time.
    // While the probe still waits for the mount, it has not answered.
    lock.unlock();
    const bool answers = !probeAwaitsAnswer(m_point) && probeDriveDirectory(m_point);
    lock.lock();
    if (!answers)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + driveProbeTimeout();
    return waitAnswering(lock, m_changed, deadline, [this] { return m_givenUp == 0; });
}

bool MountCalls::startThread()
{
    try {
        startWorkerThread([self = shared_from_this()] { self->run(); }).detach();
    } catch (const std::system_error&) {
        return false;
    }
    m_threadRuns = true;
    return true;
}

long MountCalls::waitFor(const std::shared_ptr<Job>& job, std::unique_lock<std::mutex>& lock)
{
    const auto done = [&job] { return job->done; };
    for (;;) {
        const auto deadline = std::chrono::steady_clock::now() + driveProbeTimeout();
        if (waitAnswering(lock, m_changed, deadline, done))
            break;
        // A slow call, or a mount that does not answer at all: its probe,
        // which asks it afresh, tells which.
        lock.unlock();
        const bool answers = !probeAwaitsAnswer(m_point) && probeDriveDirectory(m_point);
        lock.lock();
        if (job->done)
            break;
        if (!answers) {
            job->givenUp = true;
            ++m_givenUp;
            errno = ETIMEDOUT;
            return -1;
        }
    }
    errno = job->err;
    return job->result;
}

void MountCalls::run()
{
    ::pthread_setname_np(::pthread_self(), "scoutly-calls");
    std::unique_lock lock(m_mutex);
    for (;;) {
        while (!m_toClose.empty() && m_givenUp == 0) {
            const int fd = m_toClose.back();
            m_toClose.pop_back();
            lock.unlock();
            ::close(fd);
            lock.lock();
        }
        if (m_jobs.empty()) {
            const bool more =
                m_changed.wait_for(lock, IdleLife, [this] { return !m_jobs.empty() || !m_toClose.empty(); });
            if (!more) {
                m_threadRuns = false;
                return;
            }
            continue;
        }
        const std::shared_ptr<Job> job = m_jobs.front();
        lock.unlock();
        errno = 0;
        const long result = job->call();
        const int err = errno;
        lock.lock();
        m_jobs.pop_front();
        job->result = result;
        job->err = err;
        job->done = true;
        if (job->givenUp) {
            --m_givenUp;
            // Nobody takes what it opened.
            if (job->opensDescriptor && result >= 0)
                ::close(static_cast<int>(result));
        }
        m_changed.notify_all();
    }
}

// Each mount's calls, kept for the life of the program like their threads.
std::shared_ptr<MountCalls> callsOf(const std::string& point)
{
    static auto* mutex = new std::mutex;
    static auto* calls = new std::map<std::string, std::shared_ptr<MountCalls>>;
    const std::lock_guard lock(*mutex);
    std::shared_ptr<MountCalls>& entry = (*calls)[point];
    if (!entry)
        entry = std::make_shared<MountCalls>(point);
    return entry;
}

// What the calling thread knows of the mounts: the table as last read, and
// the devices that can stop answering with their mount points.
struct KnownMounts {
    bool read = false;
    std::vector<Mount> mounts;
    std::unordered_map<dev_t, std::string> canStop;
};
thread_local KnownMounts t_known;

const KnownMounts& known()
{
    if (!t_known.read)
        learnMounts();
    return t_known;
}

// Whether a mount was made or taken away since the calling thread last
// asked: the kernel flags the mount table then.
bool mountTableChanged()
{
    thread_local const int table = ::open("/proc/self/mounts", O_RDONLY | O_CLOEXEC);
    if (table < 0)
        return true;
    pollfd changed{table, POLLPRI, 0};
    return ::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR)) != 0;
}

// The same as known(), read again where the table changed: for a lookup
// by path, which happens where the user acts.
const KnownMounts& knownNow()
{
    if (!t_known.read || mountTableChanged())
        learnMounts();
    return t_known;
}

}  // namespace

void learnMounts()
{
    KnownMounts fresh;
    fresh.read = true;
    fresh.mounts = readMountTable();
    for (const Mount& mount : fresh.mounts) {
        if (canStopAnswering(mount.type))
            fresh.canStop.emplace(mount.device, mount.point);
    }
    t_known = std::move(fresh);
}

bool knowsMountsThatCanStopAnswering()
{
    return !known().canStop.empty();
}

bool deviceCanStopAnswering(dev_t device)
{
    return known().canStop.count(device) != 0;
}

const std::vector<Mount>& knownMounts()
{
    return known().mounts;
}

DeadlineScope::DeadlineScope(dev_t device)
{
    if (!hasWaitingPass())
        return;
    const KnownMounts& mounts = known();
    // Nothing to route, and nothing routed around it: nothing to do (the
    // scope of every file a search opens).
    if (mounts.canStop.empty() && !sys::router())
        return;
    const auto it = mounts.canStop.find(device);
    routeTo(it == mounts.canStop.end() ? std::string() : it->second);
}

DeadlineScope::DeadlineScope(ByPath path)
{
    if (!hasWaitingPass())
        return;
    const Mount* const mount = mountThatCanStopAnswering(knownNow().mounts, path.hostPath);
    routeTo(mount ? mount->point : std::string());
}

void DeadlineScope::routeTo(const std::string& mountPoint)
{
    // A scope on a mount that answers routes nothing, also where one on a
    // mount that can stop answering is around it.
    m_previous = sys::setRouter(mountPoint.empty() ? nullptr : callsOf(mountPoint).get());
    m_routes = !mountPoint.empty();
    m_installed = true;
}

DeadlineScope::~DeadlineScope()
{
    if (m_installed)
        sys::setRouter(m_previous);
}

bool pathAnswers(const std::string& hostPath)
{
    const Mount* const mount = mountThatCanStopAnswering(knownNow().mounts, hostPath);
    return !mount || probeDriveDirectory(mount->point);
}

bool runWithDeadline(const std::string& hostPath, std::function<void()> work)
{
    const Mount* const mount =
        hasWaitingPass() ? mountThatCanStopAnswering(knownNow().mounts, hostPath) : nullptr;
    if (!mount) {
        work();
        return true;
    }
    const long result = callsOf(mount->point)
                            ->route(
                                [work = std::move(work)] {
                                    work();
                                    return 0L;
                                },
                                false);
    return result == 0;
}

}  // namespace platform
