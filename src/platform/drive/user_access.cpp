#include "platform/drive/user_access.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

namespace {

// The real ids, as the system's own access check takes them: the user the
// program works for, not whatever it may be.
struct UserIds {
    uid_t user;
    gid_t group;
    std::vector<gid_t> groups;
};

std::mutex g_idsLock;
std::atomic<const UserIds*> g_ids{nullptr};
// Ids taken before a test changed the process's user: kept, since another
// thread may still read them.
std::vector<std::unique_ptr<const UserIds>> g_keptIds;

const UserIds& userIds()
{
    if (const UserIds* ids = g_ids.load(std::memory_order_acquire))
        return *ids;
    const std::lock_guard lock(g_idsLock);
    if (const UserIds* ids = g_ids.load(std::memory_order_acquire))
        return *ids;
    auto ids = std::make_unique<UserIds>();
    ids->user = ::getuid();
    ids->group = ::getgid();
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        ids->groups.resize(static_cast<size_t>(count));
        const int got = ::getgroups(count, ids->groups.data());
        ids->groups.resize(static_cast<size_t>(std::max(got, 0)));
    }
    g_ids.store(ids.get(), std::memory_order_release);
    g_keptIds.push_back(std::move(ids));
    return *g_keptIds.back();
}

}  // namespace

bool modeLetsUserReadAndEnter(const struct stat& st)
{
    const UserIds& ids = userIds();
    mode_t wanted = S_IROTH | S_IXOTH;
    if (st.st_uid == ids.user)
        wanted = S_IRUSR | S_IXUSR;
    else if (st.st_gid == ids.group ||
             std::find(ids.groups.begin(), ids.groups.end(), st.st_gid) != ids.groups.end())
        wanted = S_IRGRP | S_IXGRP;
    return (st.st_mode & wanted) == wanted;
}

namespace detail {
void forgetUserIds()
{
    const std::lock_guard lock(g_idsLock);
    g_ids.store(nullptr, std::memory_order_release);
}
}  // namespace detail

}  // namespace platform
