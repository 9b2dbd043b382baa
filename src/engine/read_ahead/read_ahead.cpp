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
    {
        const Hold hold(s.lock);
        hold(s.locked).workerDone.assign(static_cast<size_t>(workers), false);
        hold(s.locked).threads.resize(static_cast<size_t>(workers));
        // The first worker starts the others before it works: the walk
        // begins at once instead of after every thread has started, a
        // millisecond on fifteen processors.
        hold(s.locked).starting = workers > 0;
    }
    s.atomics.workersLeft.store(workers);
    if (workers == 0)
        return;
    try {
        std::thread first = platform::startWorkerThread([shared = m_shared, workers] {
            shared->startWorkers(1, workers, shared);
            Worker worker(shared, 0);
            worker.run();
        });
        const Hold hold(s.lock);
        hold(s.locked).threads[0] = std::move(first);
    } catch (const std::exception&) {
        // The system gives no thread (a limit on the tasks of the user or of
        // the group the program runs in): the search goes on the window's
        // thread alone.
        const Hold hold(s.lock);
        hold(s.locked).starting = false;
        s.atomics.workersLeft.store(0);
    }
}

ReadAhead::~ReadAhead()
{
    Shared& s = *m_shared;
    Hold hold(s.lock);
    Shared::UnderLock& l = hold(s.locked);
    s.atomics.cancelled.store(true);
    for (const std::shared_ptr<LargeFileWork>& large : l.undecided)
        large->abandoned.store(true);
    s.workArrived.notify_all();
    // Each worker is within a chunk of returning; one held up in the system
    // longer (a read from a drive that does not answer) is left to finish
    // alone, holding what it shares with the others.
    s.workerGone.wait_for(hold, WorkersReturnWithin,
                          [&] { return !hold(s.locked).starting && s.atomics.workersLeft.load() == 0; });
    const std::vector<bool> done = l.workerDone;
    // A thread started from here on is let go of by its starter.
    std::vector<std::thread> threads = std::move(l.threads);
    l.threads.clear();
    l.threadsTaken = true;
    hold.unlock();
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

bool ReadAhead::waitForJob(const Job& job)
{
    // What no worker has begun, the walk does itself at once: waiting for
    // a worker to begin it costs more than doing it, and with few workers
    // they are seldom where the walk is.
    if (job.isNotBegun())
        return false;
    // Nearly always done already: then the clock is not asked.
    if (job.isDone())
        return true;
    // Most work takes a worker a few microseconds: looking again for a
    // while costs less than sleeping and being woken.
    {
        const InWorkersPlace waiting;
        const Clock::time_point spinUntil = Clock::now() + SpinBeforeSleeping;
        do {
            for (int i = 0; i < 64; ++i) {
                if (job.isDone())
                    return true;
                platform::spinPause();
            }
        } while (Clock::now() < spinUntil);
    }
    flushForgotten();
    takenSoFar(true);
    Shared& s = *m_shared;
    Hold hold(s.lock);
    // The worker that hands this job over wakes the walk.
    s.atomics.walkAwaits.store(job.address());
    struct Awaiting {
        std::atomic<const void*>& awaited;
        ~Awaiting() { awaited.store(nullptr); }
    } awaiting{s.atomics.walkAwaits};
    for (;;) {
        if (job.isDone())
            return true;
        s.workDone.wait_for(hold, WaitSlice);
        if (!job.isDone()) {
            hold.unlock();
            if (s.settings.keepAnswering)
                s.settings.keepAnswering();
            hold.lock();
        }
    }
}

bool ReadAhead::waitForListing(Folder& folder)
{
    // Not begun, by nobody or by the worker it was handed to behind others:
    // the walk makes it.
    while (!waitForJob(folder.job)) {
        if (folder.job.takeUp())
            return true;
    }
    return false;
}

void ReadAhead::enter(Folder& folder, const platform::Directory& directory)
{
    directory.setTag(folder.serial);
    m_walk.folders[folder.serial] = &folder;
    folder.entered.store(true, std::memory_order_relaxed);
    // Counted ahead while a worker held it; from now on it is the walk's.
    if (folder.counted.exchange(false))
        m_shared->folderEntered(static_cast<int64_t>(folder.entryCount()));
}

Folder& ReadAhead::start(const std::shared_ptr<const platform::Directory>& directory)
{
    Shared& s = *m_shared;
    auto* root = new Folder(nullptr, 0, std::string());
    root->found.identity = directory->identity();
    {
        // The walks of earlier start directories are over.
        const Hold hold(s.lock);
        Shared::UnderLock& l = hold(s.locked);
        hold(root->queued).dosPath = directory->dosPath();
        flushForgottenLocked(hold);
        for (Folder* old : l.roots)
            forgetLocked(*old, hold);
        l.roots = {root};
        l.startSerial = root->serial;
        l.startFd = directory->fd();
        l.startIdentity = directory->identity();
        l.otherRoots.push_back(
            std::make_unique<const std::vector<platform::FileIdentity>>(directory->otherDriveRoots()));
        l.startToList = root;
        s.wakeWorkers(1, hold);
    }
    s.deliverWakes();
    m_walk.start = directory;
    enter(*root, *directory);
    return *root;
}

std::shared_ptr<const platform::Directory> ReadAhead::open(const platform::Subdirectory& subdirectory)
{
    Folder* parent = folderOf(subdirectory.parent.get());
    if (!parent || subdirectory.index >= parent->children(m_side).size())
        return subdirectory.open();
    forgetChildrenBefore(*parent, subdirectory.index);
    Folder* folder = parent->children(m_side)[subdirectory.index];
    if (!folder || folder->hostName != subdirectory.hostName)
        return subdirectory.open();
    if (folder->job.now() == JobState::Running && m_shared->walkListsAhead)
        listAheadWhileWaiting(*parent, subdirectory.index, *subdirectory.parent);
    if (waitForListing(*folder))
        return openOnWalk(*folder, subdirectory);
    // A worker made it: as it is while it is fresh, else only where the
    // name still leads to the directory it opened, unchanged since.
    const FolderFound& found = folder->found;
    if (found.leftToWalk ||
        (!m_shared->freshness.isFresh(found.made) && !openingHolds(*folder, *subdirectory.parent)))
        return openOnWalk(replace(*folder), subdirectory);
    if (found.openError)
        std::rethrow_exception(found.openError);
    if (found.leftOut)
        return nullptr;
    std::shared_ptr<const platform::Directory> directory =
        subdirectory.parent->foundSubdirectory(subdirectory.hostName, found.identity);
    enter(*folder, *directory);
    return directory;
}

void ReadAhead::listAheadWhileWaiting(Folder& parent, size_t index,
                                      const platform::Directory& parentDirectory)
{
    const InWorkersPlace listing;
    const Shared& s = *m_shared;
    const std::vector<Folder*>& children = parent.children(m_side);
    const Folder& waited = *children[index];
    const auto waiting = [&] { return !waited.job.isDone(); };
    // A directory that cannot be had now (gone since it was found) is not
    // listed in: the walk meets what is below it as it would alone.
    if (parentDirectory.fd() < 0)
        return;
    // Looked for among the next few only: a worker is handed that many at
    // most, and the walk does not go far from where it is.
    constexpr size_t LookedAt = 8;
    const size_t end = std::min(children.size(), index + 1 + LookedAt);
    while (waiting() && s.atomics.foldersAhead.load() < WorkQueue::MaxFoldersAhead &&
           s.atomics.entriesAhead.load() < WorkQueue::MaxEntriesAhead) {
        Folder* chosen = nullptr;
        for (size_t j = index + 1; j < end; ++j) {
            Folder* sibling = children[j];
            const JobState now = sibling ? sibling->job.now() : JobState::Taken;
            if (now == JobState::Claimed)
                chosen = sibling;  // the last of those handed to the worker
            else if (now == JobState::Pending && !chosen)
                chosen = sibling;  // else the first nobody was handed
            else if (chosen && chosen->job.now() == JobState::Claimed)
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
    const bool wasPending = folder.job.begin();
    if (!wasPending && !folder.job.resume())
        return false;
    const std::vector<platform::FileIdentity>* otherRoots = nullptr;
    {
        const Hold hold(s.lock);
        if (wasPending) {
            s.atomics.foldersAhead.fetch_add(1);
            folder.counted.store(true);
        }
        if (!hold(s.locked).otherRoots.empty())
            otherRoots = hold(s.locked).otherRoots.back().get();
    }
    QString dosPath;
    Listed listed;
    // Published however the listing ends: one that could not be made (a
    // Stop while it was read, a failing allocation) is the walk's to make
    // when it comes to it.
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
                listed.found.leftToWalk = true;
            }
            {
                const Hold hold(s.lock);
                s.handOver(folder, listed, dosPath, hold, false);
            }
            s.deliverWakes();
        }
    } publish{s, folder, listed, dosPath};
    dosPath = parentDirectory.childDosPath(folder.hostName);
    listLikeAWorker(folder, parentDirectory, otherRoots, dosPath, listed);
    return true;
}

