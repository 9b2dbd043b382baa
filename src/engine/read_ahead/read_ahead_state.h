#pragma once

// What the walk and the workers of a read-ahead share: read by the
// read-ahead's own files only.

#include "engine/read_ahead/ownership.h"
#include "engine/read_ahead/read_ahead.h"
#include "engine/read_ahead/worker_directories.h"
#include "platform/drive/file_error.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace engine {

using Route = FolderRoute;

// A large file being searched in parts, and the job its result goes to: a
// job of a folder, or one of its own when the walk searches a file that
// has none.
struct ReadAhead::LargeFileWork {
    LargeFileWork(const platform::ReadOnlyFile& file, const textsearch::Needle& needle, Folder* folder,
                  std::string hostName, QString dosPath, FileJob* job)
        : search(file, needle),
          folder(folder),
          hostName(std::move(hostName)),
          dosPath(std::move(dosPath)),
          job(job ? *job : ownJob)
    {
    }
    LargeFileSearch search;
    // Where other threads open it for themselves: in a folder (read under
    // the lock while not abandoned; none: nobody helps), by its name.
    Folder* const folder;
    const std::string hostName;
    const QString dosPath;
    FileJob ownJob;
    FileJob& job;
    // The walk went past the file, or the run ends: the parts under way end
    // at their next chunk, and the result goes nowhere. Under the lock.
    std::atomic<bool> abandoned{false};
};

// What listing a folder ahead of the walk gave, made without the lock and
// handed over under it (Shared::handOver): until then the walk may let go
// of the folder.
struct ReadAhead::Listed {
    FolderFound found;
    std::vector<Folder*> children;
};

// Everything the workers and the walk share. Workers hold it too, so that
// a worker held up in a slow call of the system may outlive the read-ahead
// without harm.
struct ReadAhead::Shared {
    Shared(Settings settings, std::pair<WorkerHook, bool> hook);
    ~Shared();
    Shared(const Shared&) = delete;
    Shared& operator=(const Shared&) = delete;

    const Settings settings;
    const Freshness freshness;
    long placesInProcessTable = 0;  // as the read-ahead began
    // Tests: runs at the steps of a worker's work.
    const WorkerHook workerHook;
    // Whether the walk lists folders ahead while it waits for a worker's.
    const bool walkListsAhead;

    // Read and written by any thread without the lock, in three cache
    // lines of their own by how often they are written: what every worker
    // reads between files sits apart from the counts every worker writes
    // and from the lock, so that a count going up does not take the others
    // from every processor's cache.
    static constexpr size_t CacheLine = 64;
    struct Atomics {
        alignas(CacheLine) std::atomic<bool> cancelled{false};
        // The job whose state the walk sleeps on, until it is handed over.
        std::atomic<const void*> walkAwaits{nullptr};
        std::atomic<bool> useMatchCase{false};

        alignas(CacheLine) std::atomic<int> filesAhead{0};  // searched ahead and not yet taken, or under way
        std::atomic<int> foldersAhead{0};      // listed by workers, or being listed, and not yet entered
        std::atomic<int64_t> entriesAhead{0};  // the entries of those listed
        // Of the idle workers, how many are to be woken once the lock is let
        // go of: counted up under the lock, taken by whoever wakes them
        // without it.
        std::atomic<int> wakes{0};

        alignas(CacheLine) std::atomic<int> workersLeft{0};  // workers that have not returned yet
        // Workers that share the process's table, each within MostShared
        // descriptors: how many more may, of the share the read-ahead takes.
        std::atomic<long> sharedPlaces{0};
        std::atomic<long> ownTables{0};  // workers with a table of their own
    } atomics;

    alignas(CacheLine) platform::SpinningMutex lock;
    std::condition_variable_any workArrived;  // workers wait here for work
    std::condition_variable_any workDone;     // the walk waits here for a result
    std::condition_variable_any workerGone;   // the end of the read-ahead waits here

    // Only under the lock: reachable only through a Hold of it.
    struct UnderLock {
        WorkQueue queue;
        int listingsUnderWay = 0;
        Folder* startToList = nullptr;  // a start directory's listing: before anything else
        std::vector<Folder*> roots;     // the start directories' folders, which own the tree
        std::deque<std::shared_ptr<LargeFileWork>> largeFiles;  // with parts to hand out
        std::vector<std::shared_ptr<LargeFileWork>> undecided;  // every large file not yet decided
        std::vector<Folder*> graveyard;  // forgotten and let go of by nobody: a worker frees them
        int idle = 0;                    // workers waiting for work
        std::vector<bool> workerDone;    // by worker: it has returned
        // The workers' threads, by worker: the first started by the
        // read-ahead, the others by the first. Taken by the end of the
        // read-ahead, which joins them; one started after that is let go of.
        std::vector<std::thread> threads;
        bool starting = false;  // the first is still starting the others
        bool threadsTaken = false;
        // How a worker reaches the start directory.
        uint64_t startSerial = 0;
        int startFd = -1;
        platform::FileIdentity startIdentity;
        // The roots of the drives, as each start directory's walk began:
        // every one kept to the end of the read-ahead, for the routes made
        // to it, which point to the last.
        std::vector<std::unique_ptr<const std::vector<platform::FileIdentity>>> otherRoots;
    };
    Guarded<UnderLock> locked;

