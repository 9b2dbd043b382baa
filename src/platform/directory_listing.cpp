#include "platform/directory_listing.h"

#include "platform/dos_drives.h"
#include "platform/dos_names.h"
#include "platform/file_error.h"
#include "platform/name_order.h"
#include "platform/sys_calls.h"
#include "platform/wildcard.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

namespace platform {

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

}  // namespace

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

}  // namespace platform
