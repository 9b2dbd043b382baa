// The read-ahead as the walk sees it: what it asks for on the window's
// thread, and how it takes what the workers made, waits for it, checks it,
// or makes it itself.

#include "engine/read_ahead/read_ahead.h"

#include "engine/read_ahead/read_ahead_state.h"
#include "engine/read_ahead/read_ahead_worker.h"
#include "engine/text/text_rules.h"
#include "platform/drive/descriptor.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_error.h"
#include "platform/drive/process_limits.h"
#include "platform/drive/spinning_mutex.h"
#include "platform/drive/sys_calls.h"
#include "platform/drive/worker_thread.h"

#include <QByteArray>

#include <algorithm>
#include <exception>
#include <mutex>

namespace engine {

namespace {

// How long the window's thread looks for a result before it sleeps, and
// how long it sleeps at most between two passes of the event loop.
constexpr std::chrono::microseconds SpinBeforeSleeping{50};
constexpr std::chrono::milliseconds WaitSlice{5};
// How long the end of the run waits for its workers to return; one held up
// in the system longer is left to finish alone. A Stop is seen at the next
// pass of the event loop (platform::PassInterval, a wait slice later at
// most), and the window is released within 50 ms of it with this on top.
constexpr std::chrono::milliseconds WorkersReturnWithin{20};
// Descriptors of the process's table that the workers leave to the window,
// the shell and the libraries.
constexpr size_t DescriptorsKeptFree = 48;
// Subtrees the walk went past, let go of at once under the lock once: from
// this many on when the lock is free, and whether it is or not from the
// larger number on. The walk does not stand in line behind the workers for
// it while the list is short.
constexpr size_t ForgetBatch = 16;
constexpr size_t ForgetBatchWhateverTheLock = 512;

// The window's thread's time on the workers' share, over the program's
// life: waiting for them, and listing and searching in their place. Read by
// the benchmark, which takes it from the thread's processor time to give
// what the walk itself costs a file.
std::atomic<int64_t> g_inWorkersPlaceNs{0};
thread_local int t_inWorkersPlace = 0;

// A stretch of the walk on the workers' share; one inside another counts
// once. Waiting asleep is left out: it takes no processor time.
class InWorkersPlace {
public:
    InWorkersPlace() : m_outermost(t_inWorkersPlace++ == 0)
    {
        if (m_outermost)
            m_start = Clock::now();
    }
    ~InWorkersPlace()
    {
        --t_inWorkersPlace;
        if (m_outermost) {
            const auto spent = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - m_start);
            g_inWorkersPlaceNs.fetch_add(spent.count(), std::memory_order_relaxed);
        }
    }
    InWorkersPlace(const InWorkersPlace&) = delete;
    InWorkersPlace& operator=(const InWorkersPlace&) = delete;

private:
    bool m_outermost;
    Clock::time_point m_start;
};

std::mutex g_hookLock;
ReadAhead::WorkerHook g_workerHook;
bool g_walkListsAheadUnderHook = false;

// Whether the last name of a DOS path is a host name, without making
// either from the other where both are plain ASCII.
bool namesHostFile(QStringView dosPath, std::string_view hostName)
{
    if (platform::isPlainAscii(hostName)) {
        // The path's last part, compared from its end: no back-slash is
        // looked for.
        const qsizetype length = static_cast<qsizetype>(hostName.size());
        if (dosPath.size() <= length || dosPath[dosPath.size() - length - 1] != u'\\')
            return false;
        const QStringView name = dosPath.last(length);
        for (qsizetype i = 0; i < length; ++i) {
            if (name[i].unicode() != static_cast<unsigned char>(hostName[static_cast<size_t>(i)]))
                return false;
        }
        return true;
    }
    return platform::dosNameToHost(dosPath.mid(dosPath.lastIndexOf(u'\\') + 1)) == hostName;
}

}  // namespace

std::chrono::nanoseconds walkTimeInWorkersPlace()
{
    return std::chrono::nanoseconds(g_inWorkersPlaceNs.load(std::memory_order_relaxed));
}

