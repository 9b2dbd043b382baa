#include "platform/drive/file_access.h"

#include "platform/drive/deadline_calls.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/dos_names.h"
#include "platform/drive/file_error.h"
#include "platform/drive/found_path.h"
#include "platform/drive/kernel_calls.h"
#include "platform/drive/page_cache.h"
#include "platform/drive/sys_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

// Non-blocking, so that a FIFO put in the file's place opens at once and
// is then refused as not regular; no controlling terminal from a device.
constexpr int ReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

FileError gone(const QString& dosPath)
{
    return FileError(ErrorNumber::FileNotFound, dosPath, QStringLiteral("no longer the file that was found"));
}

// What the path leads to, a link at its end followed as the listing does.
struct stat statOf(const QString& dosPath, const FileIdentity& expected)
{
    const FoundPath found(dosPath);
    struct stat st;
    if (sys::statAt(found.directoryFd(), found.name(), &st, 0) != 0)
        throw fileErrorFor(errno, Target::File, dosPath);
    if (expected.isKnown() && identityOf(st) != expected)
        throw gone(dosPath);
    return st;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const QString& dosPath) : m_path(dosPath)
{
    const FoundPath found(dosPath);
    takeOpened(sys::openFile(found.directoryFd(), found.name(), ReadFlags), false);
}

ReadOnlyFile::ReadOnlyFile(const Directory* listedIn, const QString& dosPath) : m_path(dosPath)
{
    const QStringView name = listedIn ? listedIn->nameInThis(dosPath) : QStringView();
    if (name.isEmpty()) {
        const FoundPath found(dosPath);
        takeOpened(sys::openFile(found.directoryFd(), found.name(), ReadFlags), false);
        return;
    }
    const DeadlineScope scope(listedIn->device());
    const int dirFd = listedIn->fd();
    if (dirFd < 0) {
        if (errno != ENOENT)
            throw fileErrorFor(errno, Target::Directory, dosPath);
        m_status = Status::Gone;
        return;
    }
    const std::string host = dosNameToHost(name);
    takeOpened(sys::openFile(dirFd, host.c_str(), ReadFlags), true);
}

ReadOnlyFile::ReadOnlyFile(int dirFd, const char* hostName, const QString& dosPath) : m_path(dosPath)
{
    takeOpened(sys::openFile(dirFd, hostName, ReadFlags), true);
}

void ReadOnlyFile::takeOpened(int fd, bool listed)
{
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM) {
            m_status = Status::NotReadable;
            return;
        }
        // A live disk changes under a search: a file listed a moment ago
        // may be gone by the time it is opened.
        if (listed && err == ENOENT) {
            m_status = Status::Gone;
            return;
        }
        throw fileErrorFor(err, Target::File, m_path);
    }
    m_fd = fd;

    struct stat st;
    if (sys::fstat(m_fd, &st) != 0) {
        const int err = errno;
        sys::close(m_fd);
        m_fd = -1;
        throw fileErrorFor(err, Target::File, m_path);
    }
    if (!S_ISREG(st.st_mode)) {
        sys::close(m_fd);
        m_fd = -1;
        m_status = Status::NotRegular;
        return;
    }
    m_status = Status::Open;
    m_size = st.st_size;
    m_identity = identityOf(st);
    m_version = versionOf(st);
    m_readOnce = platform::isReadOnce(m_fd, m_size);
}

bool ReadOnlyFile::startIsInMemory() const
{
    if (m_fd < 0 || m_size == 0)
        return true;
    char byte = 0;
    struct iovec one {
        &byte, 1
    };
    if (kernel::preadv2(m_fd, &one, 1, 0, RWF_NOWAIT) >= 0)
        return true;
    // EAGAIN: the read would wait; anything else says nothing about it.
    return errno != EAGAIN;
}

void readSoon(int dirFd, const char* hostName, size_t bytes)
{
    const int fd = kernel::openat(dirFd, hostName, ReadFlags | O_NOFOLLOW);
    if (fd < 0)
        return;
    ::posix_fadvise(fd, 0, static_cast<off_t>(bytes), POSIX_FADV_WILLNEED);
    kernel::close(fd);
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0) {
        const DeadlineScope scope(m_identity.device);
        sys::close(m_fd);
    }
}

template <typename ReadSome>
size_t ReadOnlyFile::readLoop(char* bytes, size_t size, size_t enough, ReadSome readSome) const
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = readSome(bytes + done, size - done, done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw fileErrorFor(errno, Target::File, m_path);
        }
        if (n == 0)
            break;
        done += static_cast<size_t>(n);
        if (done >= enough)
            break;
    }
    return done;
}

