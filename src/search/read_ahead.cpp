#include "search/read_ahead.h"

#include "platform/events.h"
#include "platform/file_access.h"
#include "platform/file_error.h"
#include "platform/thread_priority.h"
#include "search/search.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <new>
#include <utility>

namespace {

// The bounds of the work ahead, whatever the number of workers: directories
// held open and read but not yet entered, and files searched but not yet
// taken. Each worker searches one file at a time in a buffer of its own.
constexpr int MaxNodesAhead = 256;
constexpr int MaxFilesAhead = 2048;
// And the entries of the directories read ahead: a few hundred directories
// of thousands of files each would hold far more than the walk needs.
constexpr int64_t MaxEntriesAhead = 16384;
// Directories being read at once: their entries count only once read.
constexpr int MaxReadsInFlight = 16;
// Workers that found the bound reached go on once the walk has taken this
// many more: waking them for every single result only makes them queue for
// the lock.
constexpr int FilesRoomToGoOn = 256;
constexpr int NodesRoomToGoOn = 32;
// How much lower the workers' priority is than the window's thread's.
constexpr int WorkerNiceness = 5;
// A file from this length on is searched in parts of PartSize by as many
// workers as come, the first part with the text holding the file's hit.
constexpr int64_t SplitFrom = 4 << 20;
constexpr int64_t PartSize = 1 << 20;
// Files, or subdirectories of one directory, that a worker takes at once,
// so that it takes the lock once for several.
constexpr size_t MaxBatch = 32;
constexpr size_t MaxChildBatch = 8;
// How long the window's thread waits for a worker before it lets the event
// loop look at the window again.
constexpr std::chrono::milliseconds WaitSlice{5};

// Subtrees the walk went past that it lets go of at once, under the lock
// once.
constexpr size_t ForgetBatch = 16;
// Forgotten nodes from which an idle worker is woken to let go of them.
constexpr size_t BuryFrom = 32;
// And the entries held by subtrees gone past from which they are let go of
// at once.
constexpr size_t ForgetEntries = 4096;
// How long the window's thread looks for a result before it sleeps.
constexpr std::chrono::microseconds SpinBeforeSleeping{50};

// Thrown on a worker whose work was dropped.
struct Cancelled {};

// The window's thread, searching a large file itself, keeps the window
// answering between chunks.
bool keepResponsiveBetweenChunks()
{
    platform::keepResponsive();
    return true;
}

}  // namespace

namespace {

// What a search that found its text at offset tells about the hit: the
// window around it, read from the file itself as it is.
FileSearch describeHit(platform::ReadOnlyFile& file, int64_t offset)
{
    FileSearch result;
    result.hitPosition = offset + 1;
    const int64_t start = foundTextStart(result.hitPosition);
    char window[100];
    const size_t got = file.readAt(window, sizeof window, start - 1);
    result.window = QByteArray(window, static_cast<qsizetype>(got));
    result.fileLength = file.size();
    result.identity = file.identity();
    result.version = file.version();
    result.found = true;
    return result;
}

// Opens a file to search, or keeps the failure; null with no failure when
// there is nothing to search (not readable by this user, gone, or no longer
// a regular file).
std::unique_ptr<platform::ReadOnlyFile> openToSearch(const platform::Directory* directory,
                                                     const QString& dosPath, FileSearch& failed)
{
    try {
        auto file = std::make_unique<platform::ReadOnlyFile>(directory, dosPath);
        if (file->isOpen())
            return file;
    } catch (const platform::FileError&) {
        failed.error = std::current_exception();
    } catch (const std::bad_alloc&) {
        failed.error = std::current_exception();
    }
    return nullptr;
}

FileSearch searchOpened(platform::ReadOnlyFile& file, const textsearch::Needle& needle,
                        textsearch::ChunkBuffer& buffer, const textsearch::BetweenChunks& betweenChunks)
{
    try {
        const textsearch::FileResult found = textsearch::findFirstInFile(file, needle, buffer, betweenChunks);
        if (found.outcome == textsearch::FileResult::Found)
            return describeHit(file, found.offset);
    } catch (const platform::FileError&) {
        FileSearch result;
        result.error = std::current_exception();
        return result;
    } catch (const std::bad_alloc&) {
        FileSearch result;
        result.error = std::current_exception();
        return result;
    }
    return {};
}

}  // namespace