int searchThreads()
{
    const QByteArray setting = qgetenv("SCOUTLY_THREADS");
    bool ok = false;
    const int threads = setting.trimmed().toInt(&ok);
    if (ok && threads >= 1)
        return std::min(threads, 256);
    return platform::usableProcessors();
}

void ReadAhead::setWorkerHook(WorkerHook hook, bool walkListsAhead)
{
    const std::lock_guard lock(g_hookLock);
    g_workerHook = std::move(hook);
    g_walkListsAheadUnderHook = walkListsAhead;
}

namespace {

std::pair<ReadAhead::WorkerHook, bool> workerHook()
{
    const std::lock_guard lock(g_hookLock);
    return {g_workerHook, !g_workerHook || g_walkListsAheadUnderHook};
}

}  // namespace

ReadAhead::ReadAhead(Settings settings)
    : m_shared(std::make_shared<Shared>(std::move(settings), workerHook()))
{
    Shared& s = *m_shared;
    const int workers = std::max(0, s.settings.workers);
    // Workers that cannot have a table of their own share the process's:
    // together they hold at most half of what is free in it now.
    const size_t limit = platform::descriptorLimit();
    const size_t used = platform::openDescriptors() + DescriptorsKeptFree;
    const size_t share = limit > used ? (limit - used) / 2 : 0;
    s.placesInProcessTable = static_cast<long>(share / WorkerDirectories::MostShared);
    s.atomics.sharedPlaces.store(s.placesInProcessTable);
    s.locked.workerDone.assign(static_cast<size_t>(workers), false);
    s.locked.threads.resize(static_cast<size_t>(workers));
    s.atomics.workersLeft.store(workers);
    if (workers == 0)
        return;
    // The first worker starts the others before it works: the walk begins
    // at once instead of after every thread has started, a millisecond on
    // fifteen processors.
    s.locked.starting = true;
    try {
        std::thread first = platform::startWorkerThread([shared = m_shared, workers] {
            shared->startWorkers(1, workers, shared);
            Worker worker(shared, 0);
            worker.run();
        });
        const std::lock_guard lock(s.lock);
        s.locked.threads[0] = std::move(first);
    } catch (const std::exception&) {
        // The system gives no thread (a limit on the tasks of the user or of
        // the group the program runs in): the search goes on the window's
        // thread alone.
        const std::lock_guard lock(s.lock);
        s.locked.starting = false;
        s.atomics.workersLeft.store(0);
    }
}

ReadAhead::~ReadAhead()
{
    Shared& s = *m_shared;
    std::unique_lock lock(s.lock);
    s.atomics.cancelled.store(true);
    for (const std::shared_ptr<LargeFileWork>& large : s.locked.undecided)
        large->abandoned.store(true);
    s.workArrived.notify_all();
    // Each worker is within a chunk of returning; one held up in the system
    // longer (a read from a drive that does not answer) is left to finish
    // alone, holding what it shares with the others.
    s.workerGone.wait_for(lock, WorkersReturnWithin,
                          [&] { return !s.locked.starting && s.atomics.workersLeft.load() == 0; });
    const std::vector<bool> done = s.locked.workerDone;
    // A thread started from here on is let go of by its starter.
    std::vector<std::thread> threads = std::move(s.locked.threads);
    s.locked.threads.clear();
    s.locked.threadsTaken = true;
    lock.unlock();
    for (size_t i = 0; i < threads.size(); ++i) {
        if (!threads[i].joinable())
            continue;
        if (done[i])
            threads[i].join();
        else
            threads[i].detach();
    }
}

size_t ReadAhead::descriptorsInProcessTable() const
{
    // Counted before the workers have all begun: those not known to have a
    // table of their own may take a place in the process's.
    const Shared& s = *m_shared;
    const long sharing = static_cast<long>(std::max(0, s.settings.workers)) - s.atomics.ownTables.load();
    return static_cast<size_t>(std::clamp<long>(sharing, 0, s.placesInProcessTable)) *
           WorkerDirectories::MostShared;
}

Folder* ReadAhead::folderOf(const platform::Directory* directory) const
{
    if (!directory || directory->tag() == 0)
        return nullptr;
    const auto it = m_walk.folders.find(directory->tag());
    return it == m_walk.folders.end() ? nullptr : it->second;
}

