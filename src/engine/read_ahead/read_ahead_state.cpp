#include "engine/read_ahead/read_ahead_state.h"

#include "engine/read_ahead/read_ahead_worker.h"

#include "platform/drive/dos_names.h"
#include "platform/drive/file_error.h"
#include "platform/drive/worker_thread.h"

#include <algorithm>
#include <utility>
#include <mutex>

namespace engine {

namespace {

// Workers that found a bound reached go on once the walk has taken this
// many more: waking them for every single result only makes them queue for
// the lock.
constexpr int FilesRoomToGoOn = 256;
constexpr int FoldersRoomToGoOn = 32;

}  // namespace

void freeTree(Folder* folder)
{
    std::vector<Folder*> left{folder};
    while (!left.empty()) {
        Folder* f = left.back();
        left.pop_back();
        if (!f)
            continue;
        for (Folder* child : f->children)
            left.push_back(child);
        delete f;
    }
}

ReadAhead::Shared::Shared(Settings settings, std::pair<WorkerHook, bool> hook)
    : settings(std::move(settings)),
      freshness(this->settings.userWaits),
      workerHook(std::move(hook.first)),
      walkListsAhead(hook.second)
{
    atomics.useMatchCase.store(this->settings.matchCase);
}

ReadAhead::Shared::~Shared()
{
    for (Folder* root : locked.roots)
        freeTree(root);
    for (Folder* dead : locked.graveyard)
        delete dead;
}

void ReadAhead::Shared::wakeWorkers(size_t count)
{
    // As many as there is work for: each wakes the lock, and workers that
    // find nothing to do only queue for it.
    const int wakes = atomics.wakes.load();
    const size_t asleep = static_cast<size_t>(std::max(0, locked.idle - wakes));
    atomics.wakes.fetch_add(static_cast<int>(std::min(count, asleep)));
}

void ReadAhead::Shared::deliverWakes()
{
    const int wakes = atomics.wakes.exchange(0);
    for (int i = 0; i < wakes; ++i)
        workArrived.notify_one();
}

void ReadAhead::Shared::schedule(Folder& folder, bool listerGoesOn, bool listerIsFree)
{
    locked.queue.queue(folder);
    // The worker that listed it searches its first files itself.
    const size_t segments = folder.segmentCount - (listerGoesOn && folder.segmentCount > 0 ? 1 : 0);
    // A free lister with no files to search takes up to a batch of the
    // subfolders next: waking another for them costs the lister a wake and
    // leaves the other nothing (a chain of single folders wakes one a level).
    const bool listerTakesChildren = listerGoesOn && listerIsFree && folder.segmentCount == 0 &&
                                     folder.children.size() <= Worker::MostAtOnce;
    wakeWorkers(segments + (folder.children.empty() || listerTakesChildren ? 0 : 1));
}

platform::OpenedSubdirectory ReadAhead::Shared::openFolder(
    int parentFd, dev_t parentDevice, const Folder& folder,
    const std::vector<platform::FileIdentity>* otherRoots, const std::function<QString()>& dosPath,
    Listed& listed)
{
    const platform::OpenedSubdirectory opened = platform::openSubdirectoryAt(
        parentFd, parentDevice, folder.hostName.c_str(),
        [otherRoots](const platform::FileIdentity& identity) {
            return otherRoots &&
                   std::find(otherRoots->begin(), otherRoots->end(), identity) != otherRoots->end();
        },
        dosPath);
    listed.identity = opened.stamp.identity;
    listed.changedNs = opened.stamp.changedNs;
    listed.modifiedNs = opened.stamp.modifiedNs;
    listed.leftOut = opened.outcome == platform::OpenedSubdirectory::Outcome::LeftOut;
    listed.leftToWalk = opened.outcome == platform::OpenedSubdirectory::Outcome::OutOfDescriptors ||
                        opened.outcome == platform::OpenedSubdirectory::Outcome::LeftToWalk;
    return opened;
}

bool ReadAhead::Shared::keepFailure(const platform::FileError& error, std::exception_ptr& failure,
                                    Listed& listed)
{
    if (platform::isOutOfDescriptors(error)) {
        listed.leftToWalk = true;
        return true;
    }
    failure = std::current_exception();
    return false;
}

bool ReadAhead::Shared::readListing(Folder& folder, int fd, const std::function<QString()>& dosPath,
                                    const platform::Pause& pause, Listed& listed) const
{
    try {
        std::shared_ptr<const platform::ListingContents> contents =
            platform::readListingContents(fd, dosPath, pause);
        platform::HostNames files =
            platform::matchFiles(contents, fd, listed.identity.device, settings.wildcard, pause);
        listed.children.reserve(contents->subdirectories.size());
        for (size_t i = 0; i < contents->subdirectories.size(); ++i) {
            const std::string_view name = contents->nameOf(contents->subdirectories[i]);
            listed.children.push_back(new Folder(&folder, static_cast<uint32_t>(i), std::string(name)));
        }
        if (settings.textMode && !files->empty()) {
            listed.segmentCount = (files->size() + Segment::Size - 1) / Segment::Size;
            listed.segments = std::make_unique<std::atomic<Segment*>[]>(listed.segmentCount);
        }
        listed.contents = std::move(contents);
        listed.files = std::move(files);
    } catch (const platform::FileError& error) {
        return keepFailure(error, listed.listError, listed);
    } catch (const std::bad_alloc&) {
        listed.listError = std::current_exception();
    }
    return false;
}

void ReadAhead::Shared::handOver(Folder& folder, Listed& listed, const QString& dosPath, bool listerGoesOn,
                                 bool listerIsFree)
{
    // Counted and its work queued first: the walk may enter it the moment
    // it is Done.
    if (folder.forgotten) {
        for (Folder* child : listed.children)
            delete child;
        listed.children.clear();
    } else {
        folder.made = listed.made;
        folder.leftToWalk = listed.leftToWalk;
        folder.leftOut = listed.leftOut;
        folder.openError = std::move(listed.openError);
        folder.listError = std::move(listed.listError);
        folder.identity = listed.identity;
        folder.changedNs = listed.changedNs;
        folder.modifiedNs = listed.modifiedNs;
        folder.contents = std::move(listed.contents);
        folder.files = std::move(listed.files);
        folder.children = std::move(listed.children);
        folder.segments = std::move(listed.segments);
        folder.segmentCount = listed.segmentCount;
        if (folder.dosPath.isEmpty())
            folder.dosPath = dosPath;
        if (!folder.leftToWalk)
            schedule(folder, listerGoesOn, listerIsFree);
    }
    if (folder.counted)
        atomics.entriesAhead.fetch_add(static_cast<int64_t>(folder.entryCount()));
    folder.state.store(JobState::Done);
    if (atomics.walkAwaits.load() == &folder.state)
        workDone.notify_all();
}

void ReadAhead::Shared::forget(Folder& top, const std::function<void(Folder&)>& onEach)
{
    const WorkQueue::Counts before = counts();
    std::vector<Folder*> left{&top};
    while (!left.empty()) {
        Folder& f = *left.back();
        left.pop_back();
        onEach(f);
        for (Folder* child : f.children) {
            if (child)
                left.push_back(child);
        }
        locked.queue.remove(f);
        // What nobody has begun, nobody will.
        for (JobState notBegun : {JobState::Pending, JobState::Claimed}) {
            if (f.state.compare_exchange_strong(notBegun, JobState::Taken))
                break;
        }
        if (f.counted) {
            atomics.foldersAhead.fetch_sub(1);
            if (f.state.load() == JobState::Done)
                atomics.entriesAhead.fetch_sub(static_cast<int64_t>(f.entryCount()));
            f.counted = false;
        }
        for (size_t s = 0; s < f.segmentCount; ++s) {
            Segment* segment = f.segment(s);
            if (!segment)
                continue;
            for (size_t j = 0; j < segment->count; ++j) {
                // Most were taken by the walk already: looked at, not
                // exchanged, while every worker waits for the lock.
                JobState state = segment->jobs[j].state.load(std::memory_order_relaxed);
                if (state == JobState::Taken)
                    continue;
                if (state == JobState::Pending &&
                    segment->jobs[j].state.compare_exchange_strong(state, JobState::Taken))
                    continue;
                // Counted ahead from the moment a worker began it.
                if (state == JobState::Running || state == JobState::Done)
                    atomics.filesAhead.fetch_sub(1);
                if (state == JobState::Done)
                    segment->jobs[j].state.store(JobState::Taken);
            }
        }
        for (const std::shared_ptr<LargeFileWork>& work : locked.undecided) {
            if (work->folder == &f)
                work->abandoned.store(true);
        }
        f.forgotten = true;
        if (f.pins == 0)
            locked.graveyard.push_back(&f);
    }
    // Workers waiting for room may go on, where there is more now.
    const WorkQueue::Counts after = counts();
    if (after.foldersAhead < before.foldersAhead || after.filesAhead < before.filesAhead)
        wakeWorkers(1);
}

void ReadAhead::Shared::startWorkers(int first, int count, const std::shared_ptr<Shared>& self)
{
    int started = first;
    for (int i = first; i < count && !atomics.cancelled.load(); ++i) {
        std::thread thread;
        try {
            thread = platform::startWorkerThread([self, i] {
                Worker worker(self, static_cast<size_t>(i));
                worker.run();
            });
        } catch (const std::exception&) {
            // The system gives no more threads (a limit on the tasks of the
            // user or of the group the program runs in): the search goes on
            // with the workers it has.
            break;
        }
        ++started;
        const std::lock_guard hold(lock);
        if (locked.threadsTaken)
            thread.detach();
        else
            locked.threads[static_cast<size_t>(i)] = std::move(thread);
    }
    const std::lock_guard hold(lock);
    atomics.workersLeft.fetch_sub(count - started);
    locked.starting = false;
    workerGone.notify_all();
}

void ReadAhead::Shared::unpin(Folder& folder)
{
    if (--folder.pins == 0 && folder.forgotten)
        locked.graveyard.push_back(&folder);
}

WorkQueue::Counts ReadAhead::Shared::counts() const
{
    WorkQueue::Counts now;
    now.foldersAhead = atomics.foldersAhead.load(std::memory_order_relaxed);
    now.entriesAhead = atomics.entriesAhead.load(std::memory_order_relaxed);
    now.listingsUnderWay = locked.listingsUnderWay;
    now.filesAhead = atomics.filesAhead.load(std::memory_order_relaxed);
    return now;
}

void ReadAhead::Shared::folderEntered(int64_t entries)
{
    const int folders = atomics.foldersAhead.fetch_sub(1);
    const int64_t before = atomics.entriesAhead.fetch_sub(entries);
    // Woken only where the walk makes room that workers may be waiting for.
    if (folders == WorkQueue::MaxFoldersAhead - FoldersRoomToGoOn ||
        (before >= WorkQueue::MaxEntriesAhead && before - entries < WorkQueue::MaxEntriesAhead)) {
        {
            const std::lock_guard wake(lock);
            wakeWorkers(1);
        }
        deliverWakes();
    }
}

void ReadAhead::Shared::filesTaken(int count)
{
    const int before = atomics.filesAhead.fetch_sub(count);
    const int room = WorkQueue::MaxFilesAhead - FilesRoomToGoOn;
    if (before >= room && before - count < room) {
        {
            const std::lock_guard wake(lock);
            wakeWorkers(1);
        }
        deliverWakes();
    }
}

Route ReadAhead::Shared::routeTo(const Folder& folder, const WorkerDirectories& held) const
{
    Route route;
    route.startSerial = locked.startSerial;
    route.startFd = locked.startFd;
    route.startIdentity = locked.startIdentity;
    route.otherRoots = locked.otherRoots.empty() ? nullptr : locked.otherRoots.back().get();
    // Up to the nearest folder held, then the steps filled in from the
    // bottom: nothing allocated under the lock but the steps themselves.
    size_t depth = 0;
    const Folder* f = &folder;
    for (; f->parent && !held.holds(f->serial); f = f->parent)
        ++depth;
    route.fromSerial = f->parent ? f->serial : locked.startSerial;
    route.steps.resize(depth);
    const Folder* below = &folder;
    for (size_t i = depth; i > 0; --i, below = below->parent)
        route.steps[i - 1] = {below->serial, below->hostName, below->identity};
    return route;
}

void ReadAhead::Shared::settlePath(Folder& folder)
{
    if (folder.parent && folder.nextSegment >= folder.segmentCount &&
        folder.nextChild >= folder.children.size())
        folder.dosPath = QString();
}

QString ReadAhead::Shared::dosPathOf(Folder& folder)
{
    if (!folder.dosPath.isEmpty())
        return folder.dosPath;
    // Made from the nearest path kept above and the names below it.
    std::vector<const Folder*> below;
    const Folder* f = &folder;
    for (; f->dosPath.isEmpty() && f->parent; f = f->parent)
        below.push_back(f);
    QString path = f->dosPath;
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        appendToDosPath(path, (*it)->hostName);
    return path;
}

void ReadAhead::Shared::appendToDosPath(QString& path, std::string_view hostName)
{
    if (!path.endsWith(u'\\'))
        path += u'\\';
    platform::appendHostNameAsDos(path, hostName);
}

void ReadAhead::Shared::searchParts(LargeFileWork& work, platform::ReadOnlyFile& file,
                                    textsearch::ChunkBuffer& buffer, const std::function<bool()>& goOn)
{
    if (!work.search.searchParts(file, buffer, goOn))
        return;
    const std::lock_guard hold(lock);
    std::erase_if(locked.undecided,
                  [&](const std::shared_ptr<LargeFileWork>& each) { return each.get() == &work; });
    std::erase_if(locked.largeFiles,
                  [&](const std::shared_ptr<LargeFileWork>& each) { return each.get() == &work; });
    if (work.abandoned.load())
        return;
    work.job.result = work.search.takeResult();
    work.job.state.store(JobState::Done);
    workDone.notify_all();
}

}  // namespace engine