FileSearch searchFile(const platform::Directory* directory, const QString& dosPath,
                      const textsearch::Needle& needle, textsearch::ChunkBuffer& buffer,
                      const textsearch::BetweenChunks& betweenChunks)
{
    FileSearch result;
    std::unique_ptr<platform::ReadOnlyFile> file = openToSearch(directory, dosPath, result);
    if (!file)
        return result;
    return searchOpened(*file, needle, buffer, betweenChunks);
}

int searchThreads()
{
    const QByteArray setting = qgetenv("SCOUTLY_THREADS");
    bool ok = false;
    const int threads = setting.trimmed().toInt(&ok);
    if (ok && threads >= 1)
        return std::min(threads, 256);
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

ReadAhead::ReadAhead(const Settings& settings)
    : m_settings(settings),
      m_caseBlind(settings.text, false),
      m_matchCase(settings.text, true),
      m_useMatchCase(settings.matchCase)
{
    m_workers.reserve(static_cast<size_t>(settings.workers));
    for (int i = 0; i < settings.workers; ++i)
        m_workers.emplace_back([this] { work(); });
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_lock);
        m_cancelled = true;
    }
    m_workArrived.notify_all();
    for (std::thread& worker : m_workers)
        worker.join();
}

void ReadAhead::work()
{
    // The walk on the window's thread is what the user waits for; the
    // workers only feed it, so they give way to it for the processor.
    platform::lowerThreadPriority(WorkerNiceness);
    textsearch::ChunkBuffer buffer;
    const platform::Pause pause = [this] {
        if (m_cancelled.load(std::memory_order_relaxed))
            throw Cancelled();
    };
    const textsearch::BetweenChunks betweenChunks = [this] {
        return !m_cancelled.load(std::memory_order_relaxed);
    };

    Batch batch;
    std::unique_lock lock(m_lock);
    for (;;) {
        if (!m_graveyard.empty())
            bury(lock);
        ++m_idle;
        bool picked = false;
        m_workArrived.wait(lock,
                           [&] { return m_cancelled || !m_graveyard.empty() || (picked = pick(batch)); });
        --m_idle;
        if (m_cancelled)
            return;
        if (!picked)
            continue;  // woken to let go of what the walk is done with
        // A woken worker wakes the next while there is more to do: the walk
        // wakes only one, and waking costs it.
        if (m_idle > 0 && hasWork())
            m_workArrived.notify_one();
        if (batch.large) {
            const std::shared_ptr<LargeFile> large = std::move(batch.large);
            lock.unlock();
            searchParts(*large, buffer, betweenChunks);
            lock.lock();
            continue;
        }
        Node& node = *batch.node;
        if (!batch.isFile) {
            // Each subdirectory is begun in turn, unless the walk has come
            // to it first, and handed over as soon as it is read: the walk
            // may be waiting for it.
            for (const size_t index : batch.indices) {
                State pending = State::Pending;
                if (!node.children[index].state.compare_exchange_strong(pending, State::Running)) {
                    --m_nodesAhead;  // counted when it was handed out
                    --m_readsInFlight;
                    continue;
                }
                lock.unlock();
                ChildResult result;
                try {
                    result = openChild(node, index, pause);
                } catch (const Cancelled&) {
                    return;
                }
                lock.lock();
                if (m_cancelled)
                    return;
                finishChild(node, index, std::move(result), true);
            }
            // The last this worker does with the node, under the lock.
            node.batchesOut.fetch_sub(1);
            continue;
        }
        lock.unlock();
        for (const size_t index : batch.indices) {
            FileJob& job = node.files[index];
            // The walk may have come to it first.
            State pending = State::Pending;
            if (!job.state.compare_exchange_strong(pending, State::Running))
                continue;
            m_filesAhead.fetch_add(1, std::memory_order_relaxed);
            job.matchCase = m_useMatchCase.load(std::memory_order_relaxed);
            FileSearch result;
            std::unique_ptr<platform::ReadOnlyFile> file =
                openToSearch(node.directory.get(), job.dosPath, result);
            if (file && file->size() >= SplitFrom &&
                textsearch::searchableInParts(needle(job.matchCase), buffer)) {
                // Others join in; whoever searches its last part hands it over.
                auto large = std::make_shared<LargeFile>(job, std::move(file), needle(job.matchCase));
                {
                    const std::lock_guard share(m_lock);
                    m_largeFiles.push_back(large);
                    wakeWorkers(large->parts - 1);
                }
                searchParts(*large, buffer, betweenChunks);
                if (m_cancelled.load(std::memory_order_relaxed))
                    return;
                continue;
            }
            if (file)
                result = searchOpened(*file, needle(job.matchCase), buffer, betweenChunks);
            if (m_cancelled.load(std::memory_order_relaxed))
                return;
            publish(job, std::move(result));
        }
        // The last this worker does with the node.
        node.batchesOut.fetch_sub(1);
        lock.lock();
    }
}