void ReadAhead::takenSoFar(bool all)
{
    // Counted off in runs: one count of many shared with the workers costs
    // less than one for every file.
    constexpr int Run = 32;
    if (all ? m_walk.taken > 0 : ++m_walk.taken >= Run) {
        m_shared->filesTaken(m_walk.taken);
        m_walk.taken = 0;
    }
}

bool ReadAhead::waitForJob(const std::atomic<JobState>& state)
{
    const auto isDone = [&] {
        const JobState now = state.load();
        return now == JobState::Done || now == JobState::Taken;
    };
    // What no worker has begun, the walk does itself at once: waiting for
    // a worker to begin it costs more than doing it, and with few workers
    // they are seldom where the walk is.
    if (const JobState now = state.load(); now == JobState::Pending || now == JobState::Claimed)
        return false;
    // Nearly always done already: then the clock is not asked.
    if (isDone())
        return true;
    // Most work takes a worker a few microseconds: looking again for a
    // while costs less than sleeping and being woken.
    {
        const InWorkersPlace waiting;
        const Clock::time_point spinUntil = Clock::now() + SpinBeforeSleeping;
        do {
            for (int i = 0; i < 64; ++i) {
                if (isDone())
                    return true;
                platform::spinPause();
            }
        } while (Clock::now() < spinUntil);
    }
    flushForgotten();
    takenSoFar(true);
    Shared& s = *m_shared;
    std::unique_lock lock(s.lock);
    // The worker that hands this job over wakes the walk.
    s.atomics.walkAwaits.store(&state);
    struct Awaiting {
        std::atomic<const void*>& awaited;
        ~Awaiting() { awaited.store(nullptr); }
    } awaiting{s.atomics.walkAwaits};
    for (;;) {
        if (isDone())
            return true;
        s.workDone.wait_for(lock, WaitSlice);
        if (!isDone()) {
            lock.unlock();
            if (s.settings.keepAnswering)
                s.settings.keepAnswering();
            lock.lock();
        }
    }
}

bool ReadAhead::waitForListing(Folder& folder)
{
    while (!waitForJob(folder.state)) {
        // Not begun, by nobody or by the worker it was handed to behind
        // others: the walk makes it.
        for (JobState notBegun : {JobState::Pending, JobState::Claimed}) {
            if (folder.state.compare_exchange_strong(notBegun, JobState::Running))
                return true;
        }
    }
    return false;
}

void ReadAhead::enter(Folder& folder, const platform::Directory& directory)
{
    directory.setTag(folder.serial);
    m_walk.folders[folder.serial] = &folder;
    folder.entered = true;
    // Counted ahead while a worker held it; from now on it is the walk's.
    if (folder.counted) {
        folder.counted = false;
        m_shared->folderEntered(static_cast<int64_t>(folder.entryCount()));
    }
}

Folder& ReadAhead::start(const std::shared_ptr<const platform::Directory>& directory)
{
    Shared& s = *m_shared;
    auto* root = new Folder(nullptr, 0, std::string());
    root->identity = directory->identity();
    root->dosPath = directory->dosPath();
    {
        // The walks of earlier start directories are over.
        const std::lock_guard lock(s.lock);
        flushForgottenLocked();
        for (Folder* old : s.locked.roots)
            forgetLocked(*old);
        s.locked.roots = {root};
        s.locked.startSerial = root->serial;
        s.locked.startFd = directory->fd();
        s.locked.startIdentity = directory->identity();
        s.locked.otherRoots.push_back(
            std::make_unique<const std::vector<platform::FileIdentity>>(directory->otherDriveRoots()));
        s.locked.startToList = root;
        s.wakeWorkers(1);
    }
    s.deliverWakes();
    m_walk.start = directory;
    enter(*root, *directory);
    return *root;
}

