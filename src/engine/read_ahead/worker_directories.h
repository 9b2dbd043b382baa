#pragma once

#include "platform/drive/descriptor_table.h"
#include "platform/drive/file_identity.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The directories one worker holds, in its own descriptor table where the
// system gives it one (so that its opens and closes never queue for the
// lock of the process's table), else in the process's. A worker reaches a
// folder from one it holds, or from the directory the walk started in,
// which it copies from the window's table; it opens each name on the way
// without following a link and checks that each is the directory that was
// found there.
namespace engine {

using platform::FileIdentity;

// The way to a folder from what a worker holds, worked out by whoever knows
// the tree.
struct FolderRoute {
    struct Step {
        uint64_t serial;
        std::string hostName;
        FileIdentity identity;  // unknown for a folder not opened yet
    };
    uint64_t startSerial = 0;
    int startFd = -1;  // in the window's table
    FileIdentity startIdentity;
    uint64_t fromSerial = 0;  // the folder it begins at: held, or the start
    std::vector<Step> steps;  // from there down
    QString dosPath;          // of the folder the route leads to, for what is reported
    // The roots of the other drives, kept by whoever made the route for as
    // long as it may be used.
    const std::vector<FileIdentity>* otherRoots = nullptr;
};

class WorkerDirectories {
public:
    // How many folders a worker keeps open besides the start directories:
    // in a table of its own, and in the process's, where they count
    // against the limit that the window's thread works within too.
    static constexpr size_t Kept = 8;
    static constexpr size_t KeptShared = 2;
    // What a worker holds at most in the process's table: its folders, the
    // start directory, a file and a link looked at.
    static constexpr size_t MostShared = KeptShared + 3;

    // ownTable: take a table of the thread's own where the system allows.
    explicit WorkerDirectories(bool ownTable);
    ~WorkerDirectories();
    WorkerDirectories(const WorkerDirectories&) = delete;
    WorkerDirectories& operator=(const WorkerDirectories&) = delete;

    // In a table of its own it can copy the start directories into.
    bool hasOwnTable() const { return m_table == platform::DescriptorTable::Own; }
    // In a table of its own that nothing can be copied into: it can reach
    // no folder at all, and holds nothing in the process's table either.
    bool isCutOff() const { return m_table == platform::DescriptorTable::CutOff; }
    bool holds(uint64_t serial) const;
    // The descriptor of the route's last folder, held from now on; -1 where
    // it cannot be opened (a name leads to another directory than the one
    // found, or nowhere: ranOutOfDescriptors() says whether that was for want
    // of descriptors). A step whose identity is unknown is given the one it
    // opens.
    int open(FolderRoute& route);
    bool ranOutOfDescriptors() const { return m_outOfDescriptors; }
    // Keeps a folder's directory that was opened from a held one.
    void keep(uint64_t serial, int fd);
    // Lets go of every folder but the start directories: after the table
    // ran out of descriptors.
    void letGoOfFolders();
    // How many descriptors it holds now.
    size_t held() const { return m_held.size(); }

private:
    struct Held {
        uint64_t serial;
        int fd;
        uint64_t used;
        bool start;
    };
    int fdOf(uint64_t serial);
    int openStart(const FolderRoute& route);
    int openRoute(FolderRoute& route);
    void add(uint64_t serial, int fd, bool start);

    bool m_outOfDescriptors = false;
    platform::DescriptorTable m_table;
    size_t m_kept;
    std::vector<Held> m_held;
    uint64_t m_uses = 0;
};

}  // namespace engine
