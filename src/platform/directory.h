#pragma once

#include "platform/file_identity.h"

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

// Directories of a drive, held open by descriptor. A walk opens its start
// directory beneath its drive's root and every directory below it relative
// to its parent, never following a link, so that nothing renamed, swapped
// for a link or mounted while it runs can lead it anywhere else.
namespace platform {

class DriveScope;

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
    dev_t device() const { return m_device; }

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

}  // namespace platform
