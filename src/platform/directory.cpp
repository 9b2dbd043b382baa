#include "platform/directory.h"

#include "platform/ascii.h"
#include "platform/dos_drives.h"
#include "platform/dos_names.h"
#include "platform/file_error.h"
#include "platform/sys_calls.h"
#include "platform/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {

// Large enough that most directories come in one getdents64 call.
constexpr size_t ReadBufferSize = 256 * 1024;

char* readBuffer()
{
    // uint64_t for the alignment of the kernel's records; reused by every read.
    thread_local const std::unique_ptr<uint64_t[]> buffer =
        std::make_unique_for_overwrite<uint64_t[]>(ReadBufferSize / sizeof(uint64_t));
    return reinterpret_cast<char*>(buffer.get());
}

// A directory opened for reading, closed on every way out.
class OpenDirectory {
public:
    OpenDirectory(const std::string& hostDir, const QString& dosDir)
        : m_fd(sys::openDirectory(AT_FDCWD, hostDir.c_str()))
    {
        if (m_fd < 0)
            throw fileErrorFor(errno, Target::Directory, dosDir);
    }
    ~OpenDirectory()
    {
        if (m_fd >= 0)
            sys::close(m_fd);
    }
    // Hands the descriptor over to the caller, who closes it.
    int release() { return std::exchange(m_fd, -1); }
    OpenDirectory(const OpenDirectory&) = delete;
    OpenDirectory& operator=(const OpenDirectory&) = delete;

    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Calls onEntry(name, d_type) for every entry that is not hidden. The name
// is NUL-terminated in place, so it can be passed to the *at() calls.
template <typename OnEntry>
void readEntries(const OpenDirectory& dir, const QString& dosDir, OnEntry&& onEntry)
{
    char* const buffer = readBuffer();
    for (;;) {
        const long length = sys::readDirectory(dir.fd(), buffer, ReadBufferSize);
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
bool asciiFoldLess(const std::string& a, const std::string& b)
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
uint64_t foldedPrefix(const std::string& name)
{
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i)
        key = (key << 8) | (i < name.size() ? LowerAscii[static_cast<unsigned char>(name[i])] : 0);
    return key;
}

void sortAsciiNames(std::vector<std::string>& names)
{
    struct Key {
        uint64_t prefix;
        std::string* name;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (std::string& name : names)
        keys.push_back({foldedPrefix(name), &name});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        return a.prefix != b.prefix ? a.prefix < b.prefix : asciiFoldLess(*a.name, *b.name);
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Key& key : keys)
        sorted.push_back(std::move(*key.name));
    names = std::move(sorted);
}

// Sorts host names without regard to case, ties in byte order. Plain ASCII
// names compare on their bytes; once a name is not plain, all of them
// compare in DOS form, which orders plain names the same way.
void sortNames(std::vector<std::string>& names)
{
    if (names.size() < 2)
        return;
    if (std::all_of(names.begin(), names.end(), [](const std::string& name) { return isPlainAscii(name); })) {
        sortAsciiNames(names);
        return;
    }
    struct Key {
        QString dos;
        std::string host;
    };
    std::vector<Key> keys;
    keys.reserve(names.size());
    for (std::string& name : names)
        keys.push_back({hostNameToDos(name), std::move(name)});
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        const int order = QString::compare(a.dos, b.dos, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.host < b.host;
    });
    for (size_t i = 0; i < keys.size(); ++i)
        names[i] = std::move(keys[i].host);
}

// The subdirectory candidates of the last directory enumerated.
struct SubdirectoryStash {
    bool valid = false;
    std::string hostDir;
    std::vector<std::string> names;

