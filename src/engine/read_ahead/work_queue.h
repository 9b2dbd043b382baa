#pragma once

#include "engine/read_ahead/folder_tree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The work still to hand out, in the walk's order, and the bounds on what is
// read ahead of the walk. A folder stands in the queue at most twice: for
// the listings of its subdirectories not yet handed out (from the first of
// them on), and for its files not yet handed out. Used under the
// read-ahead's lock only: every call shows its Hold.
namespace engine {

class WorkQueue {
public:
    // The bounds, whatever the number of workers: folders listed and not yet
    // entered, the entries in them, listings under way, and file searches
    // made and not yet taken (or under way).
    static constexpr int MaxFoldersAhead = 1024;
    static constexpr int64_t MaxEntriesAhead = 32768;
    static constexpr int MaxListingsUnderWay = 64;
    static constexpr int MaxFilesAhead = 4096;

    struct Counts {
        int foldersAhead = 0;
        int64_t entriesAhead = 0;
        int listingsUnderWay = 0;
        int filesAhead = 0;
    };

    enum class Kind { Files, Children };
    struct Item {
        Folder* folder;
        Kind kind;
    };

    // Puts a folder's work in the queue, as far as it has any left.
    void queue(Folder& folder, const Hold& hold);
    // Takes a folder out of the queue altogether.
    void remove(Folder& folder, const Hold& hold);
    bool empty() const { return m_items.empty(); }

    // The first work the bounds allow (or that the walk waits for), taken
    // out of the queue: the folder whose listing is to be made, or the
    // folder and segment whose files are to be searched. False when there is
    // none. A folder the walk is in (entered) has its files searched
    // whatever the bounds: the walk needs them next.
    bool take(const Counts& counts, Folder*& folder, Kind& kind, size_t& segment, const Hold& hold);
    // Whether take() would find something.
    bool hasWork(const Counts& counts, const Hold& hold) const;
    // Takes the next segment of a folder's files, wherever the folder stands
    // in the queue: for the worker that has just listed it. False when none
    // is left.
    bool takeFilesOf(Folder& folder, size_t& segment, const Hold& hold);
    // Takes the next child of a folder whose listing is to be made, where
    // the bounds allow one more: for a worker listing its siblings already.
    // The child is null where the walk went past it.
    bool takeChildOf(Folder& folder, const Counts& counts, Folder*& child, const Hold& hold);

private:
    // What comes later in the walk first.
    struct LaterInTheWalk {
        const Hold& hold;
        bool operator()(const Item& a, const Item& b) const;
    };
    static bool allowed(const Item& item, const Counts& counts);
    static bool hasLeft(const Folder& folder, Kind kind, const Hold& hold);
    void insert(const Item& item, const Hold& hold);
    void erase(const Item& item, const Hold& hold);
    // Takes out the item at a place counted from the walk's next, which
    // stands last.
    void eraseAt(size_t fromNext);
    // The next run of a queued folder's files; its place goes with the last.
    // Where the place is known (counted from the walk's next), it is not
    // looked for.
    size_t takeRun(Folder& folder, const Hold& hold, std::optional<size_t> fromNext = std::nullopt);

    // Sorted with the walk's next work last: what is taken and put back is
    // taken and put back at the end, however many levels up still have work
    // queued, and no node is allocated for it under the lock.
    std::vector<Item> m_items;
};

}  // namespace engine
