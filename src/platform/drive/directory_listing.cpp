#include "platform/drive/directory_listing.h"

#include "platform/drive/deadline_calls.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_error.h"
#include "platform/drive/kept_buffers.h"
#include "platform/drive/mount_table.h"
#include "platform/drive/name_order.h"
#include "platform/drive/sys_calls.h"
#include "platform/drive/waiting_pass.h"
#include "platform/drive/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

namespace platform {

namespace {

// Large enough that most directories come in one getdents64 call.
constexpr size_t ReadBufferSize = 256 * 1024;

char* readBuffer()
{
    // Aligned for the kernel's records; reused by every read of the thread,
    // and by the next thread once this one ends.
    thread_local const KeptBuffers::Buffer buffer =
        keptBuffersOf(ReadBufferSize, alignof(struct dirent64)).take();
    return buffer.get();
}

// Calls onEntry(name, d_type, d_ino) for every entry that is not hidden. The
// name is NUL-terminated in place, so it can be passed to the *at() calls.
template <typename OnEntry>
void readEntries(int fd, const std::function<QString()>& dosDir, const Pause& pause, OnEntry&& onEntry)
{
    char* const buffer = readBuffer();
    for (;;) {
        if (pause)
            pause();
        const long length = sys::readDirectory(fd, buffer, ReadBufferSize);
        if (length < 0) {
            if (errno == EINTR)
                continue;
            throw fileErrorFor(errno, Target::Directory, dosDir());
        }
        if (length == 0)
            return;
        for (long offset = 0; offset < length;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.')
                continue;  // hidden, and "." and ".."
            onEntry(std::string_view(name, std::strlen(name)), entry->d_type,
                    static_cast<ino_t>(entry->d_ino));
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

// Where a link leads by the text of its target, made absolute from the
// real path of its directory; empty where that cannot be told.
std::string linkTargetPath(int dirFd, const char* name)
{
    std::string target(4096, '\0');
    const ssize_t length = ::readlinkat(dirFd, name, target.data(), target.size());
    if (length <= 0 || static_cast<size_t>(length) >= target.size())
        return {};
    target.resize(static_cast<size_t>(length));
    if (target[0] == '/')
        return target;
    char self[64];
    std::snprintf(self, sizeof self, "/proc/thread-self/fd/%d", dirFd);
    std::string directory(4096, '\0');
    const ssize_t dirLength = ::readlink(self, directory.data(), directory.size());
    if (dirLength <= 0 || static_cast<size_t>(dirLength) >= directory.size())
        return {};
    directory.resize(static_cast<size_t>(dirLength));
    return directory + '/' + target;
}

bool linksToRegularFile(int dirFd, dev_t device, const char* name)
{
    // A link may lead into a mount that can stop answering: the window's
    // thread follows it with that mount's deadline (by the target's text;
    // a link to a link there is followed as any).
    std::optional<DeadlineScope> toTarget;
    if (hasWaitingPass() && knowsMountsThatCanStopAnswering() && !deviceCanStopAnswering(device))
        toTarget.emplace(DeadlineScope::ByPath{linkTargetPath(dirFd, name)});
    struct stat st;
    if (sys::statAt(dirFd, name, &st, 0) != 0 || !S_ISREG(st.st_mode))
        return false;
    if (st.st_dev == device)
        return true;
    // A link into another file system: not one of /proc, /sys or the
    // devices, whose files are not ordinary files of a drive. Looked at
    // through the file it leads to, not through a path.
    const int target = sys::openFile(dirFd, name, O_PATH | O_CLOEXEC);
    if (target < 0) {
        // Gone, or changed into what cannot be opened: not listed. Out of
        // descriptors is a failure like any other.
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == EACCES || errno == EPERM)
            return false;
        throw fileErrorFor(errno, Target::File, QString::fromUtf8(name));
    }
    const bool pseudo = isOnPseudoFileSystem(target, st.st_dev);
    sys::close(target);
    return !pseudo;
}

}  // namespace

std::shared_ptr<const ListingContents> readListingContents(int fd, const std::function<QString()>& dosPath,
                                                           const Pause& pause, bool atItsStart)
{
    // A directory read before is read again from its start.
    if (!atItsStart)
        ::lseek(fd, 0, SEEK_SET);
    auto contents = std::make_shared<ListingContents>();
    std::vector<std::string_view> subdirectories;
    std::string subdirectoryNames;
    std::vector<std::pair<size_t, uint32_t>> subdirectorySpans;
    readEntries(fd, dosPath, pause, [&](std::string_view name, unsigned char type, ino_t inode) {
        if (type == DT_UNKNOWN)
            type = typeByStat(fd, name.data());
        switch (type) {
            case DT_REG:
            case DT_LNK:
                contents->names.append(reinterpret_cast<const char*>(&inode), sizeof inode);
                contents->names.push_back(type == DT_LNK ? 1 : 0);
                contents->files.push_back(
                    {contents->names.size(), static_cast<uint32_t>(name.size()), type == DT_LNK});
                contents->hasLinks = contents->hasLinks || type == DT_LNK;
                contents->names.append(name);
                contents->names.push_back('\0');
                break;
            case DT_DIR:
                subdirectorySpans.emplace_back(subdirectoryNames.size(), static_cast<uint32_t>(name.size()));
                subdirectoryNames.append(name);
                subdirectoryNames.push_back('\0');
                break;
            default:
                break;  // devices, FIFOs, sockets, and entries gone since the read
        }
    });
    // The subdirectories' names follow the files' in the one block, sorted.
    subdirectories.reserve(subdirectorySpans.size());
    for (const auto& [offset, length] : subdirectorySpans)
        subdirectories.emplace_back(subdirectoryNames.data() + offset, length);
    sortNames(subdirectories, pause);
    contents->subdirectories.reserve(subdirectories.size());
    for (const std::string_view name : subdirectories) {
        contents->subdirectories.push_back(
            {contents->names.size(), static_cast<uint32_t>(name.size()), false});
        contents->names.append(name);
        contents->names.push_back('\0');
    }
    return contents;
}

HostNames matchFiles(const std::shared_ptr<const ListingContents>& contents, int fd, dev_t device,
                     const QString& wildcard, const Pause& pause)
{
    const WildcardMatcher matcher(wildcard.isEmpty() ? QStringLiteral("*.*") : wildcard);
    // The names point into the read's, which they keep.
    struct Held {
        std::shared_ptr<const ListingContents> contents;
        std::vector<std::string_view> names;
    };
    auto held = std::make_shared<Held>();
    held->contents = contents;
    size_t looked = 0;
    for (const ListingContents::Name& file : contents->files) {
        if (pause && ++looked % 4096 == 0)
            pause();
        // The name first: a link costs a stat only when it is wanted. Each
        // name is ended by a zero byte.
        const std::string_view name = contents->nameOf(file);
        if (matcher.matches(name) && (!file.isLink || linksToRegularFile(fd, device, name.data())))
            held->names.push_back(name);
    }
    sortNames(held->names, pause);
    return {held, &held->names};
}

namespace {

// What a read of a directory that is gone finds.
const std::shared_ptr<const ListingContents>& emptyContents()
{
    static const auto empty = std::make_shared<const ListingContents>();
    return empty;
}

}  // namespace

DirectoryListing::DirectoryListing(std::shared_ptr<const Directory> directory, const Pause& pause)
    : m_directory(std::move(directory))
{
    const DeadlineScope scope(m_directory->device());
    const int fd = m_directory->fd();
    if (fd < 0) {
        if (errno != ENOENT)
            throw fileErrorFor(errno, Target::Directory, m_directory->dosPath());
        m_contents = emptyContents();
        return;
    }
    const Directory& dir = *m_directory;
    const bool atItsStart = dir.isAtItsStart();
    dir.noteMoved();
    m_contents = readListingContents(
        fd, [&dir] { return dir.dosPath(); }, pause, atItsStart);
}

DirectoryListing::DirectoryListing(std::shared_ptr<const Directory> directory,
                                   std::shared_ptr<const ListingContents> contents, QString preparedWildcard,
                                   HostNames prepared)
    : m_directory(std::move(directory)),
      m_contents(std::move(contents)),
      m_preparedWildcard(std::move(preparedWildcard)),
      m_prepared(std::move(prepared))
{
}

Subdirectory DirectoryListing::subdirectory(size_t index) const
{
    return {m_directory, std::string(m_contents->nameOf(m_contents->subdirectories[index])), index};
}

std::vector<Subdirectory> DirectoryListing::subdirectories() const
{
    std::vector<Subdirectory> all;
    all.reserve(subdirectoryCount());
    for (size_t i = 0; i < subdirectoryCount(); ++i)
        all.push_back(subdirectory(i));
    return all;
}

void DirectoryListing::prepareFiles(const QString& wildcard, const Pause& pause)
{
    const DeadlineScope scope(m_directory->device());
    const int fd = m_directory->fd();
    if (fd < 0 && errno != ENOENT)
        throw fileErrorFor(errno, Target::Directory, m_directory->dosPath());
    m_prepared = matchFiles(m_contents, fd, m_directory->device(), wildcard, pause);
    m_preparedWildcard = wildcard;
}

HostNames DirectoryListing::preparedFiles(const QString& wildcard) const
{
    return m_prepared && m_preparedWildcard == wildcard ? m_prepared : nullptr;
}

FileEnumeration::FileEnumeration(const DirectoryListing& listing, const QString& wildcard, const Pause& pause)
    : m_names(listing.preparedFiles(wildcard))
{
    if (!m_names) {
        DirectoryListing prepared(listing);
        prepared.prepareFiles(wildcard, pause);
        m_names = prepared.preparedFiles(wildcard);
    }
}

FileEnumeration::FileEnumeration(const QString& dosDirectory, const QString& wildcard)
    : FileEnumeration(DirectoryListing(Directory::open(dosDirectory)), wildcard)
{
}

namespace {

// The names were listed on another thread, in another order: the walk asks
// for the bytes of a name a few ahead while it works on this one.
constexpr size_t FetchAhead = 4;

}  // namespace

QString FileEnumeration::next()
{
    QLatin1StringView ascii;
    QString dosName;
    if (!next(ascii, dosName))
        return {};
    return dosName.isNull() ? QString(ascii) : dosName;
}

bool FileEnumeration::next(QLatin1StringView& ascii, QString& dosName)
{
    const std::vector<std::string_view>& names = *m_names;
    if (m_next >= names.size())
        return false;
    if (m_next + FetchAhead < names.size())
        __builtin_prefetch(names[m_next + FetchAhead].data());
    const std::string_view name = names[m_next++];
    if (isPlainAscii(name)) {
        ascii = QLatin1StringView(name.data(), static_cast<qsizetype>(name.size()));
        dosName = QString();
    } else {
        dosName = hostNameToDos(name);
    }
    return true;
}

QStringList listSubdirectories(const QString& dosDirectory)
{
    const DirectoryListing listing(Directory::open(dosDirectory));
    QStringList result;
    for (const Subdirectory& subdirectory : listing.subdirectories()) {
        if (subdirectory.mayBeEntered())
            result << subdirectory.dosPath();
    }
    return result;
}

}  // namespace platform
