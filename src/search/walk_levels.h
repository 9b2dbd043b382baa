#pragma once

#include "platform/drive/directory_listing.h"
#include "platform/drive/found_identity.h"

#include <cstddef>
#include <vector>

// The levels of a running walk below the directory it started in: for each
// directory whose files are done, the listing its subdirectories come from
// and how far the walk has come through them. The walk keeps them here, on
// a stack of its own, and not on the program's: a chain of directories as
// deep as the file system allows costs a level each, never a native stack
// frame each.
//
// It also keeps the walk within its share of the descriptors the process
// may hold: past it, the levels furthest up let go of their directory's
// descriptor, and take it again (through the level below, by "..", checked
// to be the same directory) when the walk comes back to them.
class WalkLevels {
public:
    struct Level {
        platform::DirectoryListing listing;
        size_t next = 0;  // the next subdirectory to enter

        bool done() const { return next >= listing.subdirectoryCount(); }
    };

    // heldShare: how many directories the walk may hold open at once.
    explicit WalkLevels(size_t heldShare);
    ~WalkLevels();
    WalkLevels(const WalkLevels&) = delete;
    WalkLevels& operator=(const WalkLevels&) = delete;

    bool empty() const { return m_levels.empty(); }
    Level& top() { return m_levels.back(); }
    void push(platform::DirectoryListing listing);
    // Ends the level on top; the one below holds its directory again if it
    // has subdirectories left to enter.
    void pop();

    // The share of the descriptor limit a walk may hold as directories:
    // what is free now, less room for everything else the program opens
    // and for what others hold of the same table.
    static size_t shareOfDescriptors(size_t heldElsewhere);

    // The identities of the files the walk finds, for as long as it runs.
    platform::FoundIdentities foundIdentities;

private:
    std::vector<Level> m_levels;
    size_t m_heldShare;
    size_t m_firstHeld = 1;  // no level above it holds its directory (the first level always does)
};