bool ReadAhead::childrenAllowed() const
{
    return m_nodesAhead.load(std::memory_order_relaxed) < MaxNodesAhead &&
           m_entriesAhead.load(std::memory_order_relaxed) < MaxEntriesAhead &&
           m_readsInFlight < MaxReadsInFlight;
}

bool ReadAhead::hasWork() const
{
    return !m_largeFiles.empty() ||
           (m_filesAhead.load(std::memory_order_relaxed) < MaxFilesAhead && !m_fileWork.empty()) ||
           (childrenAllowed() && !m_childWork.empty());
}

bool ReadAhead::pick(Batch& batch)
{
    batch.node = nullptr;
    batch.indices.clear();
    // Parts of a large file first: the walk comes to it soonest.
    while (!m_largeFiles.empty() && m_largeFiles.front()->nextPart.load() >= m_largeFiles.front()->parts)
        m_largeFiles.pop_front();
    if (!m_largeFiles.empty()) {
        batch.large = m_largeFiles.front();
        return true;
    }
    const bool filesAllowed =
        m_filesAhead.load(std::memory_order_relaxed) < MaxFilesAhead && !m_fileWork.empty();
    const bool childAllowed = childrenAllowed() && !m_childWork.empty();
    if (!filesAllowed && !childAllowed)
        return false;
    // The earlier of the two in the walk's order.
    const bool file = filesAllowed && (!childAllowed || ByPlace()(*m_fileWork.begin(), *m_childWork.begin()));
    if (!file) {
        // Subdirectories of one directory, next to each other in the order.
        Node* parent = m_childWork.begin()->parent;
        while (!m_childWork.empty() && m_childWork.begin()->parent == parent &&
               batch.indices.size() < MaxChildBatch && childrenAllowed()) {
            const size_t index = m_childWork.begin()->index;
            m_childWork.erase(m_childWork.begin());
            if (parent->children[index].state.load(std::memory_order_relaxed) != State::Pending)
                continue;  // the walk has come to it
            ++m_nodesAhead;
            ++m_readsInFlight;
            batch.indices.push_back(index);
        }
        if (batch.indices.empty())
            return pick(batch);
        parent->batchesOut.fetch_add(1);
        batch.node = parent;
        batch.isFile = false;
        return true;
    }
    // A run of files still to be begun; the worker begins each in turn,
    // unless the walk has come to it first.
    Node& node = *m_fileWork.begin()->node;
    size_t i = std::max(node.firstPending, node.nextFile.load(std::memory_order_relaxed));
    for (; i < node.fileCount && batch.indices.size() < MaxBatch; ++i) {
        if (node.files[i].state.load(std::memory_order_relaxed) == State::Pending)
            batch.indices.push_back(i);
    }
    node.firstPending = i;
    if (i == node.fileCount)
        m_fileWork.erase(m_fileWork.begin());
    if (batch.indices.empty())
        return pick(batch);  // the walk took the rest itself
    node.batchesOut.fetch_add(1);
    batch.node = &node;
    batch.isFile = true;
    return true;
}

