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

void freeTree(Folder* folder, const Hold& hold)
{
    std::vector<Folder*> left{folder};
    while (!left.empty()) {
        Folder* f = left.back();
        left.pop_back();
        if (!f)
            continue;
        for (Folder* child : f->children(hold))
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
    // The last to let go of it: nobody else can be waiting for the lock.
    const Hold hold(lock);
    for (Folder* root : hold(locked).roots)
        freeTree(root, hold);
    for (Folder* dead : hold(locked).graveyard)
        delete dead;
}

void ReadAhead::Shared::wakeWorkers(size_t count, const Hold& hold)
{
    // As many as there is work for: each wakes the lock, and workers that
    // find nothing to do only queue for it.
    const int wakes = atomics.wakes.load();
    const size_t asleep = static_cast<size_t>(std::max(0, hold(locked).idle - wakes));
    atomics.wakes.fetch_add(static_cast<int>(std::min(count, asleep)));
}

void ReadAhead::Shared::deliverWakes()
{
    const int wakes = atomics.wakes.exchange(0);
    for (int i = 0; i < wakes; ++i)
        workArrived.notify_one();
}

void ReadAhead::Shared::schedule(Folder& folder, const Hold& hold, bool listerGoesOn, bool listerIsFree)
{
    hold(locked).queue.queue(folder, hold);
    // The worker that listed it searches its first files itself.
    const size_t segmentCount = folder.found.segmentCount;
    const size_t segments = segmentCount - (listerGoesOn && segmentCount > 0 ? 1 : 0);
    // A free lister with no files to search takes up to a batch of the
    // subfolders next: waking another for them costs the lister a wake and
    // leaves the other nothing (a chain of single folders wakes one a level).
    const std::vector<Folder*>& children = folder.children(hold);
    const bool listerTakesChildren =
        listerGoesOn && listerIsFree && segmentCount == 0 && children.size() <= Worker::MostAtOnce;
    wakeWorkers(segments + (children.empty() || listerTakesChildren ? 0 : 1), hold);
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
    FolderFound& found = listed.found;
    found.identity = opened.stamp.identity;
    found.changedNs = opened.stamp.changedNs;
    found.modifiedNs = opened.stamp.modifiedNs;
    found.leftOut = opened.outcome == platform::OpenedSubdirectory::Outcome::LeftOut;
    found.leftToWalk = opened.outcome == platform::OpenedSubdirectory::Outcome::OutOfDescriptors ||
                       opened.outcome == platform::OpenedSubdirectory::Outcome::LeftToWalk;
    return opened;
}

bool ReadAhead::Shared::keepFailure(const platform::FileError& error, std::exception_ptr& failure,
                                    Listed& listed)
{
    if (platform::isOutOfDescriptors(error)) {
        listed.found.leftToWalk = true;
        return true;
    }
    failure = std::current_exception();
    return false;
}

bool ReadAhead::Shared::readListing(Folder& folder, int fd, const std::function<QString()>& dosPath,
                                    const platform::Pause& pause, Listed& listed) const
{
    FolderFound& found = listed.found;
    try {
        std::shared_ptr<const platform::ListingContents> contents =
            // Opened just now, for this listing alone.
            platform::readListingContents(fd, dosPath, pause, true);
        platform::HostNames files =
            platform::matchFiles(contents, fd, found.identity.device, settings.wildcard, pause);
        listed.children.reserve(contents->subdirectories.size());
        for (size_t i = 0; i < contents->subdirectories.size(); ++i) {
            const std::string_view name = contents->nameOf(contents->subdirectories[i]);
            listed.children.push_back(new Folder(&folder, static_cast<uint32_t>(i), std::string(name)));
        }
        if (settings.textMode && !files->empty()) {
            found.segmentCount = (files->size() + Segment::Size - 1) / Segment::Size;
            found.segments = std::make_unique<std::atomic<Segment*>[]>(found.segmentCount);
        }
        found.contents = std::move(contents);
        found.files = std::move(files);
    } catch (const platform::FileError& error) {
        return keepFailure(error, found.listError, listed);
    } catch (const std::bad_alloc&) {
        found.listError = std::current_exception();
    }
    return false;
}

void ReadAhead::Shared::handOver(Folder& folder, Listed& listed, const QString& dosPath, const Hold& hold,
                                 bool listerGoesOn, bool listerIsFree)
{
    // Counted and its work queued first: the walk may enter it the moment
    // it is Done.
    FolderQueued& queued = hold(folder.queued);
    if (queued.forgotten) {
        for (Folder* child : listed.children)
            delete child;
        listed.children.clear();
    } else {
        folder.found = std::move(listed.found);
        folder.children.publish(hold) = std::move(listed.children);
        if (queued.dosPath.isEmpty())
            queued.dosPath = dosPath;
        if (!folder.found.leftToWalk)
            schedule(folder, hold, listerGoesOn, listerIsFree);
    }
    if (folder.counted.load())
        atomics.entriesAhead.fetch_add(static_cast<int64_t>(folder.entryCount()));
    folder.job.publish();
    if (atomics.walkAwaits.load() == folder.job.address())
        workDone.notify_all();
}

void ReadAhead::Shared::forget(Folder& top, const std::function<void(Folder&)>& onEach, const Hold& hold)
{
    const WorkQueue::Counts before = counts(hold);
    std::vector<Folder*> left{&top};
    while (!left.empty()) {
        Folder& f = *left.back();
        left.pop_back();
        onEach(f);
        for (Folder* child : f.children(hold)) {
            if (child)
                left.push_back(child);
        }
        hold(locked).queue.remove(f, hold);
        // What nobody has begun, nobody will.
        f.job.drop();
        if (f.counted.exchange(false)) {
            atomics.foldersAhead.fetch_sub(1);
            if (f.job.now() == JobState::Done)
                atomics.entriesAhead.fetch_sub(static_cast<int64_t>(f.entryCount()));
        }
        forgetFiles(f);
        for (const std::shared_ptr<LargeFileWork>& work : hold(locked).undecided) {
            if (work->folder == &f)
                work->abandoned.store(true);
        }
        FolderQueued& queued = hold(f.queued);
        queued.forgotten = true;
        if (queued.pins == 0)
            hold(locked).graveyard.push_back(&f);
    }
    // Workers waiting for room may go on, where there is more now.
    const WorkQueue::Counts after = counts(hold);
    if (after.foldersAhead < before.foldersAhead || after.filesAhead < before.filesAhead)
        wakeWorkers(1, hold);
}

void ReadAhead::Shared::forgetFiles(Folder& folder)
{
    for (size_t s = 0; s < folder.found.segmentCount; ++s) {
        Segment* segment = folder.segment(s);
        if (!segment)
            continue;
        for (size_t j = 0; j < segment->count; ++j) {
            Job& job = segment->jobs[j].job;
            // Most were taken by the walk already: looked at, not exchanged,
            // while every worker waits for the lock.
            if (job.now() == JobState::Taken || job.drop())
                continue;
            // Counted ahead from the moment a worker began it.
            const JobState state = job.now();
            if (state == JobState::Running || state == JobState::Done)
                atomics.filesAhead.fetch_sub(1);
            if (state == JobState::Done)
                job.take();
        }
    }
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
        const Hold hold(lock);
        if (hold(locked).threadsTaken)
            thread.detach();
        else
            hold(locked).threads[static_cast<size_t>(i)] = std::move(thread);
    }
    const Hold hold(lock);
    atomics.workersLeft.fetch_sub(count - started);
    hold(locked).starting = false;
    workerGone.notify_all();
}

