#include "search/read_ahead.h"

#include "platform/events.h"
#include "platform/file_access.h"
#include "platform/file_error.h"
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
constexpr int MaxNodesAhead = 128;
constexpr int MaxFilesAhead = 2048;
// How far into the waiting work a worker looks for something the bounds
// allow: the work that matters is the walk's next.
constexpr int MaxLook = 512;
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
    textsearch::ChunkBuffer buffer;
    const platform::Pause pause = [this] {
        if (m_cancelled.load(std::memory_order_relaxed))
            throw Cancelled();
    };
    const textsearch::BetweenChunks betweenChunks = [this] {
        return !m_cancelled.load(std::memory_order_relaxed);
    };

    std::unique_lock lock(m_lock);
    for (;;) {
        Work picked{};
        m_workArrived.wait(lock, [&] { return m_cancelled || pick(picked); });
        if (m_cancelled)
            return;
        Node& node = *picked.node;
        if (picked.isFile) {
            FileJob& job = node.files[picked.index];
            const bool matchCase = job.matchCase;
            lock.unlock();
            FileSearch result =
                searchFile(node.directory.get(), job.dosPath, needle(matchCase), buffer, betweenChunks);
            lock.lock();
            if (m_cancelled)
                return;
            job.result = std::move(result);
            job.state = State::Done;
        } else {
            lock.unlock();
            ChildResult result;
            try {
                result = openChild(node, picked.index, pause);
            } catch (const Cancelled&) {
                return;
            }
            lock.lock();
            if (m_cancelled)
                return;
            finishChild(node, picked.index, std::move(result), true);
        }
        m_workDone.notify_all();
        m_workArrived.notify_all();
    }
}

bool ReadAhead::pick(Work& picked)
{
    const bool filesAllowed = m_filesAhead < MaxFilesAhead;
    const bool nodesAllowed = m_nodesAhead < MaxNodesAhead;
    if (!filesAllowed && !nodesAllowed)
        return false;
    int looked = 0;
    for (auto it = m_waiting.begin(); it != m_waiting.end() && looked < MaxLook; ++it, ++looked) {
        Node& node = *it->node;
        if (it->isFile) {
            FileJob& job = node.files[it->index];
            if (!filesAllowed || job.state != State::Pending)
                continue;
            job.state = State::Running;
            job.matchCase = m_useMatchCase;
            ++m_filesAhead;
            picked = *it;
            m_waiting.erase(it);
            return true;
        }
        ChildJob& child = node.children[it->index];
        if (!nodesAllowed || child.state != State::Pending)
            continue;
        // The child's place stays in the order until its own work takes it.
        child.state = State::Running;
        ++m_nodesAhead;
        picked = *it;
        return true;
    }
    return false;
}

ReadAhead::ChildResult ReadAhead::openChild(const Node& parent, size_t index,
                                            const platform::Pause& pause) const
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
    if (directory)
        result.node = makeNode(std::move(directory), pause);
    return result;
}

std::unique_ptr<ReadAhead::Node> ReadAhead::makeNode(std::shared_ptr<const platform::Directory> directory,
                                                     const platform::Pause& pause) const
{
    auto node = std::make_unique<Node>();
    node->directory = directory;
    try {
        auto listing = std::make_unique<platform::DirectoryListing>(directory, pause);
        listing->prepareFiles(m_settings.wildcard, pause);
        node->subdirectories = listing->subdirectories();
        node->children.resize(node->subdirectories.size());
        if (m_settings.textMode) {
            const auto names = listing->preparedFiles(m_settings.wildcard);
            for (const std::string& name : *names) {
                QString dosPath = directory->childDosPath(name);
                // The walk does not ask for what the text search skips.
                if (!isSkippedPath(dosPath))
                    node->files.push_back({name, std::move(dosPath)});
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
        schedule(*child.node, child.place);
    }
    m_waiting.erase(child.place);
}

void ReadAhead::schedule(Node& node, WorkList::iterator place)
{
    // Depth first: the directory's files, then each subdirectory, whose own
    // work will come in its place.
    for (size_t i = 0; i < node.files.size(); ++i)
        node.files[i].place = m_waiting.insert(place, Work{&node, true, i});
    for (size_t i = 0; i < node.children.size(); ++i)
        node.children[i].place = m_waiting.insert(place, Work{&node, false, i});
}

ReadAhead::Node* ReadAhead::nodeOf(const platform::Directory* directory) const
{
    const auto it = m_nodes.find(directory);
    return it == m_nodes.end() ? nullptr : it->second;
}

void ReadAhead::forget(std::unique_ptr<Node> node)
{
    bool busy = false;
    for (ChildJob& child : node->children) {
        busy = busy || child.state == State::Running;
        if (child.state == State::Pending)
            m_waiting.erase(child.place);
        if (child.node)
            forget(std::move(child.node));
    }
    for (FileJob& file : node->files) {
        busy = busy || file.state == State::Running;
        if (file.state == State::Pending)
            m_waiting.erase(file.place);
        if (file.state == State::Done)
            --m_filesAhead;
    }
    if (!node->entered)
        --m_nodesAhead;
    m_nodes.erase(node->directory.get());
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
        child.state = State::Running;
        lock.unlock();
        ChildResult result = openChild(*parent, subdirectory.index, platform::keepResponsive);
        lock.lock();
        finishChild(*parent, subdirectory.index, std::move(result), false);
        m_workArrived.notify_all();
    } else {
        waitWhileRunning(lock, child.state);
    }
    child.state = State::Taken;
    if (child.openError)
        std::rethrow_exception(child.openError);
    if (!child.node)
        return nullptr;
    child.node->entered = true;
    --m_nodesAhead;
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
    std::unique_ptr<Node> root = makeNode(directory, platform::keepResponsive);
    lock.lock();
    for (std::unique_ptr<Node>& earlier : m_roots)
        forget(std::move(earlier));
    m_roots.clear();
    root->entered = true;
    m_nodes[directory.get()] = root.get();
    schedule(*root, m_waiting.end());
    Node& node = *root;
    m_roots.push_back(std::move(root));
    m_workArrived.notify_all();
    if (node.listError)
        std::rethrow_exception(node.listError);
    platform::DirectoryListing listing = std::move(*node.listing);
    node.listing.reset();
    return listing;
}

FileSearch ReadAhead::take(const platform::Directory* directory, const QString& dosPath, bool matchCase)
{
    std::unique_lock lock(m_lock);
    // Match Case changed during the run: the work not begun uses it now.
    m_useMatchCase = matchCase;
    Node* node = nodeOf(directory);
    FileJob* job = nullptr;
    if (node && node->nextFile < node->files.size() && node->files[node->nextFile].dosPath == dosPath)
        job = &node->files[node->nextFile++];
    if (job && job->state == State::Pending) {
        m_waiting.erase(job->place);
        job->state = State::Taken;
        job = nullptr;
    } else if (job) {
        waitWhileRunning(lock, job->state);
        job->state = State::Taken;
        --m_filesAhead;
        m_workArrived.notify_all();
        if (job->matchCase == matchCase)
            return std::move(job->result);
        job = nullptr;
    }
    lock.unlock();
    // Not begun, not known, or made with the other case mode: searched here.
    return searchFile(directory, dosPath, needle(matchCase), m_windowBuffer, keepResponsiveBetweenChunks);
}