ReadAhead::ChildResult ReadAhead::openChild(const Node& parent, size_t index,
                                            const platform::Pause& pause) const
{
    ChildResult result;
    std::shared_ptr<const platform::Directory> directory;
    try {
        directory = parent.listing->subdirectories()[index].open();
    } catch (const platform::FileError&) {
        result.openError = std::current_exception();
        return result;
    } catch (const std::bad_alloc&) {
        result.openError = std::current_exception();
        return result;
    }
    if (directory) {
        Place place = parent.place;
        place.push_back(static_cast<uint32_t>(index + 1));
        result.node = makeNode(std::move(directory), std::move(place), pause);
    }
    return result;
}

std::unique_ptr<ReadAhead::Node> ReadAhead::makeNode(std::shared_ptr<const platform::Directory> directory,
                                                     Place place, const platform::Pause& pause) const
{
    auto node = std::make_unique<Node>();
    node->place = std::move(place);
    node->filePlace = node->place;
    node->filePlace.push_back(0);
    node->directory = directory;
    try {
        auto listing = std::make_unique<platform::DirectoryListing>(directory, pause);
        listing->prepareFiles(m_settings.wildcard, pause);
        node->childCount = listing->subdirectories().size();
        node->children = std::make_unique<ChildJob[]>(node->childCount);
        node->childWork.reserve(node->childCount);
        for (size_t i = 0; i < node->childCount; ++i) {
            Place childPlace = node->place;
            childPlace.push_back(static_cast<uint32_t>(i + 1));
            node->childWork.push_back(ChildWork{std::move(childPlace), node.get(), i});
        }
        if (m_settings.textMode) {
            std::vector<QString> searched;
            const auto names = listing->preparedFiles(m_settings.wildcard);
            for (const std::string_view name : *names) {
                QString dosPath = directory->childDosPath(name);
                // The walk does not ask for what the text search skips.
                if (!isSkippedPath(dosPath))
                    searched.push_back(std::move(dosPath));
            }
            node->fileCount = searched.size();
            node->files = std::make_unique<FileJob[]>(searched.size());
            for (size_t i = 0; i < searched.size(); ++i)
                node->files[i].dosPath = std::move(searched[i]);
        }
        node->listing = std::move(listing);
    } catch (const platform::FileError&) {
        node->listError = std::current_exception();
    } catch (const std::bad_alloc&) {
        node->listError = std::current_exception();
    }
    return node;
}

ReadAhead::LargeFile::LargeFile(FileJob& job, std::unique_ptr<platform::ReadOnlyFile> file,
                                const textsearch::Needle& needle)
    : job(job),
      file(std::move(file)),
      needle(needle),
      parts(static_cast<size_t>((this->file->size() + PartSize - 1) / PartSize)),
      results(std::make_unique<Part[]>(parts))
{
}

