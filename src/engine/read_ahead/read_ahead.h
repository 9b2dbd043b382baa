#pragma once

#include "engine/text/file_search.h"
#include "engine/read_ahead/folder_tree.h"
#include "engine/read_ahead/freshness.h"
#include "engine/text/large_file.h"
#include "engine/read_ahead/work_queue.h"
#include "platform/drive/directory_source.h"
#include "platform/drive/pause.h"
#include "platform/drive/spinning_mutex.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace engine {

// The number of threads a search runs on, the window's own included:
// SCOUTLY_THREADS where it is set to a number from 1 on, else the
// processors this process may use. With one, nothing reads ahead.
int searchThreads();

// What the window's thread has spent so far, over all runs, on the
// workers' share: looking for their results before it sleeps, and listing
// and searching in their place (what no worker had begun, or the next of a
// worker's run while it waits). A wall-clock figure, for the benchmark.
std::chrono::nanoseconds walkTimeInWorkersPlace();

// Worker threads that open and read directories and search files ahead of
// the walk, in the walk's own order, while the window's thread walks. The
// walk asks for each result when it comes to it, through Dir2 (whose source
// this is) and through take(); a result that is not ready yet is waited for
// with the window kept answering, and one that no worker can make is made on
// the window's thread, as it would be without workers. A result counts only
// while it is fresh (Freshness): made after the walk last waited for the
// user and not long ago, or checked against the disk; a hit is always
// checked. What the walk sees is then what a walk without workers sees: the
// same listings, the same hits, and each failure where that walk would meet
// it.
//
// Workers keep their directories in descriptor tables of their own where the
// system allows, and reach each folder from one they hold, checking every
// directory on the way against what was found. What they hold is bounded
// (folders, entries, files ahead, descriptors per worker), whatever the
// number of workers, and none of it grows with a file's size or a tree's
// depth. Everything ahead is dropped at once when this ends: at a Stop, a
// declined hit, a failure or the end of the run; the end waits for no
// worker longer than the chunk it is reading, and one that is held up in
// the system longer is left to finish alone.
class ReadAhead final : public platform::DirectorySource {
public:
    struct Settings {
        int workers = 0;
        bool textMode = false;
        QString wildcard;  // what the walk enumerates
        // Text mode: the text. Held by the workers too, so that one that
        // finishes alone after the run has ended still has it.
        std::shared_ptr<FileSearcher> searcher;
        bool matchCase = false;
        // How often the user has been waited for so far (modal boxes).
        std::function<uint64_t()> userWaits;
        // The window's thread keeps the window answering while it waits or
        // works long; it may throw to end the run there.
        platform::Pause keepAnswering;
        // Workers take descriptor tables of their own where the system
        // allows; without, they share the process's.
        bool ownDescriptorTables = true;
    };
    explicit ReadAhead(Settings settings);
    ~ReadAhead() override;
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    std::shared_ptr<const platform::Directory> open(const platform::Subdirectory& subdirectory) override;
    platform::DirectoryListing read(const std::shared_ptr<const platform::Directory>& directory) override;

    // The search of the next file of the directory the walk is in, made in
    // the case mode asked for.
    FileSearch take(const platform::Directory* directory, const QString& dosPath, bool matchCase);

    // How many descriptors the workers hold in the process's table: none
    // where each has a table of its own.
    size_t descriptorsInProcessTable() const;

    // Tests: what a worker is at, with the DOS path of the folder or file.
    // The hook runs on the worker, at the start of a listing or a file's
    // search (where it may throw as a failing allocation would), and once
    // the result is handed over. While a hook is set, the walk does not list
    // folders ahead while it waits, unless walkListsAhead: each listing made
    // ahead is a worker's.
    enum class WorkerStep { Listing, Listed, Searching, Searched };
    using WorkerHook = std::function<void(WorkerStep step, const QString& dosPath)>;
    static void setWorkerHook(WorkerHook hook, bool walkListsAhead = false);

private:
    struct Shared;
    struct LargeFileWork;
    struct Listed;
    class Worker;