    // Under the lock: work was queued for this many workers, or room was
    // made; as many idle ones are to be woken.
    void wakeWorkers(size_t count, const Hold& hold);
    // Without the lock: wakes those. Waking a thread takes a call of the
    // system, which is not made while the lock is held.
    void deliverWakes();
    // Under the lock: a folder and everything below it are let go of by the
    // walk; what nobody has begun is never begun, and what is freed is
    // freed by a worker. onEach sees each folder first.
    void forget(Folder& folder, const std::function<void(Folder&)>& onEach, const Hold& hold);
    // Under forget(): the searches of a folder's files that nobody has begun
    // are dropped, and those begun counted off.
    void forgetFiles(Folder& folder);
    // Under the lock: a worker is done with a folder.
    void unpin(Folder& folder, const Hold& hold);
    // Files' results were taken: workers waiting for room may go on.
    void filesTaken(int count);
    // The walk entered a folder a worker listed: the same for folders.
    void folderEntered(int64_t entries);
    // On the first worker: starts the workers from first to count, one after
    // another, until the system gives no more or the read-ahead ends; those
    // not started are counted off.
    void startWorkers(int first, int count, const std::shared_ptr<Shared>& self);
    // Under the lock: what is ahead now, for the bounds.
    WorkQueue::Counts counts(const Hold& hold) const;
    // Under the lock: the way from what a worker holds to a folder.
    Route routeTo(const Folder& folder, const WorkerDirectories& held, const Hold& hold) const;
    // Under the lock: the DOS path of a folder, for what its work reports.
    static QString dosPathOf(Folder& folder, const Hold& hold);
    // A folder's name added to the DOS path of the one it is in.
    static void appendToDosPath(QString& path, std::string_view hostName);
    // Under the lock: a folder's path is kept while work in it is still to
    // be handed out.
    static void settlePath(Folder& folder, const Hold& hold);
    // Puts a folder's work in the queue and wakes workers for it; under the
    // lock. listerGoesOn: the worker that listed it goes on with its files.
    // listerIsFree: that worker has no more of its siblings to list, and
    // goes on to the next work, which in a folder without files to search
    // is its subfolders: nobody is woken for those it takes at once.
    void schedule(Folder& folder, const Hold& hold, bool listerGoesOn = false, bool listerIsFree = false);
    // Opens a folder's directory in its parent's (at parentFd, on
    // parentDevice), as the walk would, and keeps what the opening tells of
    // it in what was listed: its stamp, whether it is left out, and whether
    // it is left to the walk for want of a descriptor.
    static platform::OpenedSubdirectory openFolder(int parentFd, dev_t parentDevice, const Folder& folder,
                                                   const std::vector<platform::FileIdentity>* otherRoots,
                                                   const std::function<QString()>& dosPath, Listed& listed);
    // Inside a catch of error: a failure to open or read a folder is kept in
    // failure, for the walk to meet there; out of descriptors, the folder is
    // left to the walk instead (true).
    static bool keepFailure(const platform::FileError& error, std::exception_ptr& failure, Listed& listed);
    // Reads the directory of a folder opened at fd, as the walk would, into
    // what was listed: its listing, its files matched, its children's
    // folders. Keeps a failure to read it in listError, except running out
    // of descriptors, which leaves it to the walk (true).
    bool readListing(Folder& folder, int fd, const std::function<QString()>& dosPath,
                     const platform::Pause& pause, Listed& listed) const;
    // Under the lock: what was listed becomes the folder's, its work queued,
    // and the folder is published (Done) for the walk. listerGoesOn and
    // listerIsFree: as for schedule().
    void handOver(Folder& folder, Listed& listed, const QString& dosPath, const Hold& hold, bool listerGoesOn,
                  bool listerIsFree = false);
    // Searches parts of a large file, opened by the caller, while goOn()
    // holds; the call that decides the file hands its result to its job
    // under the lock, unless the file was abandoned.
    void searchParts(LargeFileWork& work, platform::ReadOnlyFile& file, textsearch::ChunkBuffer& buffer,
                     const std::function<bool()>& goOn);
};

// Frees a folder and everything still below it, without recursion, once no
// other thread can reach them.
void freeTree(Folder* folder, const Hold& hold);

}  // namespace engine
