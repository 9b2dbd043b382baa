// The workers of a read-ahead: each takes the earliest work the bounds
// allow, does it without the lock, and hands what it made over to the walk.

#include "engine/read_ahead/read_ahead_worker.h"

#include "engine/text/text_rules.h"
#include "platform/drive/descriptor.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_error.h"
#include "platform/drive/sys_calls.h"
#include "platform/drive/worker_thread.h"

#include <algorithm>
#include <new>
#include <optional>
#include <utility>

namespace engine {

namespace {

// How much lower the workers' priority is than the window's thread's.
constexpr int WorkerNiceness = 5;

// Thrown on a worker whose work was dropped.
struct Cancelled {};

}  // namespace

ReadAhead::Worker::Worker(std::shared_ptr<Shared> shared, size_t index)
    : m_keep(std::move(shared)), s(*m_keep), m_index(index), m_directories(s.settings.ownDescriptorTables)
{
}

void ReadAhead::Worker::run()
{
    // The walk on the window's thread is what the user waits for; the
    // workers only feed it, so they give way to it for the processor.
    platform::becomeWorker(WorkerNiceness, "scoutly-ahead");
    const bool working = takePlace();
    Hold hold(s.lock);
    Work done;  // what this worker did last: the folders it listed go on with their files
    // Work done with, freed once the lock is let go of: its routes and paths
    // are not freed while the others wait for the lock.
    std::vector<Work> spent;
    spent.reserve(4);
    // The next work's room, made while the lock is not held.
    Work next;
    next.items.reserve(MostAtOnce);
    while (working && !s.atomics.cancelled.load()) {
        Work work = std::move(next);
        next = Work();
        const bool picked =
            (done.kind == Work::Kind::List && pickFilesOf(done, work, hold)) || pick(work, hold);
        if (!done.items.empty())
            spent.push_back(std::move(done));
        done = Work();
        if (!picked) {
            next = std::move(work);  // its room, for the next try
            if (!freeForgottenInRuns(hold, false))
                idle(hold);
            continue;
        }
        freeForgottenInRuns(hold, true);
        wakeTheNextAndLetGo(hold);
        spent.clear();
        next.items.reserve(MostAtOnce);
        doWorkWhateverHappens(work);
        hold.lock();
        finishWork(work, hold);
        // The lock held since the last were handed over: those cannot have
        // been freed yet.
        if (work.kind == Work::Kind::List && !s.workerHook)
            done = std::move(work);
        else
            spent.push_back(std::move(work));
    }
    s.atomics.workersLeft.fetch_sub(1);
    hold(s.locked).workerDone[m_index] = true;
    s.workerGone.notify_all();
}

bool ReadAhead::Worker::takePlace()
{
    // In the process's table a worker works only within the share the
    // read-ahead takes of it; past that share it does nothing. One in a
    // table cut off from the window's can reach no folder: it does nothing
    // either, and holds nothing in the process's table.
    if (m_directories.hasOwnTable() || m_directories.isCutOff()) {
        s.atomics.ownTables.fetch_add(1);
        return m_directories.hasOwnTable();
    }
    return s.atomics.sharedPlaces.fetch_sub(1) > 0;
}

bool ReadAhead::Worker::freeForgottenInRuns(Hold& hold, bool picked)
{
    // Forgotten folders are freed in runs: by an idle worker, or by a busy
    // one once the run is long (with few workers none is ever idle). What
    // was just picked is pinned and is not among them.
    const size_t dead = hold(s.locked).graveyard.size();
    if (dead < FreedInRunsOf && (picked || dead == 0))
        return false;
    freeForgotten(hold);
    return true;
}

void ReadAhead::Worker::idle(Hold& hold)
{
    if (s.atomics.wakes.load() > 0) {
        hold.unlock();
        s.deliverWakes();
        hold.lock();
        return;
    }
    waitForWork(hold);
}

void ReadAhead::Worker::wakeTheNextAndLetGo(Hold& hold)
{
    // A woken worker wakes the next while there is more to do: the walk
    // wakes only one, and waking costs it.
    if (hold(s.locked).idle > s.atomics.wakes.load() && hasWork(hold))
        s.atomics.wakes.fetch_add(1);
    const bool wake = s.atomics.wakes.load() > 0;
    hold.unlock();
    if (wake)
        s.deliverWakes();
}

void ReadAhead::Worker::doWorkWhateverHappens(Work& work)
{
    try {
        doWork(work);
    } catch (const Cancelled&) {
        // The run is over: what is handed over goes nowhere.
        leaveToWalk(work);
    } catch (...) {
        // Whatever else goes wrong here is no failure of the program: the
        // walk does what was left undone, as it would alone.
        leaveToWalk(work);
    }
}

void ReadAhead::Worker::waitForWork(Hold& hold)
{
    ++hold(s.locked).idle;
    s.workArrived.wait(hold, [&] {
        return s.atomics.cancelled.load() || !hold(s.locked).graveyard.empty() || hasWork(hold);
    });
    --hold(s.locked).idle;
}

bool ReadAhead::Worker::hasWork(const Hold& hold) const
{
    const Shared::UnderLock& l = hold(s.locked);
    if (l.startToList)
        return true;
    for (const std::shared_ptr<LargeFileWork>& large : l.largeFiles) {
        if (large->search.hasPartToTake())
            return true;
    }
    return l.queue.hasWork(s.counts(hold), hold);
}

void ReadAhead::Worker::beginFiles(Folder& folder, size_t segment, Work& work, const Hold& hold)
{
    ++hold(folder.queued).pins;
    work.kind = Work::Kind::Files;
    Work::Item item;
    item.folder = &folder;
    item.segment = segment;
    item.route = s.routeTo(folder, m_directories, hold);
    item.route.dosPath = Shared::dosPathOf(folder, hold);
    Shared::settlePath(folder, hold);
    work.items.push_back(std::move(item));
}

bool ReadAhead::Worker::pickFilesOf(const Work& listed, Work& work, const Hold& hold)
{
    for (const Work::Item& each : listed.items) {
        // One handed over while the rest were listed was let go of then: the
        // walk may have forgotten it and another worker freed it since.
        if (each.handedOver || each.takenBack)
            continue;
        Folder& folder = *each.folder;
        size_t segment = 0;
        if (!hold(folder.queued).forgotten && !folder.found.leftToWalk &&
            hold(s.locked).queue.takeFilesOf(folder, segment, hold))
            beginFiles(folder, segment, work, hold);
    }
    return !work.items.empty();
}

void ReadAhead::Worker::beginListing(Folder& folder, Work& work, const Hold& hold, bool now)
{
    s.atomics.foldersAhead.fetch_add(1);
    ++hold(s.locked).listingsUnderWay;
    folder.counted.store(true);
    ++hold(folder.queued).pins;
    Work::Item item;
    item.folder = &folder;
    item.counted = true;
    item.begun = now;
    // Counted first: the walk that takes it back counts it off as it enters.
    if (!now)
        folder.job.claim();
    // Nearly always the parent's path is kept: the folder's is made from it
    // once the lock is let go of, and kept for its own work at the handover.
    const Folder* parent = folder.parent;
    if (parent && !hold(parent->queued).dosPath.isEmpty())
        item.parentPath = hold(parent->queued).dosPath;
    else
        item.route.dosPath = Shared::dosPathOf(folder, hold);
    work.items.push_back(std::move(item));
}

bool ReadAhead::Worker::begin(Work::Item& item)
{
    if (!item.begun && !item.takenBack) {
        item.begun = item.folder->job.resume();
        item.takenBack = !item.begun;
    }
    return item.begun;
}

bool ReadAhead::Worker::pickStart(Work& work, const Hold& hold)
{
    Folder* start = std::exchange(hold(s.locked).startToList, nullptr);
    if (!start || !start->job.begin())
        return false;
    work.kind = Work::Kind::List;
    ++hold(start->queued).pins;
    Work::Item item;
    item.folder = start;
    item.begun = true;
    item.route = s.routeTo(*start, m_directories, hold);
    item.route.dosPath = hold(start->queued).dosPath;
    work.items.push_back(std::move(item));
    return true;
}

bool ReadAhead::Worker::pickLargeParts(Work& work, const Hold& hold)
{
    std::deque<std::shared_ptr<LargeFileWork>>& largeFiles = hold(s.locked).largeFiles;
    while (!largeFiles.empty()) {
        std::shared_ptr<LargeFileWork> large = largeFiles.front();
        largeFiles.pop_front();
        if (!large->search.hasPartToTake() || large->abandoned.load() || !large->folder)
            continue;
        // Others may take parts too; this worker reaches the file through
        // its own directory of the folder.
        largeFiles.push_back(large);
        work.kind = Work::Kind::LargeParts;
        work.route = s.routeTo(*large->folder, m_directories, hold);
        work.large = std::move(large);
        return true;
    }
    return false;
}

bool ReadAhead::Worker::pick(Work& work, const Hold& hold)
{
    // A start directory first, then parts of a large file: the walk comes
    // to them soonest.
    if (pickStart(work, hold) || pickLargeParts(work, hold))
        return true;
    WorkQueue& queue = hold(s.locked).queue;
    for (;;) {
        Folder* folder = nullptr;
        WorkQueue::Kind kind = WorkQueue::Kind::Files;
        size_t segment = 0;
        if (!queue.take(s.counts(hold), folder, kind, segment, hold))
            return false;
        if (kind == WorkQueue::Kind::Files) {
            beginFiles(*folder, segment, work, hold);
            return true;
        }
        // The walk may have come to it first, or gone past it.
        if (!folder || !folder->job.begin())
            continue;
        work.kind = Work::Kind::List;
        beginListing(*folder, work, hold);
        // Its next siblings too, while the bounds allow: listed from the
        // same parent, the lock taken once for them all. Each is only
        // claimed until this worker comes to it.
        Folder& parent = *folder->parent;
        Folder* sibling = nullptr;
        while (work.items.size() < MostAtOnce && queue.takeChildOf(parent, s.counts(hold), sibling, hold)) {
            if (sibling && sibling->job.begin())
                beginListing(*sibling, work, hold, false);
        }
        work.route = s.routeTo(parent, m_directories, hold);
        Shared::settlePath(parent, hold);
        return true;
    }
}

void ReadAhead::Worker::doWork(Work& work)
{
    switch (work.kind) {
        case Work::Kind::List:
            for (Work::Item& item : work.items) {
                if (!item.parentPath.isNull()) {
                    // A copy of its own, not the parent's text shared with
                    // the threads that hold that: it is written to here.
                    const QString parentPath = std::exchange(item.parentPath, QString());
                    item.route.dosPath = QString(parentPath.constData(), parentPath.size());
                    Shared::appendToDosPath(item.route.dosPath, item.folder->hostName);
                }
            }
            for (Work::Item& item : work.items) {
                if (!begin(item))
                    continue;  // the walk makes it
                // Siblings from their parent; a start directory by itself.
                Route& route = item.folder->parent ? work.route : item.route;
                const QString dosPath = item.route.dosPath;
                route.dosPath = dosPath;
                list(*item.folder, route, item.listed);
                // Each handed over as soon as it is made: one that is slow to
                // list never holds back those listed before it.
                if (&item != &work.items.back()) {
                    const Hold hold(s.lock);
                    handOver(item, false, hold);
                    item.handedOver = true;
                }
            }
            break;
        case Work::Kind::Files:
            for (Work::Item& item : work.items)
                searchSegment(*item.folder, item.segment, item.route);
            break;
        case Work::Kind::LargeParts:
            helpWith(*work.large, work.route);
            break;
    }
}

void ReadAhead::Worker::finishWork(Work& work, Hold& hold)
{
    for (Work::Item& item : work.items) {
        if (work.kind == Work::Kind::List && !item.handedOver) {
            if (begin(item)) {
                handOver(item, &item == &work.items.back(), hold);
            } else {
                // Taken back: the folder is the walk's, it counts the folder
                // off itself.
                if (item.counted)
                    --hold(s.locked).listingsUnderWay;
                s.unpin(*item.folder, hold);
            }
        } else if (work.kind == Work::Kind::Files) {
            s.unpin(*item.folder, hold);
        }
    }
    if (work.kind == Work::Kind::List && s.workerHook) {
        std::vector<QString> paths;
        for (const Work::Item& item : work.items) {
            if (!item.takenBack)
                paths.push_back(item.route.dosPath);
        }
        hold.unlock();
        for (const QString& path : paths)
            s.workerHook(WorkerStep::Listed, path);
        hold.lock();
    }
}

void ReadAhead::Worker::handOver(Work::Item& item, bool last, const Hold& hold)
{
    if (item.counted)
        --hold(s.locked).listingsUnderWay;
    // The lister goes on with the first files of the last folder of its
    // batch; those of the folders it handed over before are anybody's, for
    // it comes to them only once the rest of the batch is listed, and the
    // walk may be in them by then.
    s.handOver(*item.folder, item.listed, item.route.dosPath, hold, last, last);
    s.unpin(*item.folder, hold);
}

void ReadAhead::Worker::leaveToWalk(Work& work)
{
    if (work.kind != Work::Kind::List)
        return;
    for (Work::Item& item : work.items) {
        // One handed over is the folder's now, or was freed with it.
        if (item.handedOver)
            continue;
        for (Folder* child : item.listed.children)
            delete child;
        item.listed = {};
        item.listed.found.leftToWalk = true;
    }
}

void ReadAhead::Worker::pause() const
{
    if (s.atomics.cancelled.load(std::memory_order_relaxed))
        throw Cancelled();
}

void ReadAhead::Worker::list(Folder& folder, Route& route, Listed& listed)
{
    if (s.workerHook) {
        // Begun once the hook has held the worker up, however it ends.
        struct Begun {
            Listed& listed;
            const Freshness& freshness;
            ~Begun() { listed.found.made = freshness.now(); }
        } begun{listed, s.freshness};
        try {
            s.workerHook(WorkerStep::Listing, route.dosPath);
        } catch (const std::bad_alloc&) {
            listed.found.openError = std::current_exception();
            return;
        }
    } else {
        listed.found.made = s.freshness.now();
    }
    const int fd = openToList(folder, route, listed);
    if (fd < 0)
        return;
    if (folder.parent) {
        readListing(folder, fd, route.dosPath, listed);
        return;
    }
    // A start directory is read through a descriptor of its own: the copy
    // of the window's shares the window's place in its entries.
    const platform::Descriptor own(platform::sys::openDirectory(fd, "."));
    if (!own.isOpen()) {
        listed.found.leftToWalk = true;
        return;
    }
    readListing(folder, own.get(), route.dosPath, listed);
}

// A failure to open or read a folder is kept for the walk, where it meets
// that folder; out of descriptors, the walk does the folder itself.
void ReadAhead::Worker::keepFailure(const platform::FileError& error, std::exception_ptr& failure,
                                    Listed& listed)
{
    if (Shared::keepFailure(error, failure, listed))
        m_directories.letGoOfFolders();
}

int ReadAhead::Worker::openToList(Folder& folder, Route& route, Listed& listed)
{
    FolderFound& found = listed.found;
    try {
        if (folder.parent)
            return openChild(folder, route, listed);  // -1: as what was listed says
        const int fd = m_directories.open(route);
        if (fd < 0) {
            found.leftToWalk = true;
            return -1;
        }
        const std::optional<platform::DirectoryStamp> stamp = platform::directoryStampOf(fd);
        if (!stamp) {
            found.leftToWalk = true;
            return -1;
        }
        found.identity = stamp->identity;
        found.changedNs = stamp->changedNs;
        found.modifiedNs = stamp->modifiedNs;
        return fd;
    } catch (const platform::FileError& error) {
        keepFailure(error, found.openError, listed);
    } catch (const std::bad_alloc&) {
        found.openError = std::current_exception();
    }
    return -1;
}

void ReadAhead::Worker::readListing(Folder& folder, int fd, const QString& dosPath, Listed& listed)
{
    if (s.readListing(
            folder, fd, [&dosPath] { return dosPath; }, [this] { pause(); }, listed))
        m_directories.letGoOfFolders();
}

int ReadAhead::Worker::openChild(const Folder& folder, Route& route, Listed& listed)
{
    const int parentFd = m_directories.open(route);
    if (parentFd < 0) {
        if (m_directories.ranOutOfDescriptors())
            m_directories.letGoOfFolders();
        listed.found.leftToWalk = true;
        return -1;
    }
    const dev_t parentDevice =
        route.steps.empty() ? route.startIdentity.device : route.steps.back().identity.device;
    const platform::OpenedSubdirectory opened = Shared::openFolder(
        parentFd, parentDevice, folder, route.otherRoots, [&route] { return route.dosPath; }, listed);
    switch (opened.outcome) {
        case platform::OpenedSubdirectory::Outcome::Opened:
            m_directories.keep(folder.serial, opened.fd);
            return opened.fd;
        case platform::OpenedSubdirectory::Outcome::OutOfDescriptors:
            m_directories.letGoOfFolders();
            return -1;
        case platform::OpenedSubdirectory::Outcome::LeftToWalk:
        case platform::OpenedSubdirectory::Outcome::LeftOut:
            break;
    }
    return -1;
}

void ReadAhead::Worker::searchSegment(Folder& folder, size_t index, Route& route)
{
    Segment& segment = folder.makeSegment(index);
    const int fd = m_directories.open(route);
    if (fd < 0 && m_directories.ranOutOfDescriptors())
        m_directories.letGoOfFolders();
    // A copy of its own, written to for each file.
    QString path(route.dosPath.constData(), route.dosPath.size());
    if (!path.endsWith(u'\\'))
        path += u'\\';
    // From a disk not read yet, every file's read waits for the disk, and
    // each worker waits for one at a time. Once the first file the run
    // searches is not in memory, the system is asked at once for the start
    // of the run's other files, so that the disk has many to read at a time.
    // Only in a table of the worker's own: the opens it takes for that do not
    // count against the process's share.
    // Where the runs before found their files in memory, the system is not
    // asked again for a while: from memory it would say the same.
    bool askWhetherInMemory = m_directories.hasOwnTable() && fd >= 0;
    if (askWhetherInMemory && m_runsFoundInMemory > 0) {
        --m_runsFoundInMemory;
        askWhetherInMemory = false;
    }
    RunOfFiles run{folder, segment, index * Segment::Size, fd, std::move(path), 0, askWhetherInMemory};
    run.directoryLength = run.path.size();
    // The run's files are counted ahead at once, and those the walk took
    // first or does not ask for counted off again at its end: one change of
    // the count every worker writes, not one a file.
    struct CountedAhead {
        Shared& s;
        RunOfFiles& run;
        ~CountedAhead()
        {
            if (run.notAhead > 0)
                s.filesTaken(run.notAhead);
        }
    } counted{s, run};
    s.atomics.filesAhead.fetch_add(static_cast<int>(segment.count));
    for (size_t j = 0; j < segment.count; ++j) {
        pause();
        searchInRun(run, j);
    }
}

void ReadAhead::Worker::searchInRun(RunOfFiles& run, size_t j)
{
    FileJob& job = run.segment.jobs[j];
    // The walk may have come to it first.
    if (!job.job.begin()) {
        ++run.notAhead;
        return;
    }
    const std::string_view name = (*run.folder.found.files)[run.first + j];
    QString& path = run.path;
    path.truncate(run.directoryLength);
    platform::appendHostNameAsDos(path, name);
    if (isSkippedName(QStringView(path).mid(run.directoryLength))) {
        // The walk does not ask for what the text search skips.
        job.job.take();
        ++run.notAhead;
        return;
    }
    job.found.matchCase = s.atomics.useMatchCase.load(std::memory_order_relaxed);
    if (run.fd < 0) {
        job.found.made = s.freshness.now();
        job.found.leftToWalk = true;
        publish(job, {}, path);
        return;
    }
    const textsearch::BetweenChunks goOn = [this] {
        return !s.atomics.cancelled.load(std::memory_order_relaxed);
    };
    try {
        const RestOfRun rest{run.folder, run.first, j + 1, run.segment.count, run.fd};
        searchFile(run.folder, job, run.fd, name.data(), path, goOn,
                   std::exchange(run.firstSearched, false) ? &rest : nullptr);
    } catch (const Cancelled&) {
        throw;
    } catch (...) {
        // Not a failure the walk would meet here: it does the file itself.
        if (job.job.now() == JobState::Running) {
            job.found.leftToWalk = true;
            publish(job, {}, path);
        }
    }
}

void ReadAhead::Worker::readSoon(const RestOfRun& rest) const
{
    for (size_t j = rest.from; j < rest.count; ++j) {
        const std::string_view hostName = (*rest.folder.found.files)[rest.first + j];
        if (!isSkippedName(platform::hostNameToDos(hostName)))
            platform::readSoon(rest.fd, hostName.data(), textsearch::ChunkSize);
    }
}

void ReadAhead::Worker::searchFile(Folder& folder, FileJob& job, int fd, const char* hostName,
                                   const QString& dosPath, const textsearch::BetweenChunks& goOn,
                                   const RestOfRun* rest)
{
    const textsearch::Needle& needle = s.settings.searcher->needle(job.found.matchCase);
    std::optional<platform::ReadOnlyFile> file;
    if (!openToSearch(file, job, fd, hostName, dosPath))
        return;
    if (rest) {
        if (file->startIsInMemory())
            m_runsFoundInMemory = RunsTakenAsInMemory;
        else
            readSoon(*rest);
    }
    if (LargeFileSearch::suits(*file, needle, m_buffer)) {
        searchInParts(folder, job, *file, hostName, dosPath);
        return;
    }
    FileSearch result = searchOpened(*file, needle, m_buffer, goOn);
    pause();  // a search given up at the end of the run is handed nothing
    publish(job, std::move(result), dosPath);
}

bool ReadAhead::Worker::openToSearch(std::optional<platform::ReadOnlyFile>& file, FileJob& job, int fd,
                                     const char* hostName, const QString& dosPath)
{
    FileSearch result;
    try {
        if (s.workerHook) {
            // Begun once the hook has held the worker up, however it ends.
            struct Begun {
                FileJob& job;
                const Freshness& freshness;
                ~Begun() { job.found.made = freshness.now(); }
            } begun{job, s.freshness};
            s.workerHook(WorkerStep::Searching, dosPath);
        } else {
            job.found.made = s.freshness.now();
        }
        file.emplace(fd, hostName, dosPath);
        result.status = file->status();
    } catch (const platform::FileError& error) {
        if (platform::isOutOfDescriptors(error)) {
            m_directories.letGoOfFolders();
            job.found.leftToWalk = true;
        } else {
            result.error = std::current_exception();
        }
        file.reset();
    } catch (const std::bad_alloc&) {
        result.error = std::current_exception();
        file.reset();
    }
    if (file && file->isOpen())
        return true;
    publish(job, std::move(result), dosPath);
    return false;
}

void ReadAhead::Worker::searchInParts(Folder& folder, FileJob& job, platform::ReadOnlyFile& file,
                                      const char* hostName, const QString& dosPath)
{
    const textsearch::Needle& needle = s.settings.searcher->needle(job.found.matchCase);
    // Others join in; whoever decides it hands it over.
    std::shared_ptr<LargeFileWork> large;
    try {
        large = std::make_shared<LargeFileWork>(file, needle, &folder, std::string(hostName), dosPath, &job);
    } catch (const std::bad_alloc&) {
        FileSearch result;
        result.error = std::current_exception();
        publish(job, std::move(result), dosPath);
        return;
    }
    {
        const Hold hold(s.lock);
        hold(s.locked).undecided.push_back(large);
        hold(s.locked).largeFiles.push_back(large);
        s.wakeWorkers(static_cast<size_t>(s.settings.workers), hold);
    }
    // The walk that comes to it takes parts too.
    job.inParts.store(true);
    s.deliverWakes();
    searchParts(*large, file);
}

void ReadAhead::Worker::helpWith(LargeFileWork& large, Route& route)
{
    const int fd = m_directories.open(route);
    if (fd < 0)
        return;
    try {
        platform::ReadOnlyFile file(fd, large.hostName.c_str(), large.dosPath);
        if (large.search.isTheFile(file))
            searchParts(large, file);
    } catch (const platform::FileError&) {
        // Not this worker's to help with: the others go on.
    }
}

void ReadAhead::Worker::searchParts(LargeFileWork& large, platform::ReadOnlyFile& file)
{
    const std::function<bool()> goOn = [&] {
        return !s.atomics.cancelled.load(std::memory_order_relaxed) &&
               !large.abandoned.load(std::memory_order_relaxed);
    };
    s.searchParts(large, file, m_buffer, goOn);
}

void ReadAhead::Worker::publish(FileJob& job, FileSearch result, const QString& dosPath)
{
    job.found.result = std::move(result);
    // The last the worker does with the job.
    job.job.publish();
    // The walk may be waiting for just this one.
    if (s.atomics.walkAwaits.load() == job.job.address()) {
        const Hold wake(s.lock);
        s.workDone.notify_all();
    }
    if (s.workerHook)
        s.workerHook(WorkerStep::Searched, dosPath);
}

void ReadAhead::Worker::freeForgotten(Hold& hold)
{
    std::vector<Folder*> dead;
    dead.swap(hold(s.locked).graveyard);
    hold.unlock();
    for (Folder* folder : dead)
        delete folder;
    hold.lock();
}

}  // namespace engine
