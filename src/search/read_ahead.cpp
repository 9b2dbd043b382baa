#include "search/read_ahead.h"

#include "platform/events.h"
#include "platform/file_access.h"
#include "platform/file_error.h"
#include "search/search.h"

#include <QByteArray>

#include <sys/resource.h>
#include <unistd.h>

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
// Workers that found the bound reached go on once the walk has taken this
// many more: waking them for every single result only makes them queue for
// the lock.
constexpr int FilesRoomToGoOn = 256;
constexpr int NodesRoomToGoOn = 32;
// How much lower the workers' priority is than the window's thread's.
constexpr int WorkerNiceness = 5;
// Files, or subdirectories of one directory, that a worker takes at once,
// so that it takes the lock once for several.
constexpr size_t MaxBatch = 32;
constexpr size_t MaxChildBatch = 8;
// How long the window's thread waits for a worker before it lets the event
// loop look at the window again.
constexpr std::chrono::milliseconds WaitSlice{5};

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

FileSearch searchFile(const platform::Directory* directory, const QString& dosPath,
                      const textsearch::Needle& needle, textsearch::ChunkBuffer& buffer,
                      const textsearch::BetweenChunks& betweenChunks)
{
    FileSearch result;
    try {
        platform::ReadOnlyFile file(directory, dosPath);
        if (!file.isOpen())
            return result;  // not readable by this user, gone, or no longer a regular file
        const textsearch::FileResult found = textsearch::findFirstInFile(file, needle, buffer, betweenChunks);
        if (found.outcome != textsearch::FileResult::Found)
            return result;
        // The window around the hit, read from the file itself as it is.
        result.hitPosition = found.offset + 1;
        const int64_t start = foundTextStart(result.hitPosition);
        char window[100];
        const size_t got = file.readAt(window, sizeof window, start - 1);
        result.window = QByteArray(window, static_cast<qsizetype>(got));
        result.fileLength = file.size();
        result.identity = file.identity();
        result.version = file.version();
        result.found = true;
    } catch (const platform::FileError&) {
        result.error = std::current_exception();
    } catch (const std::bad_alloc&) {
        result.error = std::current_exception();
    }
    return result;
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
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WorkerNiceness);
    textsearch::ChunkBuffer buffer;
    const platform::Pause pause = [this] {
        if (m_cancelled.load(std::memory_order_relaxed))
            throw Cancelled();
    };
    const textsearch::BetweenChunks betweenChunks = [this] { return !m_cancelled.load(std::memory_order_relaxed); };

    Batch batch;
    std::unique_lock lock(m_lock);
    for (;;) {
        ++m_idle;
        m_workArrived.wait(lock, [&] { return m_cancelled || pick(batch); });
        --m_idle;
        if (m_cancelled)
            return;
        Node& node = *batch.node;
        if (!batch.isFile) {
            // Each subdirectory is handed over as soon as it is read: the
            // walk may be waiting for the first.
            for (const size_t index : batch.indices) {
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
            continue;
        }
        lock.unlock();
        for (const size_t index : batch.indices) {
            FileJob& job = node.files[index];
            FileSearch result = searchFile(node.directory.get(), job.dosPath, needle(job.matchCase), buffer,
                                           betweenChunks);
            if (m_cancelled.load(std::memory_order_relaxed))
                return;
            job.result = std::move(result);
            job.state.store(State::Done);
            // The walk may be waiting for just this one.
            if (m_walkWaiting.load()) {
                const std::lock_guard wake(m_lock);
                m_workDone.notify_one();
            }
        }
        lock.lock();
    }
}

bool ReadAhead::pick(Batch& batch)
{
    batch.node = nullptr;
    batch.indices.clear();
    const bool filesAllowed = m_filesAhead.load(std::memory_order_relaxed) < MaxFilesAhead && !m_fileWork.empty();
    const bool childAllowed = m_nodesAhead < MaxNodesAhead && !m_childWork.empty();
    if (!filesAllowed && !childAllowed)
        return false;
    // The earlier of the two in the walk's order.
    const bool file = filesAllowed && (!childAllowed || ByPlace()(*m_fileWork.begin(), *m_childWork.begin()));
    if (!file) {
        // Subdirectories of one directory, next to each other in the order.
        Node* parent = m_childWork.begin()->parent;
        while (!m_childWork.empty() && m_childWork.begin()->parent == parent &&
               batch.indices.size() < MaxChildBatch && m_nodesAhead < MaxNodesAhead) {
            const size_t index = m_childWork.begin()->index;
            m_childWork.erase(m_childWork.begin());
            parent->children[index].state = State::Running;
            ++m_nodesAhead;
            batch.indices.push_back(index);
        }
        batch.node = parent;
        batch.isFile = false;
        return true;
    }
    Node& node = *m_fileWork.begin()->node;
    size_t i = node.firstPending;
    for (; i < node.fileCount && batch.indices.size() < MaxBatch; ++i) {
        FileJob& job = node.files[i];
        if (job.state.load(std::memory_order_relaxed) != State::Pending)
            continue;
        job.state.store(State::Running, std::memory_order_relaxed);
        job.matchCase = m_useMatchCase;
        batch.indices.push_back(i);
    }
    while (i < node.fileCount && node.files[i].state.load(std::memory_order_relaxed) != State::Pending)
        ++i;
    node.firstPending = i;
    if (i == node.fileCount)
        m_fileWork.erase(m_fileWork.begin());
    if (batch.indices.empty())
        return pick(batch);  // the walk took the rest itself
    m_filesAhead.fetch_add(static_cast<int>(batch.indices.size()), std::memory_order_relaxed);
    batch.node = &node;
    batch.isFile = true;
    return true;
}