void ReadAhead::searchParts(LargeFile& large, textsearch::ChunkBuffer& buffer,
                            const textsearch::BetweenChunks& betweenChunks)
{
    for (size_t part; (part = large.nextPart.fetch_add(1)) < large.parts;) {
        Part& result = large.results[part];
        const int64_t start = static_cast<int64_t>(part) * PartSize;
        // Past a part that found the text or failed, nothing matters.
        if (part < large.stopAt.load()) {
            try {
                result.found = textsearch::findFirstInRange(*large.file, start, start + PartSize,
                                                            large.needle, buffer, betweenChunks);
            } catch (const platform::FileError&) {
                result.error = std::current_exception();
            } catch (const std::bad_alloc&) {
                result.error = std::current_exception();
            }
            if (result.error || result.found.outcome == textsearch::FileResult::Found) {
                size_t stop = large.stopAt.load();
                while (part < stop && !large.stopAt.compare_exchange_weak(stop, part)) {
                }
            }
        }
        if (large.partsDone.fetch_add(1) + 1 < large.parts)
            continue;
        // The last part: what a search from the start would have met first.
        FileSearch search;
        for (size_t i = 0; i < large.parts; ++i) {
            const Part& each = large.results[i];
            if (each.error) {
                search.error = each.error;
                break;
            }
            if (each.found.outcome == textsearch::FileResult::Found) {
                try {
                    search = describeHit(*large.file, each.found.offset);
                } catch (const platform::FileError&) {
                    search.error = std::current_exception();
                } catch (const std::bad_alloc&) {
                    search.error = std::current_exception();
                }
                break;
            }
        }
        if (!m_cancelled.load(std::memory_order_relaxed))
            publish(large.job, std::move(search));
    }
}

FileSearch ReadAhead::searchOnWalk(const platform::Directory* directory, FileJob& job, bool matchCase)
{
    const textsearch::Needle& search = needle(matchCase);
    FileSearch result;
    std::unique_ptr<platform::ReadOnlyFile> file = openToSearch(directory, job.dosPath, result);
    if (file && file->size() >= SplitFrom && !m_workers.empty() &&
        textsearch::searchableInParts(search, m_windowBuffer)) {
        // A large file: the workers take parts of it too, and the window's
        // thread waits for the last of them with the window answering.
        job.matchCase = matchCase;
        auto large = std::make_shared<LargeFile>(job, std::move(file), search);
        {
            const std::lock_guard share(m_lock);
            m_largeFiles.push_back(large);
            wakeWorkers(large->parts - 1);
        }
        searchParts(*large, m_windowBuffer, keepResponsiveBetweenChunks);
        waitUntilDone(job.state);
        job.state.store(State::Taken);
        return std::move(job.result);
    }
    if (file)
        result = searchOpened(*file, search, m_windowBuffer, keepResponsiveBetweenChunks);
    job.state.store(State::Taken);
    return result;
}

void ReadAhead::publish(FileJob& job, FileSearch result)
{
    job.result = std::move(result);
    // The last the worker does with the job and its node.
    job.state.store(State::Done);
    // The walk may be waiting for just this one.
    if (m_walkWaiting.load()) {
        const std::lock_guard wake(m_lock);
        m_workDone.notify_one();
    }
}

void ReadAhead::bury(std::unique_lock<platform::SpinningMutex>& lock)
{
    std::vector<std::unique_ptr<Node>> dead;
    dead.swap(m_graveyard);
    m_graveyardEntries = 0;
    // Forgotten nodes that workers were still on, and no longer are.
    std::erase_if(m_unfinished, [&](std::unique_ptr<Node>& node) {
        if (stillBusy(*node))
            return false;
        dead.push_back(std::move(node));
        return true;
    });
    lock.unlock();
    dead.clear();
    lock.lock();
}