void ReadAhead::listLikeAWorker(Folder& folder, const platform::Directory& parentDirectory,
                                const std::vector<platform::FileIdentity>* otherRoots, const QString& dosPath,
                                Listed& listed)
{
    Shared& s = *m_shared;
    const std::function<QString()> path = [&dosPath] { return dosPath; };
    listed.found.made = s.freshness.now();
    platform::Descriptor fd;
    try {
        const platform::OpenedSubdirectory opened = Shared::openFolder(
            parentDirectory.fd(), parentDirectory.device(), folder, otherRoots, path, listed);
        if (opened.outcome == platform::OpenedSubdirectory::Outcome::Opened)
            fd = platform::Descriptor(opened.fd);
    } catch (const platform::FileError& error) {
        Shared::keepFailure(error, listed.found.openError, listed);
    } catch (const std::bad_alloc&) {
        listed.found.openError = std::current_exception();
    }
    if (fd.isOpen())
        s.readListing(folder, fd.get(), path, s.settings.keepAnswering, listed);
}

std::shared_ptr<const platform::Directory> ReadAhead::openOnWalk(Folder& folder,
                                                                 const platform::Subdirectory& subdirectory)
{
    // Published as made by the walk however the opening ends: it reads the
    // directory itself too.
    struct Publish {
        Folder& folder;
        ~Publish() { folder.job.publish(); }
    } publish{folder};
    FolderFound& found = folder.found;
    found.walkMade = true;
    found.made = m_shared->freshness.now();
    std::shared_ptr<const platform::Directory> directory = subdirectory.open();
    found.leftOut = !directory;
    if (directory) {
        found.identity = directory->identity();
        enter(folder, *directory);
    }
    return directory;
}

