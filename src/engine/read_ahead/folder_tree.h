#pragma once

#include "engine/text/file_search.h"
#include "engine/read_ahead/freshness.h"
#include "engine/read_ahead/job.h"
#include "engine/read_ahead/ownership.h"
#include "platform/drive/directory_listing.h"
#include "platform/drive/file_identity.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// What the read-ahead knows of the tree the walk goes through: a folder for
// each directory it has listed or is to list, each with its subdirectories'
// folders and, in text mode, its files' searches. A folder's parts are kept
// apart by who may touch them: fixed at its making, published once with its
// job, the lock holder's, the walk's own, or atomic.
namespace engine {

// What the search of one file of a folder gave: written by whoever ran it
// before it was published (Done), read by the walk only after.
struct FileFound {
    bool matchCase = false;
    // The worker could not do it (no descriptor to be had, or a failure no
    // walk would meet there): the walk does it itself.
    bool leftToWalk = false;
    Made made;
    FileSearch result;
};

// The search of one file of a folder.
struct FileJob {
    Job job;
    FileFound found;
    // A worker searches it in parts that others may take too (a large file).
    std::atomic<bool> inParts{false};
    // Searched by the walk ahead of its turn, while it waited for a worker
    // on an earlier file of the run; Taken then.
    WalkOwned<bool> walkAhead;
};

// A run of a folder's files, searched by one worker at a time.
struct Segment {
    static constexpr size_t Size = 32;
    explicit Segment(size_t count) : count(count) {}
    const size_t count;
    FileJob jobs[Size];
};

// What opening and listing a folder gave. Written by whoever ran its job (a
// worker, at the hand-over under the lock; or the walk, which lists what it
// opened under the lock once it is Done), before anybody else can reach it:
// the walk reads it once the job is Done, a worker once the folder's work
// was handed to it under the lock. Never changed after.
struct FolderFound {
    bool leftToWalk = false;
    bool walkMade = false;         // opened by the walk, which reads it too
    bool leftOut = false;          // opened and left out, or not there to open
    std::exception_ptr openError;  // met where the walk opens it
    std::exception_ptr listError;  // met where the walk reads it
    Made made;
    platform::FileIdentity identity;  // as opened; unknown when it could not be
    int64_t changedNs = 0;            // its change and modification times then
    int64_t modifiedNs = 0;
    std::shared_ptr<const platform::ListingContents> contents;
    platform::HostNames files;  // matched for the walk's wildcard, sorted
    // Text mode: its files' searches, each segment made by the first to
    // begin one of its files.
    std::unique_ptr<std::atomic<Segment*>[]> segments;
    size_t segmentCount = 0;
};

// What of a folder only the holder of the read-ahead's lock touches.
struct FolderQueued {
    size_t nextChild = 0;         // the first child whose listing no worker has been handed
    size_t nextSegment = 0;       // the first segment no worker has been handed
    bool childrenQueued = false;  // in the queue for its children's listings
    bool filesQueued = false;     // in the queue for its files
    int pins = 0;                 // workers on it, or a large file it holds
    bool forgotten = false;       // the walk is past it
    // Its DOS path, for what its work reports: a start directory's always;
    // the others' while work in them is still to be handed out, so that a
    // deep chain of folders holds each name once.
    QString dosPath;
};

// What of a folder is the walk's alone.
struct FolderWalked {
    bool listingRead = false;
    size_t childrenForgotten = 0;  // the walk is past every child before it
    size_t nextFile = 0;           // the walk's next file
};

struct Folder {
    Folder(Folder* parent, uint32_t index, std::string hostName);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Where it stands in the tree; never changes.
    Folder* const parent;
    const uint32_t index;  // among its parent's subdirectories
    const uint32_t depth;
    const std::string hostName;  // empty for a start directory
    const uint64_t serial;       // never given to another folder

    // Its opening and reading, and what they gave.
    Job job;
    FolderFound found;
    // One per subdirectory, made with the listing and owned by the tree: a
    // slot is emptied, or given a folder made again, by the walk.
    WalkChangesUnderLock<std::vector<Folder*>> children;
    Guarded<FolderQueued> queued;
    WalkOwned<FolderWalked> walked;
    // The walk has entered it: its files are searched whatever the bounds.
    std::atomic<bool> entered{false};
    // Counted among the folders read ahead, until the walk enters it or
    // goes past it; counted off by whoever clears it.
    std::atomic<bool> counted{false};

    size_t fileCount() const { return found.files ? found.files->size() : 0; }
    size_t entryCount() const { return found.contents ? found.contents->entryCount() : 0; }
    Segment* segment(size_t index) const { return found.segments[index].load(std::memory_order_acquire); }
    FileJob* fileJob(size_t file) const
    {
        Segment* made = segment(file / Segment::Size);
        return made ? &made->jobs[file % Segment::Size] : nullptr;
    }
    // Makes a segment where none was made yet, on any thread: the first to
    // make it wins.
    Segment& makeSegment(size_t index);
};

// Walk order of two places in the tree: a folder's files come before its
// subdirectories, each subdirectory's listing before what lies below it,
// and the subdirectories in their listing's order. A place is a folder and
// a slot in it: 0 for its files, 1 + i for its i-th subdirectory.
bool walksBefore(const Folder* a, uint64_t aSlot, const Folder* b, uint64_t bSlot);

}  // namespace engine