    // The walk's: the folder of a directory it entered.
    Folder* folderOf(const platform::Directory* directory) const;
    // Waits, with the window answering, until a job is done; false when
    // no worker has begun it: the walk is to do it itself.
    bool waitForJob(const Job& job);
    // One more file taken, counted off in runs (all: what is left now).
    void takenSoFar(bool all = false);
    // Waits, with the window answering, until a folder's listing is made;
    // true when the walk is to make it itself.
    bool waitForListing(Folder& folder);
    // A start directory: its folder, listed by a worker or by the walk.
    Folder& start(const std::shared_ptr<const platform::Directory>& directory);
    // While a worker lists the folder at index of parent, the walk lists
    // later siblings nobody has begun, as a worker would: from the far end
    // of those handed to that worker, else the next nobody was handed.
    void listAheadWhileWaiting(Folder& parent, size_t index, const platform::Directory& parentDirectory);
    // One of those, begun by the walk; false where somebody else had.
    bool listAhead(Folder& folder, const platform::Directory& parentDirectory);
    // Opens and reads it from its parent's directory as a worker would,
    // into what was listed.
    void listLikeAWorker(Folder& folder, const platform::Directory& parentDirectory,
                         const std::vector<platform::FileIdentity>* otherRoots, const QString& dosPath,
                         Listed& listed);
    // The walk opens and lists a folder itself, as it would without workers.
    std::shared_ptr<const platform::Directory> openOnWalk(Folder& folder,
                                                          const platform::Subdirectory& subdirectory);
    // Whether a folder's opening, made ahead and no longer fresh, still holds.
    bool openingHolds(const Folder& folder, const platform::Directory& parent) const;
    // Whether a listing made ahead, no longer fresh, still holds.
    bool listingHolds(const Folder& folder, const platform::Directory& directory) const;
    // A folder the walk made or read itself: its work put in the queue.
    void adoptListing(Folder& folder, const platform::Directory& directory,
                      std::shared_ptr<const platform::ListingContents> contents);
    // The walk's own search of a file of a folder.
    FileSearch searchOnWalk(const platform::Directory* directory, const QString& dosPath, FileJob* job,
                            bool matchCase);
    // While a worker searches the file of a job in parts, the walk takes
    // parts of it too.
    void helpWithParts(const FileJob& job, const platform::Directory* directory, const QString& dosPath);
    // Whether a file's result made ahead still holds for the walk.
    bool resultHolds(const FileJob& job, const platform::Directory& directory, std::string_view hostName,
                     bool matchCase) const;
    // The walk is past a folder's children before index: they are let go
    // of soon, a few at a time under the lock once.
    void forgetChildrenBefore(Folder& parent, size_t index);
    // whenFree: only where the lock is free at once.
    void flushForgotten(bool whenFree = false);
    void flushForgottenLocked(const Hold& hold);
    // Under the lock: a folder and all below it let go of.
    void forgetLocked(Folder& folder, const Hold& hold);
    // A folder the walk made again replaces the one that was there.
    Folder& replace(Folder& folder);
    // Takes a folder the walk enters out of what is counted ahead.
    void enter(Folder& folder, const platform::Directory& directory);
    // While a worker is on the file at index, searches the next ones of its
    // run that nobody has begun, as the worker would, until the worker is
    // done; a long one still under way then is given back untouched.
    void searchAheadWhileWaiting(Folder& folder, size_t index, const platform::Directory* directory,
                                 const QString& dosPath, bool matchCase);

    const std::shared_ptr<Shared> m_shared;
    // The walk's key to what is its own in the shared tree.
    const WalkSide m_side;
    // The walk's own, touched by no worker.
    struct Walk {
        std::unordered_map<uint64_t, Folder*> folders;  // entered, by serial
        std::shared_ptr<const platform::Directory> start;
        uint64_t currentTag = 0;  // the directory whose files the walk takes
        Folder* current = nullptr;
        // Children the walk went past, to let go of at the next batch.
        std::vector<std::pair<Folder*, size_t>> toForget;
        int taken = 0;  // files taken and not yet counted off
    } m_walk;
};

}  // namespace engine