bool ReadAhead::openingHolds(const Folder& folder, const platform::Directory& parent) const
{
    const FolderFound& found = folder.found;
    if (!found.identity.isKnown())
        return false;
    const std::optional<platform::EntryStamp> now =
        platform::entryAt(parent.fd(), folder.hostName.c_str(), false);
    return now && now->isDirectory && now->identity == found.identity &&
           now->version.changedNs == found.changedNs && Freshness::predates(found.changedNs, found.made);
}

bool ReadAhead::listingHolds(const Folder& folder, const platform::Directory& directory) const
{
    // What a link leads to may change without the directory changing.
    const FolderFound& found = folder.found;
    if (found.listError || !found.contents || found.contents->hasLinks)
        return false;
    const std::optional<platform::DirectoryStamp> now = platform::directoryStampOf(directory.fd());
    return now && now->changedNs == found.changedNs && now->modifiedNs == found.modifiedNs &&
           Freshness::predates(found.changedNs, found.made);
}

platform::DirectoryListing ReadAhead::read(const std::shared_ptr<const platform::Directory>& directory)
{
    const platform::Pause& pause = m_shared->settings.keepAnswering;
    Folder* folder = folderOf(directory.get());
    if (!folder) {
        // A start directory: listed by a worker, or here when none begins.
        folder = &start(directory);
        if (waitForListing(*folder)) {
            folder->found.walkMade = true;
            folder->job.publish();
        }
    } else if (folder->walked(m_side).listingRead) {
        // Read once already: read again, as a directory list does.
        return platform::DirectoryListing(directory, pause);
    }
    if (!folder->found.walkMade &&
        (folder->found.leftToWalk ||
         (!m_shared->freshness.isFresh(folder->found.made) && !listingHolds(*folder, *directory)))) {
        // Made again here, now: what a worker read is no longer known to be
        // what is there.
        Folder& again = replace(*folder);
        again.found.walkMade = true;
        again.found.identity = directory->identity();
        again.job.publish();
        enter(again, *directory);
        folder = &again;
    }
    folder->walked(m_side).listingRead = true;
    const FolderFound& found = folder->found;
    if (found.walkMade) {
        const InWorkersPlace listingHere;
        platform::DirectoryListing listing(directory, pause);
        adoptListing(*folder, *directory, listing.contents());
        return platform::DirectoryListing(directory, listing.contents(), m_shared->settings.wildcard,
                                          found.files);
    }
    if (found.listError)
        std::rethrow_exception(found.listError);
    return platform::DirectoryListing(directory, found.contents, m_shared->settings.wildcard, found.files);
}

