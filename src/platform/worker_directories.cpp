#include "platform/worker_directories.h"

#include "platform/beneath.h"
#include "platform/descriptor_table.h"
#include "platform/sys_calls.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

namespace platform {

WorkerDirectories::WorkerDirectories(bool ownTable)
    : m_ownTable(ownTable && takeOwnDescriptorTable()), m_kept(m_ownTable ? Kept : KeptShared)
{
}

WorkerDirectories::~WorkerDirectories()
{
    for (const Held& held : m_held)
        sys::close(held.fd);
}

bool WorkerDirectories::holds(uint64_t serial) const
{
    return std::any_of(m_held.begin(), m_held.end(), [&](const Held& held) { return held.serial == serial; });
}

int WorkerDirectories::fdOf(uint64_t serial)
{
    for (Held& held : m_held) {
        if (held.serial == serial) {
            held.used = ++m_uses;
            return held.fd;
        }
    }
    return -1;
}

void WorkerDirectories::add(uint64_t serial, int fd, bool start)
{
    if (!start) {
        // The one used longest ago makes room.
        size_t folders = 0;
        auto oldest = m_held.end();
        for (auto it = m_held.begin(); it != m_held.end(); ++it) {
            if (it->start)
                continue;
            ++folders;
            if (oldest == m_held.end() || it->used < oldest->used)
                oldest = it;
        }
        if (folders >= m_kept && oldest != m_held.end()) {
            sys::close(oldest->fd);
            m_held.erase(oldest);
        }
    }
    m_held.push_back({serial, fd, ++m_uses, start});
}

void WorkerDirectories::keep(uint64_t serial, int fd)
{
    add(serial, fd, false);
}

void WorkerDirectories::letGoOfFolders()
{
    std::erase_if(m_held, [](const Held& held) {
        if (held.start)
            return false;
        sys::close(held.fd);
        return true;
    });
}

int WorkerDirectories::openStart(const FolderRoute& route)
{
    const int fd = copyFromProcessTable(route.startFd);
    if (fd < 0)
        return -1;
    // The number may have been given to something else by now.
    struct stat st;
    if (sys::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || identityOf(st) != route.startIdentity) {
        sys::close(fd);
        errno = ENOENT;
        return -1;
    }
    add(route.startSerial, fd, true);
    return fd;
}

int WorkerDirectories::open(FolderRoute& route)
{
    const int fd = openRoute(route);
    m_outOfDescriptors = fd < 0 && (errno == EMFILE || errno == ENFILE);
    return fd;
}

int WorkerDirectories::openRoute(FolderRoute& route)
{
    int fd = fdOf(route.fromSerial);
    if (fd < 0) {
        if (route.fromSerial != route.startSerial) {
            errno = ENOENT;
            return -1;
        }
        fd = openStart(route);
        if (fd < 0)
            return -1;
    }
    if (route.steps.empty())
        return fd;
    // The names below in one lookup, never through a link nor out of the
    // directory held; the folder reached must be the one that was found.
    std::vector<std::string> names;
    names.reserve(route.steps.size());
    for (const FolderRoute::Step& step : route.steps)
        names.push_back(step.hostName);
    {
        FolderRoute::Step& step = route.steps.back();
        const int next = openBeneathByNames(fd, names, names.size(), 0);
        if (next < 0)
            return -1;
        struct stat st;
        if (sys::fstat(next, &st) != 0) {
            const int err = errno;
            sys::close(next);
            errno = err;
            return -1;
        }
        const FileIdentity identity = identityOf(st);
        if (step.identity.isKnown() && identity != step.identity) {
            sys::close(next);
            errno = ENOENT;
            return -1;
        }
        step.identity = identity;
        add(step.serial, next, false);
        fd = next;
    }
    return fd;
}

}  // namespace platform