ReadAhead::ChildResult ReadAhead::openChild(const Node& parent, size_t index, const platform::Pause& pause) const
{
    ChildResult result;
    std::shared_ptr<const platform::Directory> directory;
    try {
        directory = parent.subdirectories[index].open();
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
        node->subdirectories = listing->subdirectories();
        node->children.resize(node->subdirectories.size());
        if (m_settings.textMode) {
            std::vector<std::pair<const std::string*, QString>> searched;
            const auto names = listing->preparedFiles(m_settings.wildcard);
            for (const std::string& name : *names) {
                QString dosPath = directory->childDosPath(name);
                // The walk does not ask for what the text search skips.
                if (!isSkippedPath(dosPath))
                    searched.emplace_back(&name, std::move(dosPath));
            }
            node->fileCount = searched.size();
            node->files = std::make_unique<FileJob[]>(searched.size());
            for (size_t i = 0; i < searched.size(); ++i) {
                node->files[i].hostName = *searched[i].first;
                node->files[i].dosPath = std::move(searched[i].second);
            }
        }
        node->listing = std::move(listing);
    } catch (const platform::FileError&) {
        node->listError = std::current_exception();
    } catch (const std::bad_alloc&) {
        node->listError = std::current_exception();
    }
    return node;
}

void ReadAhead::finishChild(Node& parent, size_t index, ChildResult result, bool counted)
{
    ChildJob& child = parent.children[index];
    child.openError = std::move(result.openError);
    child.node = std::move(result.node);
    child.state = State::Done;
    // A directory read is held ahead until the walk enters it; one left out
    // or failed holds nothing.
    if (child.node && !counted)
        ++m_nodesAhead;
    else if (!child.node && counted)
        --m_nodesAhead;
    if (child.node) {
        m_nodes[child.node->directory.get()] = child.node.get();
        schedule(*child.node);
    }
    m_workDone.notify_one();
}

void ReadAhead::schedule(Node& node)
{
    if (node.fileCount > 0)
        m_fileWork.insert(FileWork{&node});
    for (size_t i = 0; i < node.children.size(); ++i) {
        Place place = node.place;
        place.push_back(static_cast<uint32_t>(i + 1));
        m_childWork.insert(ChildWork{std::move(place), &node, i});
    }
    // As many workers as there is work for.
    const size_t work = (node.fileCount + MaxBatch - 1) / MaxBatch + node.children.size();
    for (size_t i = 0; i < work && i < static_cast<size_t>(m_idle); ++i)
        m_workArrived.notify_one();
}

ReadAhead::Node* ReadAhead::nodeOf(const platform::Directory* directory) const
{
    const auto it = m_nodes.find(directory);
    return it == m_nodes.end() ? nullptr : it->second;
}

void ReadAhead::forget(std::unique_ptr<Node> node)
{
    bool busy = false;
    for (size_t i = 0; i < node->children.size(); ++i) {
        ChildJob& child = node->children[i];
        busy = busy || child.state == State::Running;
        if (child.state == State::Pending) {
            Place place = node->place;
            place.push_back(static_cast<uint32_t>(i + 1));
            m_childWork.erase(ChildWork{std::move(place), node.get(), i});
        }
        if (child.node)
            forget(std::move(child.node));
    }
    m_fileWork.erase(FileWork{node.get()});
    for (size_t i = 0; i < node->fileCount; ++i) {
        const State state = node->files[i].state.load();
        busy = busy || state == State::Running;
        if (state == State::Done)
            m_filesAhead.fetch_sub(1);
    }
    if (!node->entered)
        --m_nodesAhead;
    m_nodes.erase(node->directory.get());
    if (m_walkNode == node.get()) {
        m_walkNode = nullptr;
        m_walkDirectory = nullptr;
    }
    // A worker still on it finishes into it; it goes with the read-ahead.
    if (busy)
        m_unfinished.push_back(std::move(node));
}

void ReadAhead::waitWhileRunning(std::unique_lock<std::mutex>& lock, const State& state)
{
    while (state == State::Running) {
        m_workDone.wait_for(lock, WaitSlice);
        if (state != State::Running)
            break;
        lock.unlock();
        platform::keepResponsive();
        lock.lock();
    }
}