std::shared_ptr<const platform::Directory> ReadAhead::open(const platform::Subdirectory& subdirectory)
{
    Folder* parent = folderOf(subdirectory.parent.get());
    if (!parent || subdirectory.index >= parent->children.size())
        return subdirectory.open();
    forgetChildrenBefore(*parent, subdirectory.index);
    Folder* folder = parent->children[subdirectory.index];
    if (!folder || folder->hostName != subdirectory.hostName)
        return subdirectory.open();
    if (folder->state.load() == JobState::Running && m_shared->walkListsAhead)
        listAheadWhileWaiting(*parent, subdirectory.index, *subdirectory.parent);
    if (waitForListing(*folder))
        return openOnWalk(*folder, subdirectory);
    // A worker made it: as it is while it is fresh, else only where the
    // name still leads to the directory it opened, unchanged since.
    if (folder->leftToWalk ||
        (!m_shared->freshness.isFresh(folder->made) && !openingHolds(*folder, *subdirectory.parent)))
        return openOnWalk(replace(*folder), subdirectory);
    if (folder->openError)
        std::rethrow_exception(folder->openError);
    if (folder->leftOut)
        return nullptr;
    std::shared_ptr<const platform::Directory> directory =
        subdirectory.parent->foundSubdirectory(subdirectory.hostName, folder->identity);
    enter(*folder, *directory);
    return directory;
}

void ReadAhead::listAheadWhileWaiting(Folder& parent, size_t index,
                                      const platform::Directory& parentDirectory)
{
    const InWorkersPlace listing;
    const Shared& s = *m_shared;
    const Folder& waited = *parent.children[index];
    const auto waiting = [&] {
        const JobState now = waited.state.load();
        return now != JobState::Done && now != JobState::Taken;
    };
    // A directory that cannot be had now (gone since it was found) is not
    // listed in: the walk meets what is below it as it would alone.
    if (parentDirectory.fd() < 0)
        return;
    // Looked for among the next few only: a worker is handed that many at
    // most, and the walk does not go far from where it is.
    constexpr size_t LookedAt = 8;
    const size_t end = std::min(parent.children.size(), index + 1 + LookedAt);
    while (waiting() && s.atomics.foldersAhead.load() < WorkQueue::MaxFoldersAhead &&
           s.atomics.entriesAhead.load() < WorkQueue::MaxEntriesAhead) {
        Folder* chosen = nullptr;
        for (size_t j = index + 1; j < end; ++j) {
            Folder* sibling = parent.children[j];
            const JobState now = sibling ? sibling->state.load() : JobState::Taken;
            if (now == JobState::Claimed)
                chosen = sibling;  // the last of those handed to the worker
            else if (now == JobState::Pending && !chosen)
                chosen = sibling;  // else the first nobody was handed
            else if (chosen && chosen->state.load() == JobState::Claimed)
                break;
        }
        if (!chosen || !listAhead(*chosen, parentDirectory))
            return;
    }
}

bool ReadAhead::listAhead(Folder& folder, const platform::Directory& parentDirectory)
{
    Shared& s = *m_shared;
    // A worker that was handed it counted it already.
    JobState was = folder.state.load();
    if ((was != JobState::Pending && was != JobState::Claimed) ||
        !folder.state.compare_exchange_strong(was, JobState::Running))
        return false;
    const std::vector<platform::FileIdentity>* otherRoots = nullptr;
    {
        const std::lock_guard lock(s.lock);
        if (was == JobState::Pending) {
            s.atomics.foldersAhead.fetch_add(1);
            folder.counted = true;
        }
        if (!s.locked.otherRoots.empty())
            otherRoots = s.locked.otherRoots.back().get();
    }
    QString dosPath;
    {
        Listed listed;
        // Published however the listing ends: one that could not be made
        // (a Stop while it was read, a failing allocation) is the walk's to
        // make when it comes to it.
        struct Publish {
            Shared& s;
            Folder& folder;
            Listed& listed;
            const QString& dosPath;
            ~Publish()
            {
                if (std::uncaught_exceptions() > 0) {
                    for (Folder* child : listed.children)
                        delete child;
                    listed = Listed();
                    listed.leftToWalk = true;
                }
                {
                    const std::lock_guard lock(s.lock);
                    s.handOver(folder, listed, dosPath, false);
                }
                s.deliverWakes();
            }
        } publish{s, folder, listed, dosPath};
        dosPath = parentDirectory.childDosPath(folder.hostName);
        const std::function<QString()> path = [&dosPath] { return dosPath; };
        listed.made = s.freshness.now();
        platform::Descriptor fd;
        try {
            const platform::OpenedSubdirectory opened = Shared::openFolder(
                parentDirectory.fd(), parentDirectory.device(), folder, otherRoots, path, listed);
            if (opened.outcome == platform::OpenedSubdirectory::Outcome::Opened)
                fd = platform::Descriptor(opened.fd);
        } catch (const platform::FileError& error) {
            Shared::keepFailure(error, listed.openError, listed);
        } catch (const std::bad_alloc&) {
            listed.openError = std::current_exception();
        }
        if (fd.isOpen())
            s.readListing(folder, fd.get(), path, s.settings.keepAnswering, listed);
    }
    return true;
}

