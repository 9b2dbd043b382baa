#pragma once

// A worker of a read-ahead: read by the read-ahead's own files only.

#include "engine/read_ahead/read_ahead_state.h"
#include "engine/read_ahead/worker_directories.h"
#include "platform/drive/file_error.h"

#include <memory>
#include <optional>
#include <mutex>

namespace engine {

class ReadAhead::Worker {
public:
    Worker(std::shared_ptr<Shared> shared, size_t index);
    void run();

    // At most this many siblings listed, or runs of files searched, at once.
    static constexpr size_t MostAtOnce = 8;

private:
    // What a worker takes at once: siblings to list (from one parent), runs
    // of folders' files to search, or parts of a large file. Several at a
    // time, so that the lock is taken once for them all.
    struct Work {
        enum class Kind { List, Files, LargeParts };
        struct Item {
            Folder* folder = nullptr;
            size_t segment = 0;       // Files: which run of its files
            Route route;              // Files: to the folder; List: to its parent
            Listed listed;            // List: what it gave
            bool counted = false;     // List: among the listings under way
            bool handedOver = false;  // List: as soon as it was made
            // List: whether this worker began it; one handed to it behind
            // others is begun only when it comes to it, unless the walk took
            // it back first.
            bool begun = false;
            bool takenBack = false;
            // List: the path of the parent, to which the folder's name is
            // added without the lock; null where the path was made under it.
            QString parentPath;
        };
        Kind kind = Kind::List;
        std::vector<Item> items;
        std::shared_ptr<LargeFileWork> large;
        Route route;  // LargeParts: to the file's folder
    };
    static constexpr size_t FreedInRunsOf = 64;

    // Whether this worker works at all: with a table of its own, or within
    // the share of the process's table that the read-ahead takes.
    bool takePlace();
    // Under the lock: frees the forgotten folders once there are many, or
    // any where this worker has nothing else to do (picked: it has);
    // whether it did.
    bool freeForgottenInRuns(Hold& hold, bool picked);
    // Under the lock, with nothing picked: wakes those waiting to be woken,
    // else sleeps until there is work.
    void idle(Hold& hold);
    // Wakes another worker where there is more work, and lets go of the
    // lock.
    void wakeTheNextAndLetGo(Hold& hold);
    // Without the lock: what cannot be done here is left to the walk.
    void doWorkWhateverHappens(Work& work);
    // Under the lock: the first work the bounds allow, begun; false when
    // there is none.
    bool pick(Work& work, const Hold& hold);
    bool pickStart(Work& work, const Hold& hold);
    bool pickLargeParts(Work& work, const Hold& hold);
    // Under the lock: the first runs of files of the folders this worker
    // has just listed.
    bool pickFilesOf(const Work& listed, Work& work, const Hold& hold);
    // Under the lock: a run of a folder's files, begun.
    void beginFiles(Folder& folder, size_t segment, Work& work, const Hold& hold);
    // Under the lock: a folder's listing, begun now or, behind others,
    // claimed for when this worker comes to it.
    void beginListing(Folder& folder, Work& work, const Hold& hold, bool now = true);
    // Whether a listing of the work is this worker's to make: begun, or
    // begun now unless the walk took it back.
    bool begin(Work::Item& item);
    bool hasWork(const Hold& hold) const;
    // Sleeps, idle, until there is work, forgotten folders to free, or the
    // end of the run.
    void waitForWork(Hold& hold);
    // Without the lock.
    void doWork(Work& work);
    // Under the lock: hands listings over, lets go of the folders.
    void finishWork(Work& work, Hold& hold);
    // last: no more of the work's siblings are left to list after it.
    void handOver(Work::Item& item, bool last, const Hold& hold);
    // A listing that could not be made here is the walk's to make.
    void leaveToWalk(Work& work);
    // Throws Cancelled once the run is over.
    void pause() const;

    // Opens and reads a folder's directory as the walk would
    // (Directory::openSubdirectory, DirectoryListing), in this worker's
    // table.
    void list(Folder& folder, Route& route, Listed& listed);
    // The folder's directory opened, or -1 with what was listed saying why.
    int openToList(Folder& folder, Route& route, Listed& listed);
    void readListing(Folder& folder, int fd, const QString& dosPath, Listed& listed);
    void keepFailure(const platform::FileError& error, std::exception_ptr& failure, Listed& listed);
    // Opens a subdirectory from its parent; -1 when it is left out, failed,
    // or left to the walk, as what was listed then says.
    int openChild(const Folder& folder, Route& route, Listed& listed);
    void searchSegment(Folder& folder, size_t index, Route& route);
    // A run of a folder's files as this worker searches it: where they are,
    // the path of the file in hand, and how many the walk took first.
    struct RunOfFiles {
        Folder& folder;
        Segment& segment;
        size_t first;  // the run's first file in its folder
        int fd;        // the folder's directory; -1 where it could not be had
        QString path;
        qsizetype directoryLength;
        bool firstSearched;  // the first file searched asks for the rest soon
        int notAhead = 0;
    };
    // The file at j of the run, unless the walk came to it first.
    void searchInRun(RunOfFiles& run, size_t j);
    // The files of a run after the one searched: of folder, those at first
    // + from up to first + count, in the directory open at fd.
    struct RestOfRun {
        const Folder& folder;
        size_t first;
        size_t from;
        size_t count;
        int fd;
    };
    // rest, where given, is asked for soon once the file is open, when its
    // start is not in memory, before it is read.
    void searchFile(Folder& folder, FileJob& job, int fd, const char* hostName, const QString& dosPath,
                    const textsearch::BetweenChunks& goOn, const RestOfRun* rest);
    // The file opened, as the walk would open it; false where that ended
    // its search, whose result is then handed over.
    bool openToSearch(std::optional<platform::ReadOnlyFile>& file, FileJob& job, int fd, const char* hostName,
                      const QString& dosPath);
    // A large file searched in parts that other threads take too.
    void searchInParts(Folder& folder, FileJob& job, platform::ReadOnlyFile& file, const char* hostName,
                       const QString& dosPath);
    // Asks for the start of each file of the rest that is to be searched to
    // be read into memory, without waiting for it.
    void readSoon(const RestOfRun& rest) const;
    // Takes parts of a large file another thread began.
    void helpWith(LargeFileWork& large, Route& route);
    void searchParts(LargeFileWork& large, platform::ReadOnlyFile& file);
    void publish(FileJob& job, FileSearch result, const QString& dosPath);
    void freeForgotten(Hold& hold);

    const std::shared_ptr<Shared> m_keep;
    Shared& s;
    const size_t m_index;
    WorkerDirectories m_directories;
    // Runs to search without asking whether their files are in memory: the
    // last run asked found its first file there.
    static constexpr int RunsTakenAsInMemory = 15;
    int m_runsFoundInMemory = 0;
    textsearch::ChunkBuffer m_buffer;
};

}  // namespace engine
