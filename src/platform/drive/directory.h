#pragma once

#include "platform/drive/file_identity.h"

#include <QString>
#include <QStringView>

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Directories of a drive, held by descriptor. A walk opens its start
// directory beneath its drive's root and every directory below it relative
// to its parent, never following a link, so that nothing renamed, swapped
// for a link or mounted while it runs can lead it anywhere else.
namespace platform {

class DriveScope;

// A directory of a drive, as it was found: its identity, its name in its
// parent, and a descriptor while one is held. What it is never changes once
// found. Its descriptor may be let go of while nothing needs it (park()) and
// is opened again when it is asked for, relative to the parent and only if
// the name still leads to the very directory that was found; one that no
// longer does is gone, and fd() says so. A directory found by a worker on
// another thread (found()) is opened the same way, the first time it is
// needed. A Directory belongs to the thread that opened or found it.
//
// Each keeps only its own name and its parent: its DOS path is made when it
// is asked for, so a walk deep down a chain of directories holds each name
// once, not a path per level.
class Directory : public std::enable_shared_from_this<Directory> {
public:
    // Opens a DOS directory ("C:\home\ann"): the drive's own directory, then
    // each name below it without following a link and without leaving the
    // drive. The identities of the drives' roots are taken now, for every
    // directory opened below this one. Throws FileError: 71 for a drive that
    // is not ready, 68 for no such drive, 76 for a path that does not lead
    // to a directory that way.
    static std::shared_ptr<const Directory> open(const QString& dosPath);

    // Opens a subdirectory by its host name, relative to this directory and
    // never following a link. Null when the subdirectory is left out: gone
    // or no longer a directory since it was listed, one the user may not
    // read and enter, the mount point of a pseudo file system (proc, sysfs,
    // ...), or another drive's root. Throws FileError on any other failure.
    std::shared_ptr<const Directory> openSubdirectory(std::string_view hostName) const;
    // Whether openSubdirectory would open it now, judged without opening it
    // where a look at its name tells (it is on this directory's file system:
    // no mount point), so that a directory list that only shows its
    // subdirectories asks a share for as little as a walk into them will.
    bool mayEnterSubdirectory(std::string_view hostName) const;

    // A subdirectory that was opened and judged elsewhere (on a worker, in
    // its own descriptor table), known by what it was: nothing is opened
    // now.
    std::shared_ptr<const Directory> foundSubdirectory(std::string_view hostName,
                                                       const FileIdentity& identity) const;

    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    // The descriptor, opened again where it was let go of or never held
    // (from the nearest directory above that is held, the levels between
    // not held); -1 with errno ENOENT when the directory is gone from its
    // place (or one above it is), or with the errno of the failed open.
    int fd() const;
    bool isHeld() const { return m_fd >= 0; }
    // Whether its descriptor stands at the start of its entries: opened
    // anew and not read since. A listing of one that does not is read from
    // the start again.
    bool isAtItsStart() const { return m_fd >= 0 && m_atStart; }
    // Its descriptor was read.
    void noteMoved() const { m_atStart = false; }
    // Lets go of the descriptor until it is asked for again. The directory
    // a walk started in is always kept.
    void park() const;
    // Takes the descriptor again through a child that is held, by "..":
    // cheaper than from above when many levels were let go of. False where
    // ".." is not this directory now (then fd() tries from above).
    bool holdThroughChild(const Directory& child) const;

    // Normalized: upper-case drive letter, no trailing back-slash but after
    // the root. Made from the names up to the start directory.
    QString dosPath() const;
    // The same made from the path of a directory below this one (or of
    // this one), by cutting it: no walk up the names.
    QString dosPathWithin(const QString& pathBelow) const { return pathBelow.left(m_pathLength); }
    qsizetype dosPathLength() const { return m_pathLength; }
    // How many levels it lies below the directory opened by its path.
    size_t depth() const { return m_depth; }
    const FileIdentity& identity() const { return m_identity; }
    dev_t device() const { return m_identity.device; }
    const Directory* parent() const { return m_parent.get(); }
    // Its name in its parent, as the host names it (empty for a directory
    // opened by its path) and in DOS form.
    const std::string& hostName() const { return m_hostName; }
    const QString& dosName() const { return m_dosName; }

