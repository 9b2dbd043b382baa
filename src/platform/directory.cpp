#include "platform/directory.h"

#include "platform/ascii.h"
#include "platform/dos_drives.h"
#include "platform/dos_names.h"
#include "platform/file_error.h"
#include "platform/sys_calls.h"
#include "platform/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <linux/openat2.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_set>
#include <utility>

namespace platform {

FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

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

namespace {

// Large enough that most directories come in one getdents64 call.
constexpr size_t ReadBufferSize = 256 * 1024;

char* readBuffer()
{
    // uint64_t for the alignment of the kernel's records; reused by every
    // read of the thread.
    thread_local const std::unique_ptr<uint64_t[]> buffer =
        std::make_unique_for_overwrite<uint64_t[]>(ReadBufferSize / sizeof(uint64_t));
    return reinterpret_cast<char*>(buffer.get());
}

// A descriptor closed on every way out.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            sys::close(m_fd);
    }
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Calls onEntry(name, d_type) for every entry that is not hidden. The name
// is NUL-terminated in place, so it can be passed to the *at() calls.
template <typename OnEntry>
void readEntries(int fd, const QString& dosDir, const Pause& pause, OnEntry&& onEntry)
{
    char* const buffer = readBuffer();
    for (;;) {
        if (pause)
            pause();
        const long length = sys::readDirectory(fd, buffer, ReadBufferSize);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            throw fileErrorFor(errno, Target::Directory, dosDir);
        }
        if (length == 0)
            return;
        for (long offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue;  // hidden, and "." and ".."
            onEntry(std::string_view(name, std::strlen(name)), entry->d_type);
        }
    }
}