size_t ReadOnlyFile::read(void* buffer, size_t size)
{
    if (m_fd < 0)
        return 0;
    // The file ends where it ended when it was opened: asking again once
    // that much is read would cost a call that reads nothing.
    const size_t enough = m_size > m_position ? static_cast<size_t>(m_size - m_position) : 1;
    const DeadlineScope scope(m_identity.device);
    if (m_readOnce)
        askAhead(m_position + static_cast<int64_t>(size));
    const size_t done =
        readLoop(static_cast<char*>(buffer), size, enough,
                 [this](char* at, size_t wanted, size_t) { return sys::read(m_fd, at, wanted); });
    m_position += static_cast<int64_t>(done);
    if (m_readOnce) {
        // Behind the reads, in whole blocks: the page cache holds a file in
        // pieces of up to a few megabytes, let go of only when wholly asked.
        const int64_t behind = pageCacheBlockOf(m_position);
        if (behind > m_letGoBelow) {
            letGoOfPages(m_fd, m_letGoBelow, behind);
            m_letGoBelow = behind;
        }
    }
    return done;
}

size_t ReadOnlyFile::readAt(void* buffer, size_t size, int64_t offset)
{
    if (m_fd < 0)
        return 0;
    const DeadlineScope scope(m_identity.device);
    return readLoop(
        static_cast<char*>(buffer), size, size, [this, offset](char* at, size_t wanted, size_t done) {
            return sys::pread(m_fd, at, wanted, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        });
}

void ReadOnlyFile::askAhead(int64_t upTo)
{
    // The system's own look ahead grows to megabytes at a time, all of it
    // brought in within one read: on a machine whose memory is slow to
    // hand out, that one read holds the window far longer than a pass.
    // Asked for here instead, a little at a time. Not of a file system that
    // can stop answering, whose look ahead can wait for it.
    if (deviceCanStopAnswering(m_identity.device))
        return;
    if (m_askedBelow == 0)
        ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_RANDOM);
    while (m_askedBelow < upTo + AskedAhead / 2 && m_askedBelow < m_size) {
        ::posix_fadvise(m_fd, static_cast<off_t>(m_askedBelow), static_cast<off_t>(AskedAhead),
                        POSIX_FADV_WILLNEED);
        m_askedBelow += AskedAhead;
    }
}

void ReadOnlyFile::letGoOf(int64_t from, int64_t to) const
{
    if (m_fd >= 0)
        letGoOfPages(m_fd, from, to);
}

FileFacts fileFacts(const QString& dosPath, const FileIdentity& expected)
{
    const struct stat st = statOf(dosPath, expected);
    return {QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec), Qt::LocalTime),
            static_cast<int64_t>(st.st_size)};
}

FileFacts factsOf(const FileVersion& version)
{
    // Whole seconds, as the file system's own seconds count them: down, also
    // before 1970.
    constexpr int64_t NsPerSecond = 1'000'000'000;
    const int64_t ns = version.modifiedNs;
    const int64_t seconds = ns >= 0 ? ns / NsPerSecond : -((-ns + NsPerSecond - 1) / NsPerSecond);
    return {QDateTime::fromSecsSinceEpoch(static_cast<qint64>(seconds), Qt::LocalTime), version.size};
}

QDateTime fileDateTime(const QString& dosPath, const FileIdentity& expected)
{
    return fileFacts(dosPath, expected).modified;
}

int64_t fileLen(const QString& dosPath, const FileIdentity& expected)
{
    return fileFacts(dosPath, expected).length;
}

bool leadsTo(const QString& dosPath, const FileIdentity& expected)
{
    try {
        statOf(dosPath, expected);
        return true;
    } catch (const FileError&) {
        return false;
    }
}

bool leadsTo(const QString& dosPath, const FileIdentity& expected, const FileVersion& version)
{
    try {
        return versionOf(statOf(dosPath, expected)) == version;
    } catch (const FileError&) {
        return false;
    }
}

bool isUnchanged(const Directory* listedIn, const QString& dosPath, const FileIdentity& file,
                 const FileVersion& version)
{
    struct stat st;
    const QStringView name = listedIn ? listedIn->nameInThis(dosPath) : QStringView();
    if (name.isEmpty()) {
        try {
            st = statOf(dosPath, file);
        } catch (const FileError&) {
            return false;
        }
    } else {
        const std::string host = dosNameToHost(name);
        const DeadlineScope scope(listedIn->device());
        const int dirFd = listedIn->fd();
        if (dirFd < 0 || sys::statAt(dirFd, host.c_str(), &st, 0) != 0 || identityOf(st) != file)
            return false;
    }
    return versionOf(st) == version;
}

void deleteFile(const QString& dosPath, const FileIdentity& expected)
{
    const FoundPath found(dosPath);
    struct stat st;
    if (sys::statAt(found.directoryFd(), found.name(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw fileErrorFor(errno, Target::File, dosPath);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw FileError(ErrorNumber::PathFileAccess, dosPath, QStringLiteral("not a regular file"));
    if (expected.isKnown()) {
        // The hit was read through a link at the name, if there is one.
        struct stat target;
        if (sys::statAt(found.directoryFd(), found.name(), &target, 0) != 0 || identityOf(target) != expected)
            throw gone(dosPath);
    }
    if (sys::unlinkAt(found.directoryFd(), found.name(), 0) != 0)
        throw fileErrorFor(errno, Target::File, dosPath);
}

}  // namespace platform
