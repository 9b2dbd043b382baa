#include "platform/drive/directory.h"

#include "platform/drive/beneath.h"
#include "platform/drive/deadline_calls.h"
#include "platform/drive/descriptor.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/drive_probe.h"
#include "platform/drive/file_error.h"
#include "platform/drive/mount_table.h"
#include "platform/drive/sys_calls.h"
#include "platform/drive/user_access.h"
#include "platform/drive/waiting_pass.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <vector>

namespace platform {

// The drive a walk runs on, and the identities of every drive's root as
// they were when the walk started: another drive's root is known by what it
// is, not by the path text that leads to it.
class DriveScope {
public:
    static std::shared_ptr<const DriveScope> take(char letter, const std::vector<Mount>& mounts)
    {
        auto scope = std::make_shared<DriveScope>();
        for (const Drive& drive : DriveTable::instance().drives()) {
            if (drive.letter == letter)
                continue;
            const FileIdentity root = rootWithoutWaiting(drive.hostDir, mounts);
            if (root.isKnown())
                scope->m_otherRoots.push_back(root);
        }
        return scope;
    }

    bool isOtherDriveRoot(const FileIdentity& identity) const
    {
        return std::find(m_otherRoots.begin(), m_otherRoots.end(), identity) != m_otherRoots.end();
    }
    const std::vector<FileIdentity>& otherRoots() const { return m_otherRoots; }

private:
    // What a drive's root is, asked of no file system that can stop
    // answering: a drive nobody searches is never waited for. On one that
    // can, it is what the drive's probe last found, where one has; a root
    // that is a mount point is known by its mount anyway, where a walk
    // meets it (openSubdirectoryAt). The drives' own directories are
    // probes, not fault points.
    static FileIdentity rootWithoutWaiting(const std::string& hostDir, const std::vector<Mount>& mounts)
    {
        if (mountThatCanStopAnswering(mounts, hostDir))
            return lastProbedIdentity(hostDir);
        struct stat st;
        if (::stat(hostDir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            return {};
        return identityOf(st);
    }

    std::vector<FileIdentity> m_otherRoots;
};

namespace {

// The directories held open.
std::atomic<size_t> g_held{0};

// What a directory that was found may have become: no longer there, not a
// directory, a link, or not the user's to enter any more.
bool isGoneError(int err)
{
    return err == ENOENT || err == ENOTDIR || err == ELOOP || err == EACCES || err == EPERM;
}

}  // namespace

Directory::Directory(int fd, const FileIdentity& identity, QString startPath,
                     std::shared_ptr<const DriveScope> scope)
    : m_identity(identity), m_startPath(std::move(startPath)), m_scope(std::move(scope))
{
    m_pathLength = m_startPath.size();
    hold(fd);
}

Directory::Directory(int fd, const FileIdentity& identity, std::shared_ptr<const Directory> parent,
                     std::string hostName)
    : m_identity(identity),
      m_parent(std::move(parent)),
      m_hostName(std::move(hostName)),
      m_dosName(hostNameToDos(m_hostName)),
      m_scope(m_parent->m_scope)
{
    // A root's path ends in its back-slash already.
    const bool root = m_parent->m_startPath.endsWith(QLatin1Char('\\')) && !m_parent->m_parent;
    m_pathLength = m_parent->m_pathLength + (root ? 0 : 1) + m_dosName.size();
    m_depth = m_parent->m_depth + 1;
    if (fd >= 0)
        hold(fd);
}

Directory::~Directory()
{
    letGo();
    // A long chain of parents that only this one held goes one by one.
    std::shared_ptr<const Directory> parent = std::move(m_parent);
    while (parent && parent.use_count() == 1) {
        std::shared_ptr<const Directory> next = std::move(parent->m_parent);
        parent.reset();
        parent = std::move(next);
    }
}

void Directory::hold(int fd) const
{
    m_fd = fd;
    m_atStart = true;
    ++g_held;
}

size_t Directory::heldCount()
{
    return g_held;
}

void Directory::letGo() const
{
    if (m_fd < 0)
        return;
    const DeadlineScope scope(device());
    sys::close(m_fd);
    m_fd = -1;
    --g_held;
}

void Directory::park() const
{
    // The start directory cannot be opened again from above.
    if (m_parent)
        letGo();
}

std::shared_ptr<const Directory> Directory::open(const QString& dosPath)
{
    const DriveTable::HostParts parts = DriveTable::instance().toHostParts(dosPath);
    // What is mounted now decides which calls are waited for with a
    // deadline, on the way down and in the walk below.
    learnMounts();
    const DeadlineScope scope(DeadlineScope::ByPath{DriveTable::joinedHostPath(parts)});
    // The drive's own directory is the user's to choose, a link included.
    Descriptor root(sys::openDirectory(AT_FDCWD, parts.driveDir.c_str()));
    if (root.get() < 0)
        throw fileErrorFor(errno, Target::Directory, dosPath);
    // A volume that has gone leaves an empty directory where it was mounted:
    // that is not the drive.
    if (parts.mountRoot && !isMountRoot(root.get()))
        throw FileError(ErrorNumber::DiskNotReady, dosPath, QStringLiteral("drive not ready"));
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
    return std::shared_ptr<const Directory>(new Directory(
        fd.release(), identityOf(st), normalizedDosPath(dosPath), DriveScope::take(letter, knownMounts())));
}

namespace {

// Opens a subdirectory without following a link and without crossing into
// another mount: -1 with EXDEV where it is a mount point. Where openat2 is
// refused (beneath.h), mount points are opened as any directory.
int openWithinMount(int parentFd, const char* hostName)
{
    const int fd = sys::openBeneath(parentFd, hostName, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW,
                                    RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS);
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM) || !openat2IsRefused(parentFd))
        return fd;
    return sys::openDirectory(parentFd, hostName, O_NOFOLLOW);
}

// The real path of a directory open at fd, as the kernel names it, in the
// calling thread's descriptor table: empty where it cannot be told.
std::string realPathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/thread-self/fd/%d", fd);
    std::string path(4096, '\0');
    const ssize_t length = ::readlink(link, path.data(), path.size());
    if (length <= 0 || static_cast<size_t>(length) >= path.size() || path[0] != '/')
        return {};
    path.resize(static_cast<size_t>(length));
    return path;
}

// What a walk does with a mount point it meets, known from the mount table
// before anything of the mount is asked: a mount that does not answer is
// never waited for unless it is entered.
struct Crossing {
    enum class Kind { Enter, LeaveOut, LeaveToWalk } kind = Kind::Enter;
    std::string hostPath;  // the mount point's, where it is known
};

Crossing crossingAt(int parentFd, const char* hostName)
{
    Crossing crossing;
    const std::string parent = realPathOf(parentFd);
    if (parent.empty())
        return crossing;
    crossing.hostPath = (parent == "/" ? std::string() : parent) + '/' + hostName;
    // Read again: a walk meets a mount point seldom, and it may be new.
    learnMounts();
    const Mount* const mount = mountAt(knownMounts(), crossing.hostPath);
    if (!mount)
        return crossing;
    // Another drive's root, whichever drive, and a pseudo file system are
    // never entered; a mount that can stop answering is entered where a
    // deadline can be kept, which a worker leaves to the walk.
    if (DriveTable::isDriveRoot(mount->point) || isPseudoFileSystem(mount->type))
        crossing.kind = Crossing::Kind::LeaveOut;
    else if (canStopAnswering(mount->type) && !hasWaitingPass() && sys::isWorkerThread())
        crossing.kind = Crossing::Kind::LeaveToWalk;
    return crossing;
}

// Judges a subdirectory opened at fd as a walk enters it.
// Whether the user, not whatever the program may be, may read and enter the
// directory open at fd (st: its stat): told by its mode where that grants
// both, else asked of the system. A refusal is false; any other failure is
// an error.
bool userMayReadAndEnter(int fd, const struct stat& st, const std::function<QString()>& dosPath)
{
    if (modeLetsUserReadAndEnter(st) || sys::accessAt(fd, ".", R_OK | X_OK, 0) == 0)
        return true;
    if (errno == EACCES || errno == EPERM)
        return false;
    throw fileErrorFor(errno, Target::Directory, dosPath());
}

OpenedSubdirectory judgeOpened(Descriptor fd, dev_t parentDevice,
                               const std::function<bool(const FileIdentity&)>& otherDriveRoot,
                               const std::function<QString()>& dosPath)
{
    OpenedSubdirectory opened;
    struct stat st;
    if (sys::fstat(fd.get(), &st) != 0)
        throw fileErrorFor(errno, Target::Directory, dosPath());
    opened.stamp = stampOf(st);
    if (otherDriveRoot(opened.stamp.identity))
        return opened;
    if (st.st_dev != parentDevice && isPseudoFileSystemDirectory(fd.get(), st, dosPath()))
        return opened;
    if (!userMayReadAndEnter(fd.get(), st, dosPath))
        return opened;
    opened.outcome = OpenedSubdirectory::Outcome::Opened;
    opened.fd = fd.release();
    return opened;
}

}  // namespace