// The type of an entry the directory did not tell, without following a link.
unsigned char typeByStat(int dirFd, const char* name)
{
    struct stat st;
    if (sys::statAt(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;  // gone since the read: not listed
    if (S_ISREG(st.st_mode))
        return DT_REG;
    if (S_ISDIR(st.st_mode))
        return DT_DIR;
    if (S_ISLNK(st.st_mode))
        return DT_LNK;
    return DT_UNKNOWN;
}

bool linksToRegularFile(int dirFd, const char* name)
{
    struct stat st;
    return sys::statAt(dirFd, name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Folded order, then the shorter first, then the first byte that differs:
// one pass that folds only where the bytes differ.
bool asciiFoldLess(std::string_view a, std::string_view b)
{
    const auto* pa = reinterpret_cast<const unsigned char*>(a.data());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.data());
    const size_t common = std::min(a.size(), b.size());
    int byteOrder = 0;
    for (size_t i = 0;; ++i) {
        while (i < common && pa[i] == pb[i])
            ++i;
        if (i == common)
            break;
        const unsigned char ca = LowerAscii[pa[i]];
        const unsigned char cb = LowerAscii[pb[i]];
        if (ca != cb)
            return ca < cb;
        if (byteOrder == 0)
            byteOrder = pa[i] < pb[i] ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size();
    return byteOrder < 0;
}

// The first eight bytes folded, as one number that orders like them; a
// shorter name is padded with zeros, which no name holds, so that it sorts
// first as asciiFoldLess() wants. Most names differ within these bytes, so
// most comparisons are one compare of two numbers.
uint64_t foldedPrefix(std::string_view name)
{
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < name.size() ? LowerAscii[static_cast<unsigned char>(name[i])] : 0);
    return key;
}

// Names per sorted run: a run sorts in a few milliseconds, so a pause comes
// often enough however many names there are.
constexpr size_t SortRun = 16384;

// std::sort for few keys; for many, runs sorted one by one and merged, with
// a pause after each run and each merge.
template <typename Key, typename Less>
void sortKeys(std::vector<Key>& keys, Less less, const Pause& pause)
{
    const size_t n = keys.size();
    if (n <= SortRun || !pause) {
        std::sort(keys.begin(), keys.end(), less);
        return;
    }
    for (size_t begin = 0; begin < n; begin += SortRun) {
        std::sort(keys.begin() + begin, keys.begin() + std::min(n, begin + SortRun), less);
        pause();
    }
    std::vector<Key> merged(n);
    for (size_t width = SortRun; width < n; width *= 2) {
        for (size_t low = 0; low < n; low += 2 * width) {
            const size_t middle = std::min(n, low + width);
            const size_t high = std::min(n, low + 2 * width);
            std::merge(std::make_move_iterator(keys.begin() + low),
                       std::make_move_iterator(keys.begin() + middle),
                       std::make_move_iterator(keys.begin() + middle),
                       std::make_move_iterator(keys.begin() + high), merged.begin() + low, less);
            pause();
        }
        keys.swap(merged);
    }
}

template <typename Name>
void sortAsciiNames(std::vector<Name>& names, const Pause& pause)
{
    struct Key {
        uint64_t prefix;
        Name* name;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (Name& name : names)
        keys.push_back({foldedPrefix(name), &name});
    sortKeys(
        keys,
        [](const Key& a, const Key& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : asciiFoldLess(*a.name, *b.name);
        },
        pause);
    std::vector<Name> sorted;
    sorted.reserve(names.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(*key.name));
    names = std::move(sorted);
}

// Sorts host names without regard to case, ties in byte order. Plain ASCII
// names compare on their bytes; once a name is not plain, all of them
// compare in DOS form, which orders plain names the same way.
template <typename Name>
void sortNames(std::vector<Name>& names, const Pause& pause = {})
{
    if (names.size() < 2)
        return;
    if (std::all_of(names.begin(), names.end(), [](const Name& name) { return isPlainAscii(name); })) {
        sortAsciiNames(names, pause);
        return;
    }
    struct Key {
        QString dos;
        Name host;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (Name& name : names)
        keys.push_back({hostNameToDos(name), std::move(name)});
    sortKeys(
        keys,
        [](const Key& a, const Key& b) {
            const int order = QString::compare(a.dos, b.dos, Qt::CaseInsensitive);
            return order != 0 ? order < 0 : a.host < b.host;
        },
        pause);
    for (size_t i = 0; i < keys.size(); ++i)
        names[i] = std::move(keys[i].host);
}

// Magic numbers of the pseudo file systems that linux/magic.h leaves out.
constexpr long ConfigFsMagic = 0x62656570;
constexpr long FuseCtlMagic = 0x65735543;
constexpr long MqueueMagic = 0x19800202;

bool isPseudoMagic(long type)
{
    switch (type) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case ConfigFsMagic:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case EFIVARFS_MAGIC:
        case MqueueMagic:
        case FuseCtlMagic:
        case BINFMTFS_MAGIC:
        case AUTOFS_SUPER_MAGIC:
        case HUGETLBFS_MAGIC:
        case NSFS_MAGIC:
        case SELINUX_MAGIC:
        case SMACK_MAGIC:
        case RDTGROUP_SUPER_MAGIC:
            return true;
        default:
            return false;
    }
}

// True when the mount tables name a pseudo file system for a device. The
// device file system (devtmpfs) tells the same type as any tmpfs, so only
// the tables can tell it; they are read at the moment of asking, so a mount
// made a moment ago is known too.
bool mountTablesNamePseudo(dev_t device)
{
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%u:%u", major(device), minor(device));
    // Each line: id parent major:minor root mount-point options [tags] - type source ...
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        for (int skip = 0; skip < 2; ++skip) {
            const size_t blank = rest.find(' ');
            if (blank == std::string_view::npos)
                break;
            rest.remove_prefix(blank + 1);
        }
        if (rest.substr(0, rest.find(' ')) != wanted)
            continue;
        const size_t dash = rest.find(" - ");
        if (dash == std::string_view::npos)
            continue;
        std::string_view type = rest.substr(dash + 3);
        type = type.substr(0, type.find(' '));
        if (isPseudoFileSystem(std::string(type)))
            return true;
    }
    return false;
}

// Only a mount point can lead into another file system, so the type is
// asked only where the device changes.
bool isPseudoFileSystemDirectory(int fd, const struct stat& st, const QString& dosPath)
{
    struct statfs fs;
    if (sys::fstatfs(fd, &fs) != 0)
        throw fileErrorFor(errno, Target::Directory, dosPath);
    if (isPseudoMagic(static_cast<long>(fs.f_type)))
        return true;
    return static_cast<long>(fs.f_type) == TMPFS_MAGIC && mountTablesNamePseudo(st.st_dev);
}

// Opens the directory reached from dirFd through names, never following a
// link and never leaving dirFd's tree; the last one is opened with
// lastFlags (O_PATH where it is only to be looked into), the others only
// to be passed through. Returns a descriptor, or -1 with errno.
int openThrough(int dirFd, const std::vector<std::string>& names, size_t count, int lastFlags)
{
    std::string relative;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            relative += '/';
        relative += names[i];
    }
    constexpr uint64_t Resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd =
            sys::openBeneath(dirFd, relative.c_str(), O_DIRECTORY | O_CLOEXEC | lastFlags, Resolve);
        if (fd >= 0)
            return fd;
        // EAGAIN: something was renamed during the lookup; try again.
        if (errno != EAGAIN)
            break;
    }
    // Without openat2, or for a path longer than one call takes: one name at
    // a time.
    if (errno != ENOSYS && errno != ENAMETOOLONG && errno != EAGAIN)
        return -1;
    Descriptor current;
    for (size_t i = 0; i < count; ++i) {
        const int at = i == 0 ? dirFd : current.get();
        const int fd =
            sys::openDirectory(at, names[i].c_str(), O_NOFOLLOW | (i + 1 == count ? lastFlags : O_PATH));
        if (fd < 0)
            return -1;
        current = Descriptor(fd);
    }
    return current.release();
}

// A link, or an escape from the drive, where a directory was wanted reads
// as a path that is not there.
FileError resolutionError(int err, Target target, const QString& dosPath)
{
    if (err == ELOOP || err == EXDEV)
        err = ENOTDIR;
    return fileErrorFor(err, target, dosPath);
}

}  // namespace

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
        fd = Descriptor(openThrough(root.get(), parts.names, parts.names.size(), 0));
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

