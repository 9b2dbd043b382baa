#include "platform/drive/found_path.h"

#include "platform/drive/beneath.h"
#include "platform/drive/descriptor.h"
#include "platform/drive/dos_drives.h"
#include "platform/drive/sys_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform {

FoundPath::FoundPath(const QString& dosPath) : m_dosPath(dosPath)
{
    DriveTable::HostParts parts = DriveTable::instance().toHostParts(dosPath);
    m_scope.emplace(DeadlineScope::ByPath{DriveTable::joinedHostPath(parts)});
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
    m_fd = openBeneathByNames(root.get(), parts.names, directories, O_PATH);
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
    // The window's thread's own descriptor table, whichever thread asks.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/thread-self/fd/%d", m_fd);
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

}  // namespace platform