    void clear()
    {
        valid = false;
        hostDir.clear();
        names.clear();
    }
};
SubdirectoryStash g_stash;

struct PseudoMountPoints {
    bool loaded = false;
    std::unordered_set<std::string> paths;
};
PseudoMountPoints g_pseudoMounts;

void loadPseudoMountPoints()
{
    g_pseudoMounts.paths.clear();
    g_pseudoMounts.loaded = true;
    // Each line: id parent major:minor root mount-point options [tags] - type source ...
    std::ifstream in("/proc/self/mountinfo");
    std::string line;
    while (std::getline(in, line)) {
        std::string_view rest(line);
        std::string_view fields[5];
        bool complete = true;
        for (std::string_view& field : fields) {
            const size_t blank = rest.find(' ');
            if (blank == std::string_view::npos) {
                complete = false;
                break;
            }
            field = rest.substr(0, blank);
            rest.remove_prefix(blank + 1);
        }
        const size_t dash = rest.find(" - ");
        if (!complete || dash == std::string_view::npos)
            continue;
        std::string_view type = rest.substr(dash + 3);
        type = type.substr(0, type.find(' '));
        if (isPseudoFileSystem(std::string(type)))
            g_pseudoMounts.paths.insert(unescapeMountField(fields[4]));
    }
}

bool isPseudoMountPoint(const std::string& hostPath)
{
    if (!g_pseudoMounts.loaded)
        loadPseudoMountPoints();
    return !g_pseudoMounts.paths.empty() && g_pseudoMounts.paths.count(hostPath) != 0;
}

std::vector<std::string> readSubdirectoryNames(const std::string& hostDir, const QString& dosDir)
{
    std::vector<std::string> names;
    const OpenDirectory dir(hostDir, dosDir);
    readEntries(dir, dosDir, [&](std::string_view name, unsigned char type) {
        if (type == DT_UNKNOWN)
            type = typeByStat(dir.fd(), name.data());
        if (type == DT_DIR)
            names.emplace_back(name);
    });
    return names;
}

std::string childPath(const std::string& hostDir, const std::string& name)
{
    std::string path;
    path.reserve(hostDir.size() + 1 + name.size());
    path += hostDir;
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

QString childDosPath(QString dosDir, const std::string& name)
{
    if (!dosDir.endsWith(QLatin1Char('\\')))
        dosDir += QLatin1Char('\\');
    return dosDir + hostNameToDos(name);
}

}  // namespace

namespace {
// The innermost live enumeration; each one remembers the one it hides.
FileEnumeration* g_innermost = nullptr;
}  // namespace

FileEnumeration::FileEnumeration(const QString& dosDirectory, const QString& wildcard)
{
    g_stash.clear();
    const std::string hostDir = DriveTable::instance().toHostUnchecked(dosDirectory);
    const WildcardMatcher matcher(wildcard.isEmpty() ? QStringLiteral("*.*") : wildcard);
    std::vector<std::string> subdirectories;
    OpenDirectory dir(hostDir, dosDirectory);
    readEntries(dir, dosDirectory, [&](std::string_view name, unsigned char type) {
        if (type == DT_UNKNOWN)
            type = typeByStat(dir.fd(), name.data());
        switch (type) {
            case DT_REG:
                if (matcher.matches(name))
                    m_names.emplace_back(name);
                break;
            case DT_DIR:
                subdirectories.emplace_back(name);
                break;
            case DT_LNK:
                // The name first: a link costs a stat only when it is wanted.
                if (matcher.matches(name) && linksToRegularFile(dir.fd(), name.data()))
                    m_names.emplace_back(name);
                break;
            default:
                break;  // devices, FIFOs, sockets, and entries gone since the read
        }
    });
    sortNames(m_names);
    g_stash.hostDir = hostDir;
    g_stash.names = std::move(subdirectories);
    g_stash.valid = true;

    m_dosDir = normalizedDosPath(dosDirectory);
    m_fd = dir.release();
    m_outer = g_innermost;
    g_innermost = this;
}

FileEnumeration::~FileEnumeration()
{
    // Enumerations end in the reverse order of their start (they live on the
    // stack of the walk); unlink this one wherever it is all the same.
    for (FileEnumeration** link = &g_innermost; *link; link = &(*link)->m_outer) {
        if (*link == this) {
            *link = m_outer;
            break;
        }
    }
    sys::close(m_fd);
}

bool openInListedDirectory(const QString& dosPath, int flags, int& fd)
{
    const qsizetype slash = dosPath.lastIndexOf(u'\\');
    if (slash < 2 || !g_innermost)
        return false;
    const QStringView directory = QStringView(dosPath).left(slash == 2 ? 3 : slash);
    const QStringView name = QStringView(dosPath).mid(slash + 1);
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return false;
    for (const FileEnumeration* e = g_innermost; e; e = e->m_outer) {
        if (e->m_dosDir == directory) {
            const std::string host = dosNameToHost(name);
            fd = sys::openFile(e->m_fd, host.c_str(), flags);
            return true;
        }
    }
    return false;
}

QString FileEnumeration::next()
{
    if (m_next >= m_names.size())
        return {};
    return hostNameToDos(m_names[m_next++]);
}

QStringList listSubdirectories(const QString& dosDirectory)
{
    const DriveTable& table = DriveTable::instance();
    const std::string hostDir = table.toHostUnchecked(dosDirectory);
    const char letter = driveLetterOf(dosDirectory);

    std::vector<std::string> candidates;
    const bool stashed = g_stash.valid && g_stash.hostDir == hostDir;
    if (stashed)
        candidates = std::move(g_stash.names);
    g_stash.clear();
    if (!stashed)
        candidates = readSubdirectoryNames(hostDir, dosDirectory);

    const QString dosDir = normalizedDosPath(dosDirectory);
    std::vector<std::string> kept;
    kept.reserve(candidates.size());
    for (std::string& name : candidates) {
        const std::string path = childPath(hostDir, name);
        if (isPseudoMountPoint(path) || table.isOtherDriveRoot(path, letter))
            continue;
        if (sys::accessAt(AT_FDCWD, path.c_str(), R_OK | X_OK, 0) != 0) {
            const int err = errno;
            // One the user may not read and enter, or one gone since the read.
            if (err == EACCES || err == EPERM || err == ENOENT || err == ENOTDIR || err == ELOOP)
                continue;
            throw fileErrorFor(err, Target::Directory, childDosPath(dosDir, name));
        }
        kept.push_back(std::move(name));
    }
    sortNames(kept);

    QStringList result;
    result.reserve(static_cast<qsizetype>(kept.size()));
    for (const std::string& name : kept)
        result << childDosPath(dosDir, name);
    return result;
}

void checkDirectory(const QString& dosDirectory)
{
    const std::string hostDir = DriveTable::instance().toHostUnchecked(dosDirectory);
    struct stat st;
    if (sys::statAt(AT_FDCWD, hostDir.c_str(), &st, 0) != 0)
        throw fileErrorFor(errno, Target::Directory, dosDirectory);
    if (!S_ISDIR(st.st_mode))
        throw fileErrorFor(ENOTDIR, Target::Directory, dosDirectory);
}

bool isPseudoFileSystem(const std::string& fsType)
{
    static const std::unordered_set<std::string> types = {
        "proc",    "sysfs",   "devtmpfs",    "devpts",   "cgroup", "cgroup2", "securityfs",
        "debugfs", "tracefs", "configfs",    "pstore",   "bpf",    "mqueue",  "hugetlbfs",
        "fusectl", "autofs",  "binfmt_misc", "efivarfs", "nsfs",
    };
    return types.count(fsType) != 0;
}

void refreshMountPoints()
{
    loadPseudoMountPoints();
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

}  // namespace platform
