#pragma once

#include "platform/directory_source.h"
#include "platform/spinning_mutex.h"
#include "platform/directory.h"
#include "platform/file_access.h"
#include "search/text_scanner.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <cstdint>
#include <exception>
#include <set>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

// What searching one file for the text found, on whichever thread it ran.
struct FileSearch {
    bool found = false;
    int64_t hitPosition = 0;  // 1-based
    int64_t fileLength = 0;
    platform::FileIdentity identity;
    platform::FileVersion version;
    // The file's bytes from the start of the window around the hit on, up
    // to its hundred bytes.
    QByteArray window;
    // The failure that ends the run, reported when the walk comes to the
    // file.
    std::exception_ptr error;
};

// Opens one file of a directory relative to it and searches it. Failures
// are kept in the result, not thrown; betweenChunks runs between two chunks
// of a large file and may throw to abandon the search, or return false to
// end it without a hit.
FileSearch searchFile(const platform::Directory* directory, const QString& dosPath,
                      const textsearch::Needle& needle, textsearch::ChunkBuffer& buffer,
                      const textsearch::BetweenChunks& betweenChunks);

// The number of threads a search runs on, the window's own included:
// SCOUTLY_THREADS where it is set to a number from 1 on, else the number of
// cores. With one, nothing reads ahead.
int searchThreads();

// Worker threads that open and read directories and search files ahead of
// the walk, in the walk's own order, while the window's thread walks. The
// walk asks for each result when it comes to it, through Dir2 (whose source
// this is) and through take(); a result that is not ready yet is waited for
// with the window kept answering, and one that no worker has begun is done
// on the window's thread at once, as it would be without workers. What the
// walk sees is exactly what a walk without workers sees: the same listings,
// the same hits, and each failure where that walk would meet it.
//
// The work ahead is bounded, in directories held open and in results kept,
// whatever the number of workers. It is dropped at once when this ends: at
// a Stop, a declined hit, a failure or the end of the run.
class ReadAhead final : public platform::DirectorySource {
public:
    struct Settings {
        int workers = 0;
        bool textMode = false;
        QString wildcard;  // what the walk enumerates
        QByteArray text;   // text mode: the search text
        bool matchCase = false;
    };
    explicit ReadAhead(const Settings& settings);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::shared_ptr<const platform::Directory> open(const platform::Subdirectory& subdirectory) override;
    platform::DirectoryListing read(const std::shared_ptr<const platform::Directory>& directory) override;

    // The search of the next file of a directory the walk is in, made with
    // the case mode asked for; a result made with the other mode, or a hit
    // in a file that has changed since it was read, is made again.
    FileSearch take(const platform::Directory* directory, const QString& dosPath, bool matchCase);

private:
    struct Node;
    enum class State : uint8_t { Pending, Running, Done, Taken };
    // A place in the walk's order: the child indices from the start
    // directory down, each counted from 1, and 0 for a directory's own
    // files, which come before its subdirectories.
    using Place = std::vector<uint32_t>;
    // A file's search. Its state moves once from Pending, to Running when
    // a worker begins it or to Taken when the walk comes to it first (or
    // goes past it), each by an exchange that only one of them wins; the
    // worker publishes its result by the move to Done, and the walk takes
    // it from there. None of it needs the lock.
    struct FileJob {
        QString dosPath;
        std::atomic<State> state{State::Pending};
        bool matchCase = false;
        FileSearch result;
    };
    // A subdirectory's opening and reading. Its state moves once from
    // Pending, to Running by an exchange that a worker or the walk wins;
    // what it gave is published by the move to Done, and from there on
    // only the walk touches it.
    struct ChildJob {
        std::atomic<State> state{State::Pending};
        // The walk came to it while a worker was slow on it, and read it
        // itself; the worker's reading is let go of. Under the lock.
        bool takenOver = false;
        std::exception_ptr openError;
        std::unique_ptr<Node> node;  // null without an error: left out
    };
    // What opening and reading a subdirectory gave.
    struct ChildResult {
        std::exception_ptr openError;
        std::unique_ptr<Node> node;
    };
    struct ChildWork {
        Place place;
        Node* parent;
        size_t index;
    };
    struct Node {
        Place place;
        Place filePlace;  // of its files: its place, then 0
        std::shared_ptr<const platform::Directory> directory;
        // Kept after the walk has read it (a copy), so that a worker lets go of
        // it, not the walk.
        std::unique_ptr<platform::DirectoryListing> listing;
        bool listingRead = false;
        std::exception_ptr listError;
        std::unique_ptr<ChildJob[]> children;
        size_t childCount = 0;
        // Its children's places in the order, made before it is scheduled.
        std::vector<ChildWork> childWork;
        std::unique_ptr<FileJob[]> files;
        size_t fileCount = 0;
        size_t firstPending = 0;  // no file before it is still to be handed out
        // Runs of its files or subdirectories that workers hold: while one
        // is out, a worker may still begin one of them, and the node must
        // stay.
        std::atomic<int> batchesOut{0};
        std::atomic<size_t> nextFile{0};  // the walk's
        bool entered = false;
        bool forgotten = false;        // the walk is past it
        int64_t entriesAhead = 0;      // counted in m_entriesAhead until entered
        size_t childrenForgotten = 0;  // the walk is past every child before it
    };
    // The work still to begin, each kind in the walk's order.
    struct FileWork {
        Node* node;
    };
    struct ByPlace {
        using is_transparent = void;
        static const Place& of(const FileWork& work) { return work.node->filePlace; }
        static const Place& of(const ChildWork& work) { return work.place; }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const
        {
            return of(a) < of(b);
        }
    };
    // A large file searched in parts by several workers at once, each part
    // for what begins in it.
    struct Part {
        textsearch::FileResult found;
        std::exception_ptr error;
    };
    struct LargeFile {
        LargeFile(FileJob& job, std::unique_ptr<platform::ReadOnlyFile> file,
                  const textsearch::Needle& needle);
        FileJob& job;
        const std::unique_ptr<platform::ReadOnlyFile> file;  // read at positions by every part
        const textsearch::Needle& needle;
        const size_t parts;
        std::atomic<size_t> nextPart{0};
        std::atomic<size_t> partsDone{0};
        std::atomic<size_t> stopAt{SIZE_MAX};  // the first part that found the text or failed
        const std::unique_ptr<Part[]> results;
    };
    // What one worker took at once: a subdirectory, a run of files, or the
    // parts of a large file that are left.
    struct Batch {
        Node* node = nullptr;
        bool isFile = false;
        std::vector<size_t> indices;
        std::shared_ptr<LargeFile> large;
    };