OpenedSubdirectory openSubdirectoryAt(int parentFd, dev_t parentDevice, const char* hostName,
                                      const std::function<bool(const FileIdentity&)>& otherDriveRoot,
                                      const std::function<QString()>& dosPath)
{
    OpenedSubdirectory opened;
    const DeadlineScope onParent(parentDevice);
    // A mount point's own scope, for the calls that enter it.
    std::optional<DeadlineScope> onMount;
    int fd = openWithinMount(parentFd, hostName);
    if (fd < 0 && errno == EXDEV) {
        const Crossing crossing = crossingAt(parentFd, hostName);
        if (crossing.kind == Crossing::Kind::LeaveOut)
            return opened;
        if (crossing.kind == Crossing::Kind::LeaveToWalk) {
            opened.outcome = OpenedSubdirectory::Outcome::LeftToWalk;
            return opened;
        }
        if (!crossing.hostPath.empty())
            onMount.emplace(DeadlineScope::ByPath{crossing.hostPath});
        fd = sys::openDirectory(parentFd, hostName, O_NOFOLLOW);
    }
    if (fd < 0) {
        const int err = errno;
        // Gone, no longer a directory, a link now, or not the user's to read.
        if (isGoneError(err))
            return opened;
        if (err == EMFILE || err == ENFILE) {
            opened.outcome = OpenedSubdirectory::Outcome::OutOfDescriptors;
            return opened;
        }
        throw fileErrorFor(err, Target::Directory, dosPath());
    }
    return judgeOpened(Descriptor(fd), parentDevice, otherDriveRoot, dosPath);
}