void ReadAhead::waitUntilDone(const FileJob& job)
{
    std::unique_lock lock(m_lock);
    m_walkWaiting.store(true);
    struct Flag {
        std::atomic<bool>& flag;
        ~Flag() { flag.store(false); }
    } waiting{m_walkWaiting};
    while (!m_workDone.wait_for(lock, WaitSlice, [&] { return job.state.load() == State::Done; })) {
        lock.unlock();
        platform::keepResponsive();
        lock.lock();
    }
}

void ReadAhead::releaseFile()
{
    if (m_filesAhead.fetch_sub(1) == MaxFilesAhead - FilesRoomToGoOn) {
        const std::lock_guard lock(m_lock);
        m_workArrived.notify_all();
    }
}

std::shared_ptr<const platform::Directory> ReadAhead::open(const platform::Subdirectory& subdirectory)
{
    std::unique_lock lock(m_lock);
    Node* parent = nodeOf(subdirectory.parent.get());
    if (!parent || subdirectory.index >= parent->children.size()) {
        lock.unlock();
        return subdirectory.open();
    }
    // The walk is past every earlier subdirectory and all below it.
    for (size_t i = 0; i < subdirectory.index; ++i) {
        if (parent->children[i].node)
            forget(std::move(parent->children[i].node));
    }
    ChildJob& child = parent->children[subdirectory.index];
    if (child.state == State::Pending) {
        // No worker has begun it: the window's thread opens it, as it would
        // with no workers at all.
        Place place = parent->place;
        place.push_back(static_cast<uint32_t>(subdirectory.index + 1));
        m_childWork.erase(ChildWork{std::move(place), parent, subdirectory.index});
        child.state = State::Running;
        lock.unlock();
        ChildResult result = openChild(*parent, subdirectory.index, platform::keepResponsive);
        lock.lock();
        finishChild(*parent, subdirectory.index, std::move(result), false);
    } else {
        waitWhileRunning(lock, child.state);
    }
    child.state = State::Taken;
    if (child.openError)
        std::rethrow_exception(child.openError);
    if (!child.node)
        return nullptr;
    child.node->entered = true;
    if (m_nodesAhead-- == MaxNodesAhead - NodesRoomToGoOn)
        m_workArrived.notify_all();
    return child.node->directory;
}

platform::DirectoryListing ReadAhead::read(const std::shared_ptr<const platform::Directory>& directory)
{
    std::unique_lock lock(m_lock);
    if (Node* node = nodeOf(directory.get())) {
        if (node->listError)
            std::rethrow_exception(node->listError);
        if (node->listing) {
            platform::DirectoryListing listing = std::move(*node->listing);
            node->listing.reset();
            return listing;
        }
        // Read once already: read again, as a directory list does.
        lock.unlock();
        return platform::DirectoryListing(directory, platform::keepResponsive);
    }
    lock.unlock();

    // A start directory: read here, and its work handed to the workers. The
    // walks of earlier start directories are over.
    std::unique_ptr<Node> root = makeNode(directory, Place{}, platform::keepResponsive);
    lock.lock();
    for (std::unique_ptr<Node>& earlier : m_roots)
        forget(std::move(earlier));
    m_roots.clear();
    root->entered = true;
    m_nodes[directory.get()] = root.get();
    schedule(*root);
    Node& node = *root;
    m_roots.push_back(std::move(root));
    if (node.listError)
        std::rethrow_exception(node.listError);
    platform::DirectoryListing listing = std::move(*node.listing);
    node.listing.reset();
    return listing;
}

FileSearch ReadAhead::take(const platform::Directory* directory, const QString& dosPath, bool matchCase)
{
    if (directory != m_walkDirectory || matchCase != m_useMatchCase) {
        const std::lock_guard lock(m_lock);
        // Match Case changed during the run: the work not begun uses it now.
        m_useMatchCase = matchCase;
        m_walkDirectory = directory;
        m_walkNode = nodeOf(directory);
    }
    Node* node = m_walkNode;
    FileJob* job = nullptr;
    if (node && node->nextFile < node->fileCount && node->files[node->nextFile].dosPath == dosPath)
        job = &node->files[node->nextFile++];
    if (job) {
        State state = job->state.load();
        if (state == State::Pending) {
            const std::lock_guard lock(m_lock);
            state = job->state.load();
            // No worker has begun it: searched here, as it would be.
            if (state == State::Pending)
                job->state.store(State::Taken);
        }
        if (state != State::Pending) {
            if (state == State::Running)
                waitUntilDone(*job);
            job->state.store(State::Taken);
            releaseFile();
            if (job->matchCase == matchCase)
                return std::move(job->result);
        }
    }
    // Not begun, not known, or made with the other case mode: searched here.
    return searchFile(directory, dosPath, needle(matchCase), m_windowBuffer, keepResponsiveBetweenChunks);
}