void ReadAhead::finishChild(Node& parent, size_t index, ChildResult result, bool counted)
{
    if (counted)
        --m_readsInFlight;
    if (counted && parent.children[index].takenOver) {
        // The walk read it itself meanwhile.
        --m_nodesAhead;
        if (result.node)
            toGraveyard(std::move(result.node));
        return;
    }
    if (parent.forgotten) {
        // The walk went past while a worker read it: nobody will enter it.
        if (counted)
            --m_nodesAhead;
        if (result.node)
            toGraveyard(std::move(result.node));
        parent.children[index].state.store(State::Done);
        return;
    }
    ChildJob& child = parent.children[index];
    child.openError = std::move(result.openError);
    child.node = std::move(result.node);
    Node* node = child.node.get();
    // A directory read is held ahead until the walk enters it; one left out
    // or failed holds nothing. Counted before it is handed over: the walk
    // takes it from the count when it enters it.
    if (node && !counted)
        ++m_nodesAhead;
    else if (!node && counted)
        --m_nodesAhead;
    if (node && counted) {
        node->entriesAhead = node->listing ? static_cast<int64_t>(node->listing->entryCount()) : 0;
        m_entriesAhead.fetch_add(node->entriesAhead);
    }
    child.state.store(State::Done);
    if (node)
        schedule(*node);
    m_workDone.notify_one();
}

void ReadAhead::schedule(Node& node)
{
    if (node.fileCount > 0)
        m_fileWork.insert(FileWork{&node});
    for (ChildWork& work : node.childWork)
        m_childWork.insert(std::move(work));
    node.childWork = {};
    wakeWorkers((node.fileCount + MaxBatch - 1) / MaxBatch +
                (node.childCount + MaxChildBatch - 1) / MaxChildBatch);
}

void ReadAhead::wakeWorkers(size_t batches)
{
    // As many as there is work for: each wakes the lock, and workers that
    // find nothing to do only queue for it.
    for (size_t i = 0; i < batches && i < static_cast<size_t>(m_idle); ++i)
        m_workArrived.notify_one();
}

ReadAhead::Node* ReadAhead::walkNodeOf(const platform::Directory* directory) const
{
    const auto it = m_walkNodes.find(directory);
    return it == m_walkNodes.end() ? nullptr : it->second;
}

void ReadAhead::forget(std::unique_ptr<Node> node)
{
    bool busy = false;
    for (size_t i = 0; i < node->childCount; ++i) {
        ChildJob& child = node->children[i];
        // What nobody has begun, nobody will.
        State state = State::Pending;
        if (child.state.compare_exchange_strong(state, State::Taken)) {
            Place place = node->place;
            place.push_back(static_cast<uint32_t>(i + 1));
            m_childWork.erase(ChildWork{std::move(place), node.get(), i});
        }
        busy = busy || state == State::Running;
        if (state != State::Running && child.node)
            forget(std::move(child.node));
    }
    m_fileWork.erase(FileWork{node.get()});
    for (size_t i = 0; i < node->fileCount; ++i) {
        // What no worker has begun, none will.
        State state = State::Pending;
        if (node->files[i].state.compare_exchange_strong(state, State::Taken))
            continue;
        busy = busy || state == State::Running;
        // Counted ahead from the moment a worker began it.
        if (state == State::Running || state == State::Done)
            m_filesAhead.fetch_sub(1);
    }
    busy = busy || node->batchesOut.load() > 0;
    node->forgotten = true;
    if (!node->entered) {
        --m_nodesAhead;
        m_entriesAhead.fetch_sub(node->entriesAhead);
    }
    m_walkNodes.erase(node->directory.get());
    if (m_walkNode == node.get()) {
        m_walkNode = nullptr;
        m_walkDirectory = nullptr;
    }
    // A worker still on it finishes into it; it goes with the read-ahead.
    if (busy)
        m_unfinished.push_back(std::move(node));
    else
        toGraveyard(std::move(node));
}

void ReadAhead::toGraveyard(std::unique_ptr<Node> node)
{
    m_graveyardEntries += entriesOf(*node);
    m_graveyard.push_back(std::move(node));
}

size_t ReadAhead::entriesOf(const Node& node)
{
    return node.listing ? node.listing->entryCount() : 0;
}