std::shared_ptr<const platform::Directory> ReadAhead::openOnWalk(Folder& folder,
                                                                 const platform::Subdirectory& subdirectory)
{
    // Published as made by the walk however the opening ends: it reads the
    // directory itself too.
    struct Publish {
        Folder& folder;
        ~Publish() { folder.state.store(JobState::Done); }
    } publish{folder};
    folder.walkMade = true;
    folder.made = m_shared->freshness.now();
    std::shared_ptr<const platform::Directory> directory = subdirectory.open();
    folder.leftOut = !directory;
    if (directory) {
        folder.identity = directory->identity();
        enter(folder, *directory);
    }
    return directory;
}

bool ReadAhead::openingHolds(const Folder& folder, const platform::Directory& parent) const
{
    if (!folder.identity.isKnown())
        return false;
    const std::optional<platform::EntryStamp> now =
        platform::entryAt(parent.fd(), folder.hostName.c_str(), false);
    return now && now->isDirectory && now->identity == folder.identity &&
           now->version.changedNs == folder.changedNs && Freshness::predates(folder.changedNs, folder.made);
}

bool ReadAhead::listingHolds(const Folder& folder, const platform::Directory& directory) const
{
    // What a link leads to may change without the directory changing.
    if (folder.listError || !folder.contents || folder.contents->hasLinks)
        return false;
    const std::optional<platform::DirectoryStamp> now = platform::directoryStampOf(directory.fd());
    return now && now->changedNs == folder.changedNs && now->modifiedNs == folder.modifiedNs &&
           Freshness::predates(folder.changedNs, folder.made);
}

platform::DirectoryListing ReadAhead::read(const std::shared_ptr<const platform::Directory>& directory)
{
    const platform::Pause& pause = m_shared->settings.keepAnswering;
    Folder* folder = folderOf(directory.get());
    if (!folder) {
        // A start directory: listed by a worker, or here when none begins.
        folder = &start(directory);
        if (waitForListing(*folder)) {
            folder->walkMade = true;
            folder->state.store(JobState::Done);
        }
    } else if (folder->listingRead) {
        // Read once already: read again, as a directory list does.
        return platform::DirectoryListing(directory, pause);
    }
    if (!folder->walkMade && (folder->leftToWalk || (!m_shared->freshness.isFresh(folder->made) &&
                                                     !listingHolds(*folder, *directory)))) {
        // Made again here, now: what a worker read is no longer known to be
        // what is there.
        Folder& again = replace(*folder);
        again.walkMade = true;
        again.identity = directory->identity();
        again.state.store(JobState::Done);
        enter(again, *directory);
        folder = &again;
    }
    folder->listingRead = true;
    if (folder->walkMade) {
        const InWorkersPlace listingHere;
        platform::DirectoryListing listing(directory, pause);
        adoptListing(*folder, *directory, listing.contents());
        return platform::DirectoryListing(directory, listing.contents(), m_shared->settings.wildcard,
                                          folder->files);
    }
    if (folder->listError)
        std::rethrow_exception(folder->listError);
    return platform::DirectoryListing(directory, folder->contents, m_shared->settings.wildcard,
                                      folder->files);
}

