#include "platform/drive/file_identity.h"

#include "platform/drive/sys_calls.h"

#include <fcntl.h>

namespace platform {

FileIdentity identityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino};
}

FileVersion versionOf(const struct stat& st)
{
    constexpr int64_t NsPerSecond = 1'000'000'000;
    return {static_cast<int64_t>(st.st_size),
            static_cast<int64_t>(st.st_mtim.tv_sec) * NsPerSecond + st.st_mtim.tv_nsec,
            static_cast<int64_t>(st.st_ctim.tv_sec) * NsPerSecond + st.st_ctim.tv_nsec};
}

DirectoryStamp stampOf(const struct stat& st)
{
    constexpr int64_t NsPerSecond = 1'000'000'000;
    return {identityOf(st), static_cast<int64_t>(st.st_ctim.tv_sec) * NsPerSecond + st.st_ctim.tv_nsec,
            static_cast<int64_t>(st.st_mtim.tv_sec) * NsPerSecond + st.st_mtim.tv_nsec};
}

std::optional<EntryStamp> entryAt(int dirFd, const char* name, bool followLinks)
{
    struct stat st;
    if (dirFd < 0 || sys::statAt(dirFd, name, &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return EntryStamp{identityOf(st), versionOf(st), S_ISDIR(st.st_mode)};
}

std::optional<DirectoryStamp> directoryStampOf(int fd)
{
    struct stat st;
    if (fd < 0 || sys::fstat(fd, &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

}  // namespace platform
