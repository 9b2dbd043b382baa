#include "engine/read_ahead/worker_directories.h"

#include "platform/drive/beneath.h"
#include "platform/drive/descriptor_table.h"
#include "platform/drive/sys_calls.h"

#include <algorithm>
#include <cerrno>

namespace engine {

namespace sys = platform::sys;

WorkerDirectories::WorkerDirectories(bool ownTable)
    : m_table(ownTable ? platform::takeOwnDescriptorTable() : platform::DescriptorTable::Process),
      m_kept(m_table == platform::DescriptorTable::Process ? KeptShared : Kept)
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
    const int fd = platform::copyDirectoryFromProcessTable(route.startFd, route.startIdentity);
    if (fd >= 0)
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
    FolderRoute::Step& step = route.steps.back();
    fd = platform::openDirectoryBeneath(fd, names, step.identity);
    if (fd >= 0)
        add(step.serial, fd, false);
    return fd;
}

}  // namespace engine