void ReadAhead::adoptListing(Folder& folder, const platform::Directory& directory,
                             std::shared_ptr<const platform::ListingContents> contents)
{
    Shared& s = *m_shared;
    const int fd = directory.fd();
    folder.files =
        platform::matchFiles(contents, fd, directory.device(), s.settings.wildcard, s.settings.keepAnswering);
    std::vector<Folder*> children;
    children.reserve(contents->subdirectories.size());
    for (size_t i = 0; i < contents->subdirectories.size(); ++i) {
        const std::string_view name = contents->nameOf(contents->subdirectories[i]);
        children.push_back(new Folder(&folder, static_cast<uint32_t>(i), std::string(name)));
    }
    const size_t segmentCount =
        s.settings.textMode ? (folder.files->size() + Segment::Size - 1) / Segment::Size : 0;
    std::unique_lock lock(s.lock);
    folder.contents = std::move(contents);
    folder.children = std::move(children);
    if (segmentCount > 0) {
        folder.segments = std::make_unique<std::atomic<Segment*>[]>(segmentCount);
        folder.segmentCount = segmentCount;
    }
    s.schedule(folder);
    lock.unlock();
    s.deliverWakes();
}

Folder& ReadAhead::replace(Folder& old)
{
    Shared& s = *m_shared;
    auto* fresh = new Folder(old.parent, old.index, old.hostName);
    fresh->state.store(JobState::Running);
    std::unique_lock lock(s.lock);
    if (old.parent) {
        old.parent->children[old.index] = fresh;
    } else {
        std::replace(s.locked.roots.begin(), s.locked.roots.end(), &old, fresh);
        fresh->dosPath = old.dosPath;
        if (s.locked.startSerial == old.serial)
            s.locked.startSerial = fresh->serial;
    }
    forgetLocked(old);
    lock.unlock();
    s.deliverWakes();
    return *fresh;
}

void ReadAhead::forgetChildrenBefore(Folder& parent, size_t index)
{
    for (; parent.childrenForgotten < index; ++parent.childrenForgotten)
        m_walk.toForget.push_back({&parent, parent.childrenForgotten});
    if (m_walk.toForget.size() >= ForgetBatch)
        flushForgotten(m_walk.toForget.size() < ForgetBatchWhateverTheLock);
}

void ReadAhead::flushForgotten(bool whenFree)
{
    if (m_walk.toForget.empty())
        return;
    {
        std::unique_lock lock(m_shared->lock, std::defer_lock);
        if (whenFree) {
            if (!lock.try_lock())
                return;
        } else {
            lock.lock();
        }
        flushForgottenLocked();
    }
    m_shared->deliverWakes();
}

void ReadAhead::flushForgottenLocked()
{
    Shared& s = *m_shared;
    for (const auto& [parent, index] : m_walk.toForget) {
        Folder* child = parent->children[index];
        if (!child)
            continue;
        parent->children[index] = nullptr;
        // No worker is handed a listing the walk went past.
        if (parent->nextChild <= index) {
            s.locked.queue.remove(*parent);
            parent->nextChild = index + 1;
            s.locked.queue.queue(*parent);
        }
        forgetLocked(*child);
    }
    m_walk.toForget.clear();
}

void ReadAhead::forgetLocked(Folder& folder)
{
    m_shared->forget(folder, [this](Folder& each) {
        if (each.entered)
            m_walk.folders.erase(each.serial);
        if (m_walk.current == &each) {
            m_walk.current = nullptr;
            m_walk.currentTag = 0;
        }
    });
}