void ReadAhead::adoptListing(Folder& folder, const platform::Directory& directory,
                             std::shared_ptr<const platform::ListingContents> contents)
{
    Shared& s = *m_shared;
    const int fd = directory.fd();
    platform::HostNames files =
        platform::matchFiles(contents, fd, directory.device(), s.settings.wildcard, s.settings.keepAnswering);
    std::vector<Folder*> children;
    children.reserve(contents->subdirectories.size());
    for (size_t i = 0; i < contents->subdirectories.size(); ++i) {
        const std::string_view name = contents->nameOf(contents->subdirectories[i]);
        children.push_back(new Folder(&folder, static_cast<uint32_t>(i), std::string(name)));
    }
    const size_t segmentCount = s.settings.textMode ? (files->size() + Segment::Size - 1) / Segment::Size : 0;
    Hold hold(s.lock);
    FolderFound& found = folder.found;
    found.files = std::move(files);
    found.contents = std::move(contents);
    folder.children.publish(hold) = std::move(children);
    if (segmentCount > 0) {
        found.segments = std::make_unique<std::atomic<Segment*>[]>(segmentCount);
        found.segmentCount = segmentCount;
    }
    s.schedule(folder, hold);
    hold.unlock();
    s.deliverWakes();
}

Folder& ReadAhead::replace(Folder& old)
{
    Shared& s = *m_shared;
    auto* fresh = new Folder(old.parent, old.index, old.hostName);
    fresh->job.begin();
    Hold hold(s.lock);
    if (old.parent) {
        old.parent->children.change(m_side, hold)[old.index] = fresh;
    } else {
        Shared::UnderLock& l = hold(s.locked);
        std::replace(l.roots.begin(), l.roots.end(), &old, fresh);
        hold(fresh->queued).dosPath = hold(old.queued).dosPath;
        if (l.startSerial == old.serial)
            l.startSerial = fresh->serial;
    }
    forgetLocked(old, hold);
    hold.unlock();
    s.deliverWakes();
    return *fresh;
}

void ReadAhead::forgetChildrenBefore(Folder& parent, size_t index)
{
    size_t& forgotten = parent.walked(m_side).childrenForgotten;
    for (; forgotten < index; ++forgotten)
        m_walk.toForget.push_back({&parent, forgotten});
    if (m_walk.toForget.size() >= ForgetBatch)
        flushForgotten(m_walk.toForget.size() < ForgetBatchWhateverTheLock);
}

void ReadAhead::flushForgotten(bool whenFree)
{
    if (m_walk.toForget.empty())
        return;
    {
        Hold hold(m_shared->lock, std::defer_lock);
        if (whenFree) {
            if (!hold.try_lock())
                return;
        } else {
            hold.lock();
        }
        flushForgottenLocked(hold);
    }
    m_shared->deliverWakes();
}

void ReadAhead::flushForgottenLocked(const Hold& hold)
{
    Shared& s = *m_shared;
    WorkQueue& queue = hold(s.locked).queue;
    for (const auto& [parent, index] : m_walk.toForget) {
        std::vector<Folder*>& children = parent->children.change(m_side, hold);
        Folder* child = children[index];
        if (!child)
            continue;
        children[index] = nullptr;
        // No worker is handed a listing the walk went past.
        size_t& nextChild = hold(parent->queued).nextChild;
        if (nextChild <= index) {
            queue.remove(*parent, hold);
            nextChild = index + 1;
            queue.queue(*parent, hold);
        }
        forgetLocked(*child, hold);
    }
    m_walk.toForget.clear();
}

void ReadAhead::forgetLocked(Folder& folder, const Hold& hold)
{
    m_shared->forget(
        folder,
        [this](Folder& each) {
            if (each.entered.load(std::memory_order_relaxed))
                m_walk.folders.erase(each.serial);
            if (m_walk.current == &each) {
                m_walk.current = nullptr;
                m_walk.currentTag = 0;
            }
        },
        hold);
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
    if (!folder || !folder->found.files || folder->found.segmentCount == 0)
        return searchOnWalk(directory, dosPath, nullptr, matchCase);
    // The next file the walk asks for, in the enumeration's order: the
    // types the text search skips are not asked for.
    const std::vector<std::string_view>& files = *folder->found.files;
    size_t& nextFile = folder->walked(m_side).nextFile;
    size_t index = nextFile;
    while (index < files.size() && !namesHostFile(dosPath, files[index]))
        ++index;
    if (index == files.size())
        return searchOnWalk(directory, dosPath, nullptr, matchCase);
    nextFile = index + 1;
    FileJob* job = folder->fileJob(index);
    if (!job)
        job = &folder->makeSegment(index / Segment::Size).jobs[index % Segment::Size];
    if (job->walkAhead(m_side)) {
        // Made here while the walk waited: it counts as a worker's would.
        job->walkAhead(m_side) = false;
        if (!resultHolds(*job, *directory, files[index], matchCase))
            return searchOnWalk(directory, dosPath, nullptr, matchCase);
        return std::move(job->found.result);
    }
    // A worker is on it: the walk does the next files of the run meanwhile,
    // rather than only wait (with few workers, the walk comes to the file a
    // worker is on again and again).
    if (job->job.now() == JobState::Running) {
        if (job->inParts.load())
            helpWithParts(*job, directory, dosPath);
        searchAheadWhileWaiting(*folder, index, directory, dosPath, matchCase);
    }
    while (!waitForJob(job->job)) {
        // No worker began it: the window's thread searches it, as it would
        // with no workers at all.
        if (job->job.begin()) {
            FileSearch result = searchOnWalk(directory, dosPath, nullptr, matchCase);
            job->job.take();
            return result;
        }
    }
    job->job.take();
    takenSoFar();
    if (job->found.leftToWalk || !resultHolds(*job, *directory, files[index], matchCase))
        return searchOnWalk(directory, dosPath, nullptr, matchCase);
    return std::move(job->found.result);
}