DirectoryListing::DirectoryListing(std::shared_ptr<const Directory> directory, const Pause& pause)
    : m_directory(std::move(directory))
{
    const int fd = m_directory->fd();
    const QString& dosDir = m_directory->dosPath();
    // A directory read before is read again from its start.
    ::lseek(fd, 0, SEEK_SET);
    auto contents = std::make_shared<Contents>();
    std::vector<std::string> subdirectories;
    readEntries(fd, dosDir, pause, [&](std::string_view name, unsigned char type) {
        if (type == DT_UNKNOWN)
            type = typeByStat(fd, name.data());
        switch (type) {
            case DT_REG:
            case DT_LNK:
                contents->files.push_back(
                    {contents->names.size(), static_cast<uint32_t>(name.size()), type == DT_LNK});
                contents->names.append(name);
                contents->names.push_back('\0');
                break;
            case DT_DIR:
                subdirectories.emplace_back(name);
                break;
            default:
                break;  // devices, FIFOs, sockets, and entries gone since the read
        }
    });
    sortNames(subdirectories, pause);
    std::vector<Subdirectory>& entered = contents->subdirectories;
    entered.reserve(subdirectories.size());
    for (std::string& name : subdirectories) {
        QString dosPath = m_directory->childDosPath(name);
        entered.push_back({m_directory, std::move(name), std::move(dosPath), entered.size()});
    }
    m_contents = std::move(contents);
}

void DirectoryListing::prepareFiles(const QString& wildcard, const Pause& pause)
{
    m_prepared = FileEnumeration::matching(*this, wildcard, pause);
    m_preparedWildcard = wildcard;
}

DirectoryListing::HostNames DirectoryListing::preparedFiles(const QString& wildcard) const
{
    return m_prepared && m_preparedWildcard == wildcard ? m_prepared : nullptr;
}

FileEnumeration::FileEnumeration(const DirectoryListing& listing, const QString& wildcard, const Pause& pause)
    : m_directory(listing.directory()), m_names(listing.preparedFiles(wildcard))
{
    if (!m_names)
        m_names = matching(listing, wildcard, pause);
}

FileEnumeration::FileEnumeration(const QString& dosDirectory, const QString& wildcard)
    : FileEnumeration(DirectoryListing(Directory::open(dosDirectory)), wildcard)
{
}