FileSearch ReadAhead::take(const platform::Directory* directory, const QString& dosPath, bool matchCase)
{
    Shared& s = *m_shared;
    // Match Case changed during the run: the work not begun uses it now.
    if (matchCase != s.atomics.useMatchCase.load(std::memory_order_relaxed))
        s.atomics.useMatchCase.store(matchCase);
    // Known by its tag, not its address: a directory let go of leaves its
    // address to the next.
    const uint64_t tag = directory ? directory->tag() : 0;
    if (tag != m_walk.currentTag || !m_walk.current) {
        m_walk.currentTag = tag;
        m_walk.current = folderOf(directory);
    }
    Folder* folder = m_walk.current;
    if (!folder || !folder->files || folder->segmentCount == 0)
        return searchOnWalk(directory, dosPath, nullptr, matchCase);
    // The next file the walk asks for, in the enumeration's order: the
    // types the text search skips are not asked for.
    const std::vector<std::string_view>& files = *folder->files;
    size_t index = folder->nextFile;
    while (index < files.size() && !namesHostFile(dosPath, files[index]))
        ++index;
    if (index == files.size())
        return searchOnWalk(directory, dosPath, nullptr, matchCase);
    folder->nextFile = index + 1;
    FileJob* job = folder->job(index);
    if (!job)
        job = &folder->makeSegment(index / Segment::Size).jobs[index % Segment::Size];
    if (job->walkAhead) {
        // Made here while the walk waited: it counts as a worker's would.
        job->walkAhead = false;
        if (!resultHolds(*job, *directory, files[index], matchCase))
            return searchOnWalk(directory, dosPath, nullptr, matchCase);
        return std::move(job->result);
    }
    // A worker is on it: the walk does the next files of the run meanwhile,
    // rather than only wait (with few workers, the walk comes to the file a
    // worker is on again and again).
    if (job->state.load() == JobState::Running) {
        if (job->inParts.load())
            helpWithParts(*job, directory, dosPath);
        searchAheadWhileWaiting(*folder, index, directory, dosPath, matchCase);
    }
    while (!waitForJob(job->state)) {
        // No worker began it: the window's thread searches it, as it would
        // with no workers at all.
        JobState pending = JobState::Pending;
        if (job->state.compare_exchange_strong(pending, JobState::Running)) {
            FileSearch result = searchOnWalk(directory, dosPath, nullptr, matchCase);
            job->state.store(JobState::Taken);
            return result;
        }
    }
    job->state.store(JobState::Taken);
    takenSoFar();
    if (job->leftToWalk || !resultHolds(*job, *directory, files[index], matchCase))
        return searchOnWalk(directory, dosPath, nullptr, matchCase);
    return std::move(job->result);
}

void ReadAhead::searchAheadWhileWaiting(Folder& folder, size_t index, const platform::Directory* directory,
                                        const QString& dosPath, bool matchCase)
{
    const InWorkersPlace searching;
    Shared& s = *m_shared;
    const std::vector<std::string_view>& files = *folder.files;
    const FileJob& awaited = *folder.job(index);
    // Within the run the worker took: its count of files ahead covers it.
    const size_t end = std::min(files.size(), (index / Segment::Size + 1) * Segment::Size);
    const qsizetype directoryLength = dosPath.lastIndexOf(u'\\') + 1;
    const auto awaitedIsDone = [&awaited] {
        const JobState now = awaited.state.load();
        return now == JobState::Done || now == JobState::Taken;
    };
    for (size_t next = index + 1; next < end && !awaitedIsDone(); ++next) {
        FileJob& job = *folder.job(next);
        if (job.state.load() != JobState::Pending)
            continue;
        QString path = dosPath.left(directoryLength);
        platform::appendHostNameAsDos(path, files[next]);
        if (isSkippedName(QStringView(path).mid(directoryLength)))
            continue;  // the walk does not ask for it
        JobState pending = JobState::Pending;
        if (!job.state.compare_exchange_strong(pending, JobState::Running))
            continue;
        job.matchCase = matchCase;
        job.made = s.freshness.now();
        bool gaveUp = false;
        const textsearch::BetweenChunks goOn = [&] {
            if (s.settings.keepAnswering)
                s.settings.keepAnswering();
            // A large file is not worth holding the walk for: once the
            // worker is done, it is left for its turn.
            gaveUp = awaitedIsDone();
            return !gaveUp;
        };
        FileSearch result = s.settings.searcher->search(directory, path, matchCase, goOn);
        if (gaveUp) {
            job.state.store(JobState::Pending);
            return;
        }
        // The walk's own already: nobody counts it ahead or off again.
        job.result = std::move(result);
        job.walkAhead = true;
        job.state.store(JobState::Taken);
    }
}

