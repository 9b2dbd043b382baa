#pragma once

#include <QString>
#include <QStringList>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reading DOS directories, held open by descriptor. A walk opens its start
// directory beneath its drive's root and every directory below it relative
// to its parent, never following a link, so that nothing renamed, swapped
// for a link or mounted while it runs can lead it anywhere else. One read of
// a directory gives both its ordinary files and its subdirectories; the
// file type comes from the directory entry wherever it tells it, so most
// names cost no stat.
namespace platform {

// What a file is, whatever name leads to it: its device and inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    bool isKnown() const { return inode != 0; }
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};
FileIdentity identityOf(const struct stat& st);

class DriveScope;

// Long work on a directory (reading a huge one, sorting its names) calls
// this now and then: on the window thread to keep it responsive, on a
// worker to notice that its work was dropped. It may throw to abandon the
// work.
using Pause = std::function<void()>;

// An open directory of a drive. Immutable once open, so that it can be
// shared by everything that works below it; closed when the last holder
// lets go.
class Directory {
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
    std::shared_ptr<const Directory> openSubdirectory(const std::string& hostName) const;

    ~Directory();
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;

    int fd() const { return m_fd; }
    // Normalized: upper-case drive letter, no trailing back-slash but after
    // the root.
    const QString& dosPath() const { return m_dosPath; }
    const FileIdentity& identity() const { return m_identity; }

    // The DOS path of a name in this directory.
    QString childDosPath(std::string_view hostName) const;

private:
    Directory(int fd, const struct stat& st, QString dosPath, std::shared_ptr<const DriveScope> scope);

    int m_fd;
    dev_t m_device;
    FileIdentity m_identity;
    QString m_dosPath;
    std::shared_ptr<const DriveScope> m_scope;
};

// A subdirectory as the listing of its parent found it. The parent stays
// open as long as this lives, so that the subdirectory is opened relative
// to the directory it was listed in.
struct Subdirectory {
    std::shared_ptr<const Directory> parent;
    std::string hostName;
    QString dosPath;
    size_t index;  // in the parent's listing

    // Null when it is left out (Directory::openSubdirectory).
    std::shared_ptr<const Directory> open() const { return parent->openSubdirectory(hostName); }
};

// One read of a directory, made when it is constructed: the candidates for
// its ordinary files and its subdirectories. Hidden names (beginning with
// ".") are never among them.
class DirectoryListing {
public:
    // Reads the directory now; throws FileError when it cannot be read.
    explicit DirectoryListing(std::shared_ptr<const Directory> directory, const Pause& pause = {});

    const std::shared_ptr<const Directory>& directory() const { return m_directory; }
    // Real directories, sorted without regard to case. Whether each may be
    // entered is decided when it is opened.
    const std::vector<Subdirectory>& subdirectories() const { return m_contents->subdirectories; }
    // How many files (and links) and subdirectories the read found.
    size_t entryCount() const { return m_contents->files.size() + m_contents->subdirectories.size(); }

    // Matches and sorts the files for a wildcard now (on whichever thread
    // reads ahead), so that a FileEnumeration of this listing for the same
    // wildcard takes them as they are.
    void prepareFiles(const QString& wildcard, const Pause& pause = {});
    // Host names, sorted, that keep what they point into alive.
    using HostNames = std::shared_ptr<const std::vector<std::string_view>>;
    // The host names prepared for a wildcard, sorted; null when none are.
    HostNames preparedFiles(const QString& wildcard) const;

private:
    friend class FileEnumeration;
    struct FileEntry {
        size_t offset;  // of its name in the names
        uint32_t length;
        bool isLink;
    };
    // What the read found, shared by copies of the listing: a copy costs
    // next to nothing, and whichever copy goes last lets go of it. The
    // files' names are kept end to end, each ended by a zero byte: a
    // directory of a million files is a few large blocks, not a million
    // small ones to allocate and free.
    struct Contents {
        std::string names;
        std::vector<FileEntry> files;  // regular files and links, in the directory's order
        std::vector<Subdirectory> subdirectories;
        std::string_view nameOf(const FileEntry& file) const
        {
            return {names.data() + file.offset, file.length};
        }
    };
    std::shared_ptr<const Directory> m_directory;
    std::shared_ptr<const Contents> m_contents;
    QString m_preparedWildcard;
    HostNames m_prepared;
};

// Ordinary files only: regular files and links to regular files; never
// directories, devices, sockets, FIFOs, dangling links, or hidden files.
// Names are matched against a DOS wildcard (wildcard.h) and come sorted
// without regard to case, ties in byte order. The wildcard is matched
// against names only: it never names a directory, so a back-slash in it
// matches nothing. An empty wildcard matches every name, as "*.*" does.
class FileEnumeration {
public:
    // The files of a listing that match.
    FileEnumeration(const DirectoryListing& listing, const QString& wildcard, const Pause& pause = {});
    // Opens and reads a DOS directory first; throws FileError when it cannot.
    FileEnumeration(const QString& dosDirectory, const QString& wildcard);

    // The next matching name (DOS form, without the directory), or an empty
    // text when there is none left.
    QString next();
    int count() const { return static_cast<int>(m_names->size()); }

    // The matching names as the host names them, in order.
    static DirectoryListing::HostNames matching(const DirectoryListing& listing, const QString& wildcard,
                                                const Pause& pause);

private:
    std::shared_ptr<const Directory> m_directory;
    DirectoryListing::HostNames m_names;  // sorted
    size_t m_next = 0;
};

// The subdirectories of a DOS directory that may be entered, as full DOS
// paths, sorted without regard to case. Throws FileError when the directory
// cannot be opened or read.
QStringList listSubdirectories(const QString& dosDirectory);

// A found file's DOS path resolved beneath its drive: the directory that
// holds it, reached from the drive's root without following a link in any
// component and without leaving the drive, held open, and the file's host
// name in it. What the name leads to is looked at only through the
// directory (fstatat, openat, unlinkat), so nothing swapped in above it can
// redirect an action.
class FoundPath {
public:
    // Throws FileError: 53 when the file's directory is gone, 76 when the
    // path leads through something that is not a directory (a link among
    // them), 71 or 68 for its drive.
    explicit FoundPath(const QString& dosPath);
    ~FoundPath();
    FoundPath(const FoundPath&) = delete;
    FoundPath& operator=(const FoundPath&) = delete;

    int directoryFd() const { return m_fd; }
    const char* name() const { return m_name.c_str(); }
    const QString& dosPath() const { return m_dosPath; }
    // The path of the file as the system names it now, through its
    // directory's real path: what another program is handed.
    std::string realHostPath() const;

private:
    int m_fd = -1;
    std::string m_name;
    QString m_dosPath;
};

// The file-system types whose mount points are never entered, by name as
// the mount tables give it.
bool isPseudoFileSystem(const std::string& fsType);
// A field of /proc's mount tables with its octal escapes ("\040" for a
// blank) undone.
std::string unescapeMountField(std::string_view field);

// A walk holds one directory open for every level it is below its start;
// this lets the process hold as many as the system allows it.
void raiseDescriptorLimit();

}  // namespace platform