void ReadAhead::searchAheadWhileWaiting(Folder& folder, size_t index, const platform::Directory* directory,
                                        const QString& dosPath, bool matchCase)
{
    const InWorkersPlace searching;
    Shared& s = *m_shared;
    const std::vector<std::string_view>& files = *folder.found.files;
    const FileJob& awaited = *folder.fileJob(index);
    // Within the run the worker took: its count of files ahead covers it.
    const size_t end = std::min(files.size(), (index / Segment::Size + 1) * Segment::Size);
    const qsizetype directoryLength = dosPath.lastIndexOf(u'\\') + 1;
    const auto awaitedIsDone = [&awaited] { return awaited.job.isDone(); };
    for (size_t next = index + 1; next < end && !awaitedIsDone(); ++next) {
        FileJob& job = *folder.fileJob(next);
        if (job.job.now() != JobState::Pending)
            continue;
        QString path = dosPath.left(directoryLength);
        platform::appendHostNameAsDos(path, files[next]);
        if (isSkippedName(QStringView(path).mid(directoryLength)))
            continue;  // the walk does not ask for it
        if (!job.job.begin())
            continue;
        job.found.matchCase = matchCase;
        job.found.made = s.freshness.now();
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
            job.job.giveBack();
            return;
        }
        // The walk's own already: nobody counts it ahead or off again.
        job.found.result = std::move(result);
        job.walkAhead(m_side) = true;
        job.job.take();
    }
}

void ReadAhead::helpWithParts(const FileJob& job, const platform::Directory* directory,
                              const QString& dosPath)
{
    Shared& s = *m_shared;
    std::shared_ptr<LargeFileWork> large;
    {
        const Hold hold(s.lock);
        // One let go of with its folder may have left its place to this job.
        for (const std::shared_ptr<LargeFileWork>& each : hold(s.locked).largeFiles) {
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
        !LargeFileSearch::suits(*file, s.settings.searcher->needle(job.found.matchCase), buffer))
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
    const FileFound& found = job.found;
    if (found.matchCase != matchCase || m_shared->freshness.predatesAWait(found.made))
        return false;
    const FileSearch& result = found.result;
    // A hit is shown only while its file is the one that was read, as it
    // was: one removed, replaced or written to since is searched again.
    if (m_shared->freshness.isFresh(found.made) && !result.found)
        return true;
    if (result.error || result.status != platform::ReadOnlyFile::Status::Open)
        return false;
    const std::optional<platform::EntryStamp> now = platform::entryAt(directory.fd(), hostName.data(), true);
    return now && now->identity == result.identity && now->version == result.version &&
           Freshness::predates(result.version.changedNs, found.made);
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
    large->job.job.begin();
    {
        const Hold hold(s.lock);
        hold(s.locked).undecided.push_back(large);
        hold(s.locked).largeFiles.push_back(large);
        s.wakeWorkers(static_cast<size_t>(std::max(0, s.settings.workers)), hold);
    }
    s.deliverWakes();
    struct Abandon {
        Shared& s;
        LargeFileWork& large;
        ~Abandon()
        {
            const Hold hold(s.lock);
            large.abandoned.store(true);
            std::erase_if(hold(s.locked).undecided, [&](const auto& each) { return each.get() == &large; });
        }
    } abandon{s, *large};
    // A file read once is the workers' alone: their pages come and go
    // under it, and the window's thread would wait for them inside a read.
    if (!large->search.isReadOnce())
        s.searchParts(*large, *file, buffer, [&keepAnswering] { return keepAnswering(); });
    waitForJob(large->job.job);
    return std::move(large->job.found.result);
}

}  // namespace engine