    // The DOS path of a name in this directory.
    QString childDosPath(std::string_view hostName) const;
    // The name of the file a DOS path names in this directory, or an empty
    // view when the path names no file directly in it.
    QStringView nameInThis(QStringView dosPath) const;

    // How many directories are held open now; a walk lets go of the ones it
    // does not need past its share of the limit.
    static size_t heldCount();

    // Whether an identity is that of another drive's root, as they were
    // when the walk started: such a directory is never entered. Safe on any
    // thread.
    bool isOtherDriveRoot(const FileIdentity& identity) const;
    // Their identities, for work on other threads.
    std::vector<FileIdentity> otherDriveRoots() const;

    // A number that whoever reads ahead of the walk knows this directory
    // by; 0 until one is given.
    uint64_t tag() const { return m_tag; }
    void setTag(uint64_t tag) const { m_tag = tag; }

private:
    Directory(int fd, const FileIdentity& identity, QString startPath,
              std::shared_ptr<const DriveScope> scope);
    Directory(int fd, const FileIdentity& identity, std::shared_ptr<const Directory> parent,
              std::string hostName);
    void hold(int fd) const;
    void letGo() const;

    mutable int m_fd = -1;
    mutable bool m_atStart = false;
    mutable bool m_gone = false;
    mutable uint64_t m_tag = 0;
    FileIdentity m_identity;
    // Mutable only so that the destructor can let go of a long chain of
    // parents one by one instead of one inside the other.
    mutable std::shared_ptr<const Directory> m_parent;
    std::string m_hostName;
    QString m_dosName;
    QString m_startPath;  // the DOS path of a directory opened by its path
    qsizetype m_pathLength = 0;
    size_t m_depth = 0;
    std::shared_ptr<const DriveScope> m_scope;
};

// What opening a subdirectory by its name found.
struct OpenedSubdirectory {
    enum class Outcome {
        Opened,            // fd is the caller's to close
        LeftOut,           // gone, no longer a directory, a link, not the user's, a pseudo file system,
                           // another drive's root
        OutOfDescriptors,  // the thread's table, or the system, has no room for another
        LeftToWalk         // a mount that can stop answering, which a worker leaves to the walk
    };
    Outcome outcome = Outcome::LeftOut;
    int fd = -1;
    DirectoryStamp stamp;  // what it was as it was opened, where it was
};
// Opens a subdirectory as a walk enters it, relative to its parent open at
// parentFd, never through a link, and judges it as Directory::
// openSubdirectory does, on any thread and in any descriptor table. A mount
// point is judged by the mount table before anything of the mount is asked
// (where the kernel has openat2): another drive's root and a pseudo file
// system are left out, and one that can stop answering is left to the walk
// by a worker, entered with a deadline by the window's thread.
// parentDevice is the parent's device; otherDriveRoot tells another drive's
// root. Throws FileError, for dosPath, on any other failure.
OpenedSubdirectory openSubdirectoryAt(int parentFd, dev_t parentDevice, const char* hostName,
                                      const std::function<bool(const FileIdentity&)>& otherDriveRoot,
                                      const std::function<QString()>& dosPath);

// A subdirectory as the listing of its parent found it. The parent stays
// with it, so that the subdirectory is opened relative to the directory it
// was listed in.
struct Subdirectory {
    std::shared_ptr<const Directory> parent;
    std::string hostName;
    size_t index;  // in the parent's listing

    QString dosPath() const { return parent->childDosPath(hostName); }
    // Null when it is left out (Directory::openSubdirectory).
    std::shared_ptr<const Directory> open() const { return parent->openSubdirectory(hostName); }
    // Whether open() would give it now (Directory::mayEnterSubdirectory).
    bool mayBeEntered() const { return parent->mayEnterSubdirectory(hostName); }
};

}  // namespace platform
