#include "platform/file_access.h"

#include "platform/directory.h"
#include "platform/dos_drives.h"
#include "platform/file_error.h"
#include "platform/sys_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

namespace {

struct stat statOf(const QString& dosPath, int flags)
{
    const std::string host = DriveTable::instance().toHostUnchecked(dosPath);
    struct stat st;
    if (sys::statAt(AT_FDCWD, host.c_str(), &st, flags) != 0)
        throw fileErrorFor(errno, Target::File, dosPath);
    return st;
}

}  // namespace

ReadOnlyFile::ReadOnlyFile(const QString& dosPath) : m_path(dosPath)
{
    // Non-blocking, so that a FIFO put in the file's place opens at once and
    // is then refused as not regular; no controlling terminal from a device.
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = -1;
    if (!openInListedDirectory(dosPath, flags, fd)) {
        const std::string host = DriveTable::instance().toHostUnchecked(dosPath);
        fd = sys::openFile(AT_FDCWD, host.c_str(), flags);
    }
    if (fd < 0) {
        const int err = errno;
        if (err == EACCES || err == EPERM) {
            m_status = Status::NotReadable;
            return;
        }
        throw fileErrorFor(err, Target::File, dosPath);
    }
    m_fd = fd;

    struct stat st;
    if (sys::fstat(m_fd, &st) != 0) {
        const int err = errno;
        sys::close(m_fd);
        m_fd = -1;
        throw fileErrorFor(err, Target::File, dosPath);
    }
    if (!S_ISREG(st.st_mode)) {
        sys::close(m_fd);
        m_fd = -1;
        m_status = Status::NotRegular;
        return;
    }
    m_status = Status::Open;
    m_size = st.st_size;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        sys::close(m_fd);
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
    const size_t done =
        readLoop(static_cast<char*>(buffer), size, enough,
                 [this](char* at, size_t wanted, size_t) { return sys::read(m_fd, at, wanted); });
    m_position += static_cast<int64_t>(done);
    return done;
}

size_t ReadOnlyFile::readAt(void* buffer, size_t size, int64_t offset)
{
    if (m_fd < 0)
        return 0;
    return readLoop(
        static_cast<char*>(buffer), size, size, [this, offset](char* at, size_t wanted, size_t done) {
            return sys::pread(m_fd, at, wanted, static_cast<off_t>(offset + static_cast<int64_t>(done)));
        });
}

QDateTime fileDateTime(const QString& dosPath)
{
    const struct stat st = statOf(dosPath, 0);
    return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(st.st_mtim.tv_sec), Qt::LocalTime);
}

int64_t fileLen(const QString& dosPath)
{
    return static_cast<int64_t>(statOf(dosPath, 0).st_size);
}

void deleteFile(const QString& dosPath)
{
    const std::string host = DriveTable::instance().toHostUnchecked(dosPath);
    struct stat st;
    if (sys::statAt(AT_FDCWD, host.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw fileErrorFor(errno, Target::File, dosPath);
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        throw FileError(ErrorNumber::PathFileAccess, dosPath, QStringLiteral("not a regular file"));
    if (sys::unlinkAt(AT_FDCWD, host.c_str(), 0) != 0)
        throw fileErrorFor(errno, Target::File, dosPath);
}

}  // namespace platform