    void work();
    // The first work to begin that the bounds allow, marked running; false
    // when there is none.
    bool pick(Batch& batch);
    // Whether a worker would find work that the bounds allow.
    bool hasWork() const;
    // Whether the bounds allow reading another directory ahead.
    bool childrenAllowed() const;
    // Searches parts of a large file while there are any; the search of its
    // last part hands the file's result over.
    void searchParts(LargeFile& large, textsearch::ChunkBuffer& buffer,
                     const textsearch::BetweenChunks& betweenChunks);
    // Hands a file's result over to the walk.
    void publish(FileJob& job, FileSearch result);
    // The search of a file no worker has begun, on the window's thread.
    FileSearch searchOnWalk(const platform::Directory* directory, FileJob& job, bool matchCase);
    // Opens and reads a subdirectory, without the lock.
    ChildResult openChild(const Node& parent, size_t index, const platform::Pause& pause) const;
    // Keeps what opening a subdirectory gave, under the lock; counted when
    // a worker did it.
    void finishChild(Node& parent, size_t index, ChildResult result, bool counted);
    // A directory read, with its subdirectories and files to do.
    std::unique_ptr<Node> makeNode(std::shared_ptr<const platform::Directory> directory, Place place,
                                   const platform::Pause& pause) const;
    // Puts a node's work in the walk's order and wakes workers for it.
    void schedule(Node& node);
    // Wakes idle workers for this many batches of new work or room.
    void wakeWorkers(size_t batches);
    // Lets go of a subtree the walk is done with, under the lock.
    void forget(std::unique_ptr<Node> node);
    // The walk's: lets go of a subtree soon, with others at once.
    void forgetSoon(std::unique_ptr<Node> node);
    void forgetNow();
    // Lets go of the forgotten nodes, outside the lock.
    void bury(std::unique_lock<platform::SpinningMutex>& lock);
    void toGraveyard(std::unique_ptr<Node> node);
    static size_t entriesOf(const Node& node);
    // Whether a worker may still touch a forgotten node.
    static bool stillBusy(const Node& node);
    // The walk's: the node of a directory it entered.
    Node* walkNodeOf(const platform::Directory* directory) const;
    // Waits, with the window kept answering, while a worker runs a job.
    void waitUntilDone(const std::atomic<State>& state);
    // Looks for a while, without sleeping; false if it is still running.
    bool waitBriefly(const std::atomic<State>& state);
    // One result less held ahead: workers waiting for room may go on.
    void releaseFile();
    const textsearch::Needle& needle(bool matchCase) const { return matchCase ? m_matchCase : m_caseBlind; }

    const Settings m_settings;
    const textsearch::Needle m_caseBlind;
    const textsearch::Needle m_matchCase;
    textsearch::ChunkBuffer m_windowBuffer;

    platform::SpinningMutex m_lock;
    std::condition_variable_any m_workArrived;
    std::condition_variable_any m_workDone;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_walkWaiting{false};
    std::atomic<bool> m_useMatchCase{false};
    std::set<FileWork, ByPlace> m_fileWork;
    std::deque<std::shared_ptr<LargeFile>> m_largeFiles;  // with parts to hand out
    std::set<ChildWork, ByPlace> m_childWork;
    std::unique_ptr<Node> m_root;  // the start directory the walk is in
    // The walk's own, touched by no worker: the directories it entered and
    // has not gone past, and the subtrees it went past, let go of a few at a
    // time.
    std::unordered_map<const platform::Directory*, Node*> m_walkNodes;
    std::vector<std::unique_ptr<Node>> m_forgetSoon;
    size_t m_forgetSoonEntries = 0;
    std::vector<std::unique_ptr<Node>> m_unfinished;  // forgotten with work still running
    // Forgotten nodes, for a worker to let go of: closing directories and
    // freeing listings is work the walk need not wait for.
    std::vector<std::unique_ptr<Node>> m_graveyard;
    size_t m_graveyardEntries = 0;
    int m_readsInFlight = 0;                 // directories handed to workers and not yet read
    std::atomic<int> m_nodesAhead{0};        // read ahead and not yet entered, or being read
    std::atomic<int64_t> m_entriesAhead{0};  // the entries of those read by workers
    std::atomic<int> m_filesAhead{0};        // searched ahead and not yet taken, or being searched
    int m_idle = 0;                          // workers waiting for work
    // The walk's directory and its node, looked up once per directory.
    const platform::Directory* m_walkDirectory = nullptr;
    Node* m_walkNode = nullptr;
    std::vector<std::thread> m_workers;
};
