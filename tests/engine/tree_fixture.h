#pragma once

#include "engine/read_ahead/folder_tree.h"
#include "engine/read_ahead/ownership.h"
#include "platform/drive/spinning_mutex.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A tree of the read-ahead's folders made by hand, without a disk: each
// folder by a path of names ("" the start, "a", "a/b"), with its children
// as listed and a number of runs of files to search. It owns them all.
class FolderTreeFixture {
public:
    FolderTreeFixture();
    ~FolderTreeFixture();
    FolderTreeFixture(const FolderTreeFixture&) = delete;
    FolderTreeFixture& operator=(const FolderTreeFixture&) = delete;

    // A folder below one made before (its parent's path and its own name),
    // given its place among the parent's children in the order added.
    engine::Folder& add(const std::string& path);
    // A second start directory, as a walk of several drives begins one.
    engine::Folder& addStart(const std::string& name);
    // Gives a folder runs of files to search, as a listing would.
    void giveRuns(engine::Folder& folder, size_t runs);
    engine::Folder& operator[](const std::string& path) const { return *m_folders.at(path); }

    platform::SpinningMutex mutex;

private:
    std::map<std::string, engine::Folder*> m_folders;
    std::vector<engine::Folder*> m_starts;
};
