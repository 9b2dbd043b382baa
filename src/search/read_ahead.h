#pragma once

#include "platform/dir_list_box.h"
#include "platform/directory.h"
#include "platform/file_access.h"
#include "search/text_scanner.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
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
    // the case mode asked for; a result made with the other mode is made
    // again.
    FileSearch take(const platform::Directory* directory, const QString& dosPath, bool matchCase);

private:
    struct Node;
    enum class State : uint8_t { Pending, Running, Done, Taken };
    // A place in the walk's order: the child indices from the start
    // directory down, each counted from 1, and 0 for a directory's own
    // files, which come before its subdirectories.
    using Place = std::vector<uint32_t>;
    // A file's search. Its state moves from Pending to Running or Taken
    // under the lock; the worker publishes its result by the move to Done,
    // and the walk takes it from there without the lock.
    struct FileJob {
        std::string hostName;
        QString dosPath;
        std::atomic<State> state{State::Pending};
        bool matchCase = false;
        FileSearch result;
    };
    struct ChildJob {
        State state = State::Pending;
        std::exception_ptr openError;
        std::unique_ptr<Node> node;  // null without an error: left out
    };
    // What opening and reading a subdirectory gave.
    struct ChildResult {
        std::exception_ptr openError;
        std::unique_ptr<Node> node;
    };
    struct Node {
        Place place;
        Place filePlace;  // of its files: its place, then 0
        std::shared_ptr<const platform::Directory> directory;
        std::vector<platform::Subdirectory> subdirectories;
        std::unique_ptr<platform::DirectoryListing> listing;  // until the walk reads it
        std::exception_ptr listError;
        std::vector<ChildJob> children;
        std::unique_ptr<FileJob[]> files;
        size_t fileCount = 0;
        size_t firstPending = 0;  // no file before it is still to be begun
        size_t nextFile = 0;      // the walk's
        bool entered = false;
    };
    // The work still to begin, each kind in the walk's order.
    struct FileWork {
        Node* node;
    };
    struct ChildWork {
        Place place;
        Node* parent;
        size_t index;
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
    // What one worker took at once: a subdirectory, or a run of files.
    struct Batch {
        Node* node = nullptr;
        bool isFile = false;
        std::vector<size_t> indices;
    };

    void work();
    // The first work to begin that the bounds allow, marked running; false
    // when there is none.
    bool pick(Batch& batch);
    // Opens and reads a subdirectory, without the lock.
    ChildResult openChild(const Node& parent, size_t index, const platform::Pause& pause) const;
    // Keeps what opening a subdirectory gave; counted when a worker did it.
    void finishChild(Node& parent, size_t index, ChildResult result, bool counted);
    // A directory read, with its subdirectories and files to do.
    std::unique_ptr<Node> makeNode(std::shared_ptr<const platform::Directory> directory, Place place,
                                   const platform::Pause& pause) const;
    // Puts a node's work in the walk's order and wakes workers for it.
    void schedule(Node& node);
    // Lets go of a subtree the walk is done with.
    void forget(std::unique_ptr<Node> node);
    Node* nodeOf(const platform::Directory* directory) const;
    // Waits, with the window kept answering, while a worker runs a job.
    void waitWhileRunning(std::unique_lock<std::mutex>& lock, const State& state);
    void waitUntilDone(const FileJob& job);
    // One result less held ahead: workers waiting for room may go on.
    void releaseFile();
    const textsearch::Needle& needle(bool matchCase) const { return matchCase ? m_matchCase : m_caseBlind; }

    const Settings m_settings;
    const textsearch::Needle m_caseBlind;
    const textsearch::Needle m_matchCase;
    textsearch::ChunkBuffer m_windowBuffer;

    std::mutex m_lock;
    std::condition_variable m_workArrived;
    std::condition_variable m_workDone;
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_walkWaiting{false};
    bool m_useMatchCase = false;
    std::set<FileWork, ByPlace> m_fileWork;
    std::set<ChildWork, ByPlace> m_childWork;
    std::vector<std::unique_ptr<Node>> m_roots;
    std::unordered_map<const platform::Directory*, Node*> m_nodes;
    std::vector<std::unique_ptr<Node>> m_unfinished;  // forgotten with work still running
    int m_nodesAhead = 0;              // read ahead and not yet entered, or being read
    std::atomic<int> m_filesAhead{0};  // searched ahead and not yet taken, or being searched
    int m_idle = 0;                    // workers waiting for work
    // The walk's directory and its node, looked up once per directory.
    const platform::Directory* m_walkDirectory = nullptr;
    Node* m_walkNode = nullptr;
    std::vector<std::thread> m_workers;
};
