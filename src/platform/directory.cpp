#include "platform/directory.h"

#include "platform/beneath.h"
#include "platform/descriptor.h"
#include "platform/dos_drives.h"
#include "platform/dos_names.h"
#include "platform/file_error.h"
#include "platform/mount_table.h"
#include "platform/sys_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace platform {

// The drive a walk runs on, and the identities of every drive's root as
// they were when the walk started: another drive's root is known by what it
// is, not by the path text that leads to it.
class DriveScope {
public:
    static std::shared_ptr<const DriveScope> take(char letter)
    {
        auto scope = std::make_shared<DriveScope>();
        for (const Drive& drive : DriveTable::instance().drives()) {
            // The drives' own directories are probes, not fault points.
            struct stat st;
            if (drive.letter != letter && ::stat(drive.hostDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                scope->m_otherRoots.push_back(identityOf(st));
        }
        return scope;
    }

    bool isOtherDriveRoot(const FileIdentity& identity) const
    {
        return std::find(m_otherRoots.begin(), m_otherRoots.end(), identity) != m_otherRoots.end();
    }

private:
    std::vector<FileIdentity> m_otherRoots;
};

Directory::Directory(int fd, const struct stat& st, QString dosPath, std::shared_ptr<const DriveScope> scope)
    : m_fd(fd),
      m_device(st.st_dev),
      m_identity(identityOf(st)),
      m_dosPath(std::move(dosPath)),
      m_scope(std::move(scope))
{
}

Directory::~Directory()
{
    sys::close(m_fd);
}

std::shared_ptr<const Directory> Directory::open(const QString& dosPath)
{
    const DriveTable::HostParts parts = DriveTable::instance().toHostParts(dosPath);
    // The drive's own directory is the user's to choose, a link included.
    Descriptor root(sys::openDirectory(AT_FDCWD, parts.driveDir.c_str()));
    if (root.get() < 0)
        throw fileErrorFor(errno, Target::Directory, dosPath);
    Descriptor fd;
    if (parts.names.empty()) {
        fd = std::move(root);
    } else {
        fd = Descriptor(openBeneathByNames(root.get(), parts.names, parts.names.size(), 0));
        if (fd.get() < 0)
            throw resolutionError(errno, Target::Directory, dosPath);
    }
    struct stat st;
    if (sys::fstat(fd.get(), &st) != 0)
        throw fileErrorFor(errno, Target::Directory, dosPath);
    const char letter = driveLetterOf(dosPath);
    return std::shared_ptr<const Directory>(
        new Directory(fd.release(), st, normalizedDosPath(dosPath), DriveScope::take(letter)));
}

std::shared_ptr<const Directory> Directory::openSubdirectory(const std::string& hostName) const
{
    const QString dosPath = childDosPath(hostName);
    Descriptor fd(sys::openDirectory(m_fd, hostName.c_str(), O_NOFOLLOW));
    if (fd.get() < 0) {
        const int err = errno;
        // Gone, no longer a directory, a link now, or not the user's to read.
        if (err == ENOENT || err == ENOTDIR || err == ELOOP || err == EACCES || err == EPERM)
            return nullptr;
        throw fileErrorFor(err, Target::Directory, dosPath);
    }
    struct stat st;
    if (sys::fstat(fd.get(), &st) != 0)
        throw fileErrorFor(errno, Target::Directory, dosPath);
    if (m_scope->isOtherDriveRoot(identityOf(st)))
        return nullptr;
    if (st.st_dev != m_device && isPseudoFileSystemDirectory(fd.get(), st, dosPath))
        return nullptr;
    // Read and entered as the user, not as whatever the program may be.
    if (sys::accessAt(fd.get(), ".", R_OK | X_OK, 0) != 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM)
            return nullptr;
        throw fileErrorFor(err, Target::Directory, dosPath);
    }
    return std::shared_ptr<const Directory>(new Directory(fd.release(), st, dosPath, m_scope));
}

QString Directory::childDosPath(std::string_view hostName) const
{
    QString path = m_dosPath;
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path + hostNameToDos(hostName);
}

}  // namespace platform