void ReadAhead::helpWithParts(const FileJob& job, const platform::Directory* directory,
                              const QString& dosPath)
{
    Shared& s = *m_shared;
    std::shared_ptr<LargeFileWork> large;
    {
        const std::lock_guard lock(s.lock);
        // One let go of with its folder may have left its place to this job.
        for (const std::shared_ptr<LargeFileWork>& each : s.locked.largeFiles) {
            if (&each->job == &job && !each->abandoned.load()) {
                large = each;
                break;
            }
        }
    }
    // A file read once is the workers' alone (below).
    if (!large || large->search.isReadOnce() || !large->search.hasPartToTake())
        return;
    const InWorkersPlace helping;
    textsearch::ChunkBuffer& buffer = s.settings.searcher->windowBuffer();
    // Opened as the walk opens any file, in the directory it holds; only the
    // very file the worker opened is searched. What fails here is the
    // worker's to meet: it searches the parts left.
    FileSearch failed;
    const std::unique_ptr<platform::ReadOnlyFile> file = openToSearch(directory, dosPath, failed);
    if (!file || !large->search.isTheFile(*file) ||
        !LargeFileSearch::suits(*file, s.settings.searcher->needle(job.matchCase), buffer))
        return;
    const std::function<bool()> goOn = [&] {
        if (s.settings.keepAnswering)
            s.settings.keepAnswering();
        return !large->abandoned.load(std::memory_order_relaxed);
    };
    s.searchParts(*large, *file, buffer, goOn);
}

bool ReadAhead::resultHolds(const FileJob& job, const platform::Directory& directory,
                            std::string_view hostName, bool matchCase) const
{
    if (job.matchCase != matchCase)
        return false;
    const FileSearch& result = job.result;
    // A hit is shown only while its file is the one that was read, as it
    // was: one removed, replaced or written to since is searched again.
    if (m_shared->freshness.isFresh(job.made) && !result.found)
        return true;
    if (result.error || result.status != platform::ReadOnlyFile::Status::Open)
        return false;
    const std::optional<platform::EntryStamp> now = platform::entryAt(directory.fd(), hostName.data(), true);
    return now && now->identity == result.identity && now->version == result.version &&
           Freshness::predates(result.version.changedNs, job.made);
}

FileSearch ReadAhead::searchOnWalk(const platform::Directory* directory, const QString& dosPath, FileJob*,
                                   bool matchCase)
{
    const InWorkersPlace searching;
    Shared& s = *m_shared;
    const textsearch::Needle& needle = s.settings.searcher->needle(matchCase);
    textsearch::ChunkBuffer& buffer = s.settings.searcher->windowBuffer();
    const textsearch::BetweenChunks keepAnswering = [&s] {
        if (s.settings.keepAnswering)
            s.settings.keepAnswering();
        return true;
    };
    FileSearch result;
    std::unique_ptr<platform::ReadOnlyFile> file = openToSearch(directory, dosPath, result);
    if (!file)
        return result;
    if (s.atomics.workersLeft.load() == 0 || !LargeFileSearch::suits(*file, needle, buffer))
        return searchOpened(*file, needle, buffer, keepAnswering);
    // A large file: the workers take parts of it too, and the window's
    // thread waits for the last of them with the window answering.
    Folder* folder = folderOf(directory);
    const QStringView name = directory ? directory->nameInThis(dosPath) : QStringView();
    if (!folder || name.isEmpty())
        folder = nullptr;  // nowhere for a worker to open it: searched here alone
    auto large = std::make_shared<LargeFileWork>(*file, needle, folder, platform::dosNameToHost(name),
                                                 dosPath, nullptr);
    large->job.state.store(JobState::Running);
    {
        const std::lock_guard lock(s.lock);
        s.locked.undecided.push_back(large);
        s.locked.largeFiles.push_back(large);
        s.wakeWorkers(static_cast<size_t>(std::max(0, s.settings.workers)));
    }
    s.deliverWakes();
    struct Abandon {
        Shared& s;
        LargeFileWork& large;
        ~Abandon()
        {
            const std::lock_guard lock(s.lock);
            large.abandoned.store(true);
            std::erase_if(s.locked.undecided, [&](const auto& each) { return each.get() == &large; });
        }
    } abandon{s, *large};
    // A file read once is the workers' alone: their pages come and go
    // under it, and the window's thread would wait for them inside a read.
    if (!large->search.isReadOnce())
        s.searchParts(*large, *file, buffer, [&keepAnswering] { return keepAnswering(); });
    waitForJob(large->job.state);
    return std::move(large->job.result);
}

}  // namespace engine