std::shared_ptr<const Directory> Directory::openSubdirectory(std::string_view hostName) const
{
    const int parentFd = fd();
    if (parentFd < 0) {
        if (isGoneError(errno))
            return nullptr;  // nothing below a directory that is gone is entered
        throw fileErrorFor(errno, Target::Directory, childDosPath(hostName));
    }
    const std::string name(hostName);
    const OpenedSubdirectory opened = openSubdirectoryAt(
        parentFd, device(), name.c_str(),
        [this](const FileIdentity& identity) { return isOtherDriveRoot(identity); },
        [this, &hostName] { return childDosPath(hostName); });
    if (opened.outcome == OpenedSubdirectory::Outcome::OutOfDescriptors)
        throw fileErrorFor(EMFILE, Target::Directory, childDosPath(hostName));
    if (opened.outcome != OpenedSubdirectory::Outcome::Opened)
        return nullptr;
    return std::shared_ptr<const Directory>(
        new Directory(opened.fd, opened.stamp.identity, shared_from_this(), name));
}

bool Directory::mayEnterSubdirectory(std::string_view hostName) const
{
    const int parentFd = fd();
    if (parentFd < 0) {
        if (isGoneError(errno))
            return false;
        throw fileErrorFor(errno, Target::Directory, childDosPath(hostName));
    }
    const DeadlineScope onParent(device());
    const std::string name(hostName);
    // Looked at, not opened (nothing asks its file system to open it), and
    // never across into what is mounted there: a mount point, or a system
    // without openat2, is judged as a walk judges it.
    Descriptor looked(sys::openBeneath(parentFd, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC,
                                       RESOLVE_NO_XDEV | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS));
    if (!looked.isOpen()) {
        const int err = errno;
        if (err == EXDEV || err == ENOSYS || err == EPERM)
            return static_cast<bool>(openSubdirectory(hostName));
        if (isGoneError(err))
            return false;
        throw fileErrorFor(err, Target::Directory, childDosPath(hostName));
    }
    struct stat st;
    if (sys::fstat(looked.get(), &st) != 0)
        throw fileErrorFor(errno, Target::Directory, childDosPath(hostName));
    if (!S_ISDIR(st.st_mode) || isOtherDriveRoot(identityOf(st)))
        return false;
    return userMayReadAndEnter(looked.get(), st, [this, &hostName] { return childDosPath(hostName); });
}