bool ReadAhead::stillBusy(const Node& node)
{
    if (node.batchesOut.load() > 0)
        return true;
    for (size_t i = 0; i < node.childCount; ++i) {
        if (node.children[i].state.load() == State::Running)
            return true;
    }
    for (size_t i = 0; i < node.fileCount; ++i) {
        if (node.files[i].state.load() == State::Running)
            return true;
    }
    return false;
}

bool ReadAhead::waitBriefly(const std::atomic<State>& state)
{
    // Most jobs take a worker a few microseconds: looking again for a
    // while costs less than sleeping and being woken.
    const auto spinUntil = std::chrono::steady_clock::now() + SpinBeforeSleeping;
    do {
        for (int i = 0; i < 64; ++i) {
            if (state.load() != State::Running)
                return true;
            platform::spinPause();
        }
    } while (std::chrono::steady_clock::now() < spinUntil);
    return false;
}

void ReadAhead::waitUntilDone(const std::atomic<State>& state)
{
    if (waitBriefly(state))
        return;
    std::unique_lock lock(m_lock);
    m_walkWaiting.store(true);
    struct Flag {
        std::atomic<bool>& flag;
        ~Flag() { flag.store(false); }
    } waiting{m_walkWaiting};
    while (!m_workDone.wait_for(lock, WaitSlice, [&] { return state.load() != State::Running; })) {
        lock.unlock();
        platform::keepResponsive();
        lock.lock();
    }
}

void ReadAhead::releaseFile()
{
    if (m_filesAhead.fetch_sub(1) == MaxFilesAhead - FilesRoomToGoOn) {
        const std::lock_guard lock(m_lock);
        wakeWorkers(1);
    }
}

std::shared_ptr<const platform::Directory> ReadAhead::open(const platform::Subdirectory& subdirectory)
{
    Node* parent = walkNodeOf(subdirectory.parent.get());
    if (!parent || subdirectory.index >= parent->childCount)
        return subdirectory.open();
    // The walk is past every earlier subdirectory and all below it.
    for (; parent->childrenForgotten < subdirectory.index; ++parent->childrenForgotten) {
        ChildJob& earlier = parent->children[parent->childrenForgotten];
        const State state = earlier.state.load();
        if ((state == State::Done || state == State::Taken) && earlier.node)
            forgetSoon(std::move(earlier.node));
    }
    ChildJob& child = parent->children[subdirectory.index];
    State state = State::Pending;
    if (child.state.compare_exchange_strong(state, State::Running)) {
        // No worker has begun it: the window's thread opens it, as it would
        // with no workers at all.
        ChildResult result = openChild(*parent, subdirectory.index, platform::keepResponsive);
        Place place = parent->place;
        place.push_back(static_cast<uint32_t>(subdirectory.index + 1));
        const std::lock_guard lock(m_lock);
        m_childWork.erase(ChildWork{std::move(place), parent, subdirectory.index});
        finishChild(*parent, subdirectory.index, std::move(result), false);
    } else if (state == State::Running) {
        if (!waitBriefly(child.state)) {
            // The worker on it is slow, or was put aside by the system: the
            // window's thread reads it itself, and the worker's reading is
            // let go of when it comes.
            bool takeOver = false;
            {
                const std::lock_guard lock(m_lock);
                if (child.state.load() == State::Running)
                    takeOver = child.takenOver = true;
            }
            if (takeOver) {
                ChildResult result = openChild(*parent, subdirectory.index, platform::keepResponsive);
                const std::lock_guard lock(m_lock);
                finishChild(*parent, subdirectory.index, std::move(result), false);
            }
        }
    }
    child.state.store(State::Taken);
    if (child.openError)
        std::rethrow_exception(child.openError);
    if (!child.node)
        return nullptr;
    Node& node = *child.node;
    node.entered = true;
    m_walkNodes[node.directory.get()] = &node;
    const int64_t entries = m_entriesAhead.fetch_sub(node.entriesAhead);
    const bool entriesRoom = entries >= MaxEntriesAhead && entries - node.entriesAhead < MaxEntriesAhead;
    if (m_nodesAhead.fetch_sub(1) == MaxNodesAhead - NodesRoomToGoOn || entriesRoom) {
        const std::lock_guard lock(m_lock);
        wakeWorkers(1);
    }
    return node.directory;
}

