#pragma once

#include "engine/text/file_search.h"
#include "engine/read_ahead/freshness.h"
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
// folders and, in text mode, its files' searches. A folder and everything
// in it are made by one side (a worker, or the walk when no worker had begun
// it) and published by the move of a state; from then on only the walk
// changes them.
namespace engine {

// A piece of work moves once from Pending: to Running when a worker begins
// it or the walk comes to it first, each by an exchange that only one side
// wins; the one who ran it publishes what it gave by the move to Done, and
// the walk takes it from there (Taken). Work the walk went past is Taken
// without being run. A folder's listing handed to a worker behind others it
// lists first is Claimed until the worker begins it: the walk that comes to
// it meanwhile takes it back (Running) rather than wait for the others.
enum class JobState : uint8_t { Pending, Claimed, Running, Done, Taken };

// The search of one file of a folder.
struct FileJob {
    std::atomic<JobState> state{JobState::Pending};
    // Published with Done:
    bool matchCase = false;
    // The worker could not do it (no descriptor to be had, or a failure no
    // walk would meet there): the walk does it itself.
    bool leftToWalk = false;
    // Searched by the walk ahead of its turn, while it waited for a worker
    // on an earlier file of the run; Taken then. The walk's alone: no
    // worker reads or writes it.
    bool walkAhead = false;
    // A worker searches it in parts that others may take too (a large file).
    std::atomic<bool> inParts{false};
    Made made;
    FileSearch result;
};

// A run of a folder's files, searched by one worker at a time.
struct Segment {
    static constexpr size_t Size = 32;
    explicit Segment(size_t count) : count(count) {}
    const size_t count;
    FileJob jobs[Size];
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

    // Its opening and reading.
    std::atomic<JobState> state{JobState::Pending};
    // Published with Done:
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
    platform::HostNames files;      // matched for the walk's wildcard, sorted
    std::vector<Folder*> children;  // one per subdirectory, made with it, owned by the tree
    // Text mode: its files' searches, a segment made when it is begun (under
    // the lock) and read by the walk without it.
    std::unique_ptr<std::atomic<Segment*>[]> segments;
    size_t segmentCount = 0;
    // Its DOS path, for what its work reports: a start directory's always;
    // the others' while work in them is still to be handed out (under the
    // lock), so that a deep chain of folders holds each name once.
    QString dosPath;

    size_t fileCount() const { return files ? files->size() : 0; }
    size_t entryCount() const { return contents ? contents->entryCount() : 0; }
    Segment* segment(size_t index) const { return segments[index].load(std::memory_order_acquire); }
    FileJob* job(size_t file) const
    {
        Segment* made = segment(file / Segment::Size);
        return made ? &made->jobs[file % Segment::Size] : nullptr;
    }
    // Makes a segment where none was made yet, on any thread: the first to
    // make it wins.
    Segment& makeSegment(size_t index);

    // Under the read-ahead's lock:
    size_t nextChild = 0;         // the first child whose listing no worker has been handed
    size_t nextSegment = 0;       // the first segment no worker has been handed
    bool childrenQueued = false;  // in the queue for its children's listings
    bool filesQueued = false;     // in the queue for its files
    int pins = 0;                 // workers on it, or a large file it holds
    bool forgotten = false;       // the walk is past it
    bool counted = false;         // counted among the folders read ahead
    // The walk's own:
    bool entered = false;
    bool listingRead = false;
    size_t childrenForgotten = 0;  // the walk is past every child before it
    size_t nextFile = 0;           // the walk's next file
};

// Walk order of two places in the tree: a folder's files come before its
// subdirectories, each subdirectory's listing before what lies below it,
// and the subdirectories in their listing's order. A place is a folder and
// a slot in it: 0 for its files, 1 + i for its i-th subdirectory.
bool walksBefore(const Folder* a, uint64_t aSlot, const Folder* b, uint64_t bSlot);

}  // namespace engine