void ReadAhead::Shared::unpin(Folder& folder, const Hold& hold)
{
    FolderQueued& queued = hold(folder.queued);
    if (--queued.pins == 0 && queued.forgotten)
        hold(locked).graveyard.push_back(&folder);
}

WorkQueue::Counts ReadAhead::Shared::counts(const Hold& hold) const
{
    WorkQueue::Counts now;
    now.foldersAhead = atomics.foldersAhead.load(std::memory_order_relaxed);
    now.entriesAhead = atomics.entriesAhead.load(std::memory_order_relaxed);
    now.listingsUnderWay = hold(locked).listingsUnderWay;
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
            const Hold hold(lock);
            wakeWorkers(1, hold);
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
            const Hold hold(lock);
            wakeWorkers(1, hold);
        }
        deliverWakes();
    }
}

Route ReadAhead::Shared::routeTo(const Folder& folder, const WorkerDirectories& held, const Hold& hold) const
{
    const UnderLock& l = hold(locked);
    Route route;
    route.startSerial = l.startSerial;
    route.startFd = l.startFd;
    route.startIdentity = l.startIdentity;
    route.otherRoots = l.otherRoots.empty() ? nullptr : l.otherRoots.back().get();
    // Up to the nearest folder held, then the steps filled in from the
    // bottom: nothing allocated under the lock but the steps themselves.
    size_t depth = 0;
    const Folder* f = &folder;
    for (; f->parent && !held.holds(f->serial); f = f->parent)
        ++depth;
    route.fromSerial = f->parent ? f->serial : l.startSerial;
    route.steps.resize(depth);
    const Folder* below = &folder;
    for (size_t i = depth; i > 0; --i, below = below->parent)
        route.steps[i - 1] = {below->serial, below->hostName, below->found.identity};
    return route;
}

void ReadAhead::Shared::settlePath(Folder& folder, const Hold& hold)
{
    FolderQueued& queued = hold(folder.queued);
    if (folder.parent && queued.nextSegment >= folder.found.segmentCount &&
        queued.nextChild >= folder.children(hold).size())
        queued.dosPath = QString();
}

QString ReadAhead::Shared::dosPathOf(Folder& folder, const Hold& hold)
{
    if (const QString& kept = hold(folder.queued).dosPath; !kept.isEmpty())
        return kept;
    // Made from the nearest path kept above and the names below it.
    std::vector<const Folder*> below;
    const Folder* f = &folder;
    for (; hold(f->queued).dosPath.isEmpty() && f->parent; f = f->parent)
        below.push_back(f);
    QString path = hold(f->queued).dosPath;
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
    const Hold hold(lock);
    std::erase_if(hold(locked).undecided,
                  [&](const std::shared_ptr<LargeFileWork>& each) { return each.get() == &work; });
    std::erase_if(hold(locked).largeFiles,
                  [&](const std::shared_ptr<LargeFileWork>& each) { return each.get() == &work; });
    if (work.abandoned.load())
        return;
    work.job.found.result = work.search.takeResult();
    work.job.job.publish();
    workDone.notify_all();
}

}  // namespace engine