platform::DirectoryListing ReadAhead::read(const std::shared_ptr<const platform::Directory>& directory)
{
    if (Node* node = walkNodeOf(directory.get())) {
        if (node->listError)
            std::rethrow_exception(node->listError);
        if (!node->listingRead) {
            node->listingRead = true;
            return *node->listing;
        }
        // Read once already: read again, as a directory list does.
        return platform::DirectoryListing(directory, platform::keepResponsive);
    }

    // A start directory: read here, and its work handed to the workers. The
    // walks of earlier start directories are over.
    std::unique_ptr<Node> root = makeNode(directory, Place{}, platform::keepResponsive);
    root->entered = true;
    Node& node = *root;
    forgetNow();
    {
        const std::lock_guard lock(m_lock);
        if (m_root)
            forget(std::move(m_root));
        schedule(node);
        m_root = std::move(root);
    }
    m_walkNodes[directory.get()] = &node;
    if (node.listError)
        std::rethrow_exception(node.listError);
    node.listingRead = true;
    return *node.listing;
}

void ReadAhead::forgetSoon(std::unique_ptr<Node> node)
{
    m_forgetSoonEntries += entriesOf(*node);
    m_forgetSoon.push_back(std::move(node));
    if (m_forgetSoon.size() >= ForgetBatch || m_forgetSoonEntries >= ForgetEntries)
        forgetNow();
}

void ReadAhead::forgetNow()
{
    if (m_forgetSoon.empty())
        return;
    const std::lock_guard lock(m_lock);
    for (std::unique_ptr<Node>& node : m_forgetSoon)
        forget(std::move(node));
    m_forgetSoon.clear();
    m_forgetSoonEntries = 0;
    // Workers waiting for room would leave it all held.
    if ((m_graveyard.size() >= BuryFrom || m_graveyardEntries >= ForgetEntries) && m_idle > 0)
        m_workArrived.notify_one();
}

FileSearch ReadAhead::take(const platform::Directory* directory, const QString& dosPath, bool matchCase)
{
    if (directory != m_walkDirectory) {
        m_walkDirectory = directory;
        m_walkNode = walkNodeOf(directory);
    }
    // Match Case changed during the run: the work not begun uses it now.
    if (matchCase != m_useMatchCase.load(std::memory_order_relaxed))
        m_useMatchCase.store(matchCase);
    Node* node = m_walkNode;
    FileJob* job = nullptr;
    if (node) {
        const size_t next = node->nextFile.load(std::memory_order_relaxed);
        if (next < node->fileCount && node->files[next].dosPath == dosPath) {
            job = &node->files[next];
            node->nextFile.store(next + 1, std::memory_order_relaxed);
        }
    }
    if (job) {
        // No worker has begun it: searched here, as it would be.
        State state = State::Pending;
        if (job->state.compare_exchange_strong(state, State::Running))
            return searchOnWalk(directory, *job, matchCase);
        if (state == State::Running)
            waitUntilDone(job->state);
        job->state.store(State::Taken);
        releaseFile();
        // A hit found ahead is this file's only while its name still leads
        // to the file that was read, as it was then: one removed, replaced
        // or written to since is searched now, as it would be without
        // workers.
        FileSearch& ahead = job->result;
        if (job->matchCase == matchCase &&
            (!ahead.found || platform::isUnchanged(directory, dosPath, ahead.identity, ahead.version)))
            return std::move(ahead);
    }
    // Not begun, not known, made with the other case mode, or a hit whose
    // file has changed since: searched here.
    return searchFile(directory, dosPath, needle(matchCase), m_windowBuffer, keepResponsiveBetweenChunks);
}