DirectoryListing::HostNames FileEnumeration::matching(const DirectoryListing& listing,
                                                      const QString& wildcard, const Pause& pause)
{
    const WildcardMatcher matcher(wildcard.isEmpty() ? QStringLiteral("*.*") : wildcard);
    const int fd = listing.directory()->fd();
    // The names point into the listing's, which they keep.
    struct Held {
        std::shared_ptr<const DirectoryListing::Contents> contents;
        std::vector<std::string_view> names;
    };
    auto held = std::make_shared<Held>();
    held->contents = listing.m_contents;
    const DirectoryListing::Contents& contents = *listing.m_contents;
    size_t looked = 0;
    for (const DirectoryListing::FileEntry& file : contents.files) {
        if (pause && ++looked % 4096 == 0)
            pause();
        // The name first: a link costs a stat only when it is wanted. Each
        // name is ended by a zero byte.
        const std::string_view name = contents.nameOf(file);
        if (matcher.matches(name) && (!file.isLink || linksToRegularFile(fd, name.data())))
            held->names.push_back(name);
    }
    sortNames(held->names, pause);
    return {held, &held->names};
}

QString FileEnumeration::next()
{
    if (m_next >= m_names->size())
        return {};
    return hostNameToDos((*m_names)[m_next++]);
}

QStringList listSubdirectories(const QString& dosDirectory)
{
    const DirectoryListing listing(Directory::open(dosDirectory));
    QStringList result;
    for (const Subdirectory& subdirectory : listing.subdirectories()) {
        if (subdirectory.open())
            result << subdirectory.dosPath;
    }
    return result;
}

FoundPath::FoundPath(const QString& dosPath) : m_dosPath(dosPath)
{
    DriveTable::HostParts parts = DriveTable::instance().toHostParts(dosPath);
    Descriptor root(sys::openDirectory(AT_FDCWD, parts.driveDir.c_str(), O_PATH));
    if (root.get() < 0)
        throw fileErrorFor(errno, Target::File, dosPath);
    if (parts.names.empty()) {
        // A drive's root named as a file: looked at as the directory it is.
        m_name.push_back('.');
        m_fd = root.release();
        return;
    }
    m_name = std::move(parts.names.back());
    const size_t directories = parts.names.size() - 1;
    if (directories == 0) {
        m_fd = root.release();
        return;
    }
    m_fd = openThrough(root.get(), parts.names, directories, O_PATH);
    if (m_fd < 0)
        throw resolutionError(errno, Target::File, dosPath);
}

FoundPath::~FoundPath()
{
    if (m_fd >= 0)
        sys::close(m_fd);
}

std::string FoundPath::realHostPath() const
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", m_fd);
    std::string directory(4096, '\0');
    const ssize_t length = ::readlink(link, directory.data(), directory.size());
    if (length <= 0 || static_cast<size_t>(length) >= directory.size() || directory[0] != '/')
        return DriveTable::instance().toHostUnchecked(m_dosPath);
    directory.resize(static_cast<size_t>(length));
    if (m_name == ".")
        return directory;
    if (directory.back() != '/')
        directory += '/';
    return directory + m_name;
}

bool isPseudoFileSystem(const std::string& fsType)
{
    static const std::unordered_set<std::string> types = {
        "proc",        "sysfs",    "devtmpfs", "devpts",    "cgroup",  "cgroup2",   "securityfs", "debugfs",
        "tracefs",     "configfs", "pstore",   "bpf",       "mqueue",  "hugetlbfs", "fusectl",    "autofs",
        "binfmt_misc", "efivarfs", "nsfs",     "selinuxfs", "smackfs", "resctrl",
    };
    return types.count(fsType) != 0;
}

std::string unescapeMountField(std::string_view field)
{
    std::string result;
    result.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' &&
                           field[i + 1] <= '3' && field[i + 2] >= '0' && field[i + 2] <= '7' &&
                           field[i + 3] >= '0' && field[i + 3] <= '7';
        if (octal) {
            result += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                        (field[i + 3] - '0'));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

void raiseDescriptorLimit()
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

}  // namespace platform