std::shared_ptr<const Directory> Directory::foundSubdirectory(std::string_view hostName,
                                                              const FileIdentity& identity) const
{
    return std::shared_ptr<const Directory>(
        new Directory(-1, identity, shared_from_this(), std::string(hostName)));
}

bool Directory::isOtherDriveRoot(const FileIdentity& identity) const
{
    return m_scope->isOtherDriveRoot(identity);
}

std::vector<FileIdentity> Directory::otherDriveRoots() const
{
    return m_scope->otherRoots();
}

int Directory::fd() const
{
    if (m_fd >= 0)
        return m_fd;
    if (m_gone) {
        errno = ENOENT;
        return -1;
    }
    // The names from the nearest directory above that is held, opened in one
    // lookup that follows no link and leaves it for nothing; only this one
    // is held afterwards, and only if it is the directory that was found.
    std::vector<const Directory*> chain;
    const Directory* held = this;
    for (; held && held->m_fd < 0; held = held->m_parent.get()) {
        if (held->m_gone || !held->m_parent) {
            m_gone = true;
            errno = ENOENT;
            return -1;
        }
        chain.push_back(held);
    }
    std::vector<std::string> names;
    names.reserve(chain.size());
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        names.push_back((*it)->m_hostName);
    // The lookup starts on the held one's file system and ends on this one's.
    const DeadlineScope scope(deviceCanStopAnswering(held->device()) ? held->device() : device());
    Descriptor opened(openBeneathByNames(held->m_fd, names, names.size(), 0));
    struct stat st;
    if (!opened.isOpen() || sys::fstat(opened.get(), &st) != 0) {
        const int err = errno;
        if (isGoneError(err) || err == EXDEV) {
            m_gone = true;
            errno = ENOENT;
        } else {
            errno = err;
        }
        return -1;
    }
    if (identityOf(st) != m_identity) {
        // Another directory under the names now: the one that was found is
        // not there.
        m_gone = true;
        errno = ENOENT;
        return -1;
    }
    hold(opened.release());
    return m_fd;
}

bool Directory::holdThroughChild(const Directory& child) const
{
    if (m_fd >= 0)
        return true;
    if (child.m_fd < 0 || child.m_parent.get() != this)
        return false;
    const DeadlineScope scope(deviceCanStopAnswering(child.device()) ? child.device() : device());
    const int fd = sys::openDirectory(child.m_fd, "..", 0);
    if (fd < 0)
        return false;
    struct stat st;
    if (sys::fstat(fd, &st) != 0 || identityOf(st) != m_identity) {
        sys::close(fd);
        return false;
    }
    hold(fd);
    return true;
}

QString Directory::dosPath() const
{
    // Written from the end, each name where the lengths put it.
    QString path(m_pathLength, Qt::Uninitialized);
    QChar* out = path.data();
    const Directory* d = this;
    for (; d->m_parent; d = d->m_parent.get()) {
        const qsizetype end = d->m_pathLength;
        const qsizetype begin = end - d->m_dosName.size();
        std::copy(d->m_dosName.constData(), d->m_dosName.constData() + d->m_dosName.size(), out + begin);
        if (begin > d->m_parent->m_pathLength)
            out[begin - 1] = QLatin1Char('\\');
    }
    std::copy(d->m_startPath.constData(), d->m_startPath.constData() + d->m_startPath.size(), out);
    return path;
}

QString Directory::childDosPath(std::string_view hostName) const
{
    QString path = dosPath();
    if (!path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path + hostNameToDos(hostName);
}

QStringView Directory::nameInThis(QStringView dosPath) const
{
    const qsizetype slash = dosPath.lastIndexOf(u'\\');
    if (slash < 2)
        return {};
    const QStringView name = dosPath.mid(slash + 1);
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return {};
    // The part before the name, compared with the names of this directory
    // and those above it, from the end, without making the path.
    QStringView rest = dosPath.left(slash);
    const Directory* d = this;
    for (; d->m_parent; d = d->m_parent.get()) {
        if (!rest.endsWith(d->m_dosName))
            return {};
        rest.chop(d->m_dosName.size());
        if (!rest.endsWith(u'\\'))
            return {};
        rest.chop(1);
    }
    QStringView start(d->m_startPath);
    if (start.endsWith(u'\\'))
        start.chop(1);  // a drive's root: "C:"
    return rest == start ? name : QStringView();
}

}  // namespace platform
